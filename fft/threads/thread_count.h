// How many threads the threaded transform takes for a length.
#ifndef FFT_THREADS_THREAD_COUNT_H
#define FFT_THREADS_THREAD_COUNT_H

#include "fft/pool.h"

namespace fft_internal {

// Below 2^18 doubles the array fits a few cores' caches and each phase of
// the threaded transform moves the whole of it between cores, which costs
// more than the threads save: shorter transforms run on the calling thread
// alone. At 2^18 doubles the threads pay only from kFewestMidThreads of them
// (two threads do little more than move the data), from 2^19 doubles every
// count pays. The lengths come from bench/bench_threads, every thread count
// against one thread in the same run (doc/timings.md has the command).
constexpr int kMinThreadedDoubles = 1 << 18;
constexpr int kAnyThreadsDoubles = 1 << 19;
constexpr int kFewestMidThreads = 4;

// The threads that the transform of n doubles takes when `threads` are
// offered: no more than the pool can give, and none but the calling one
// where the length does not profit from them, so that more threads never
// make a transform slower than fewer. 1 means the calling thread alone.
inline int threads_for_length(int n, int threads) {
  if (threads <= 1 || n < kMinThreadedDoubles ||
      (n < kAnyThreadsDoubles && threads < kFewestMidThreads)) {
    return 1;
  }
  const std::size_t capacity = fft_pool_capacity();
  return static_cast<std::size_t>(threads) < capacity ? threads : static_cast<int>(capacity);
}

} // namespace fft_internal

#endif
