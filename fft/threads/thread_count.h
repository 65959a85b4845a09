// How many threads the threaded transform takes for a length.
#ifndef FFT_THREADS_THREAD_COUNT_H
#define FFT_THREADS_THREAD_COUNT_H

#include "fft/pool.h"

namespace fft_internal {

// Below 2^20 doubles the array fits the caches and the passes are too short
// to pay for sharing them out: shorter transforms run on the calling thread
// alone. The length comes from bench/bench_threads, every thread count
// against one thread in the same run (doc/timings.md has the figures and the
// command): on a machine shared with other work, 2 to 15 threads were slower
// than one at 2^19 doubles in every run, and faster from 2^20 up in the
// median of the runs.
constexpr int kMinThreadedDoubles = 1 << 20;

// The threads that the transform of n doubles takes when `threads` are
// offered: no more than the pool can give, and none but the calling one
// where the length does not profit from them, so that more threads never
// make a transform slower than one. 1 means the calling thread alone.
inline int threads_for_length(int n, int threads) {
  if (threads <= 1 || n < kMinThreadedDoubles) {
    return 1;
  }
  const std::size_t capacity = fft_pool_capacity();
  return static_cast<std::size_t>(threads) < capacity ? threads : static_cast<int>(capacity);
}

} // namespace fft_internal

#endif
