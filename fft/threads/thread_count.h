// How many threads the threaded transform takes for a length.
#ifndef FFT_THREADS_THREAD_COUNT_H
#define FFT_THREADS_THREAD_COUNT_H

#include "fft/pool.h"

namespace fft_internal {

// The most threads the threaded transform ever takes: its plan of the
// levels of blocks is kept on the stack, sized for this many.
constexpr int kMaxTransformThreads = 64;

// Measured with bench/bench_threads (1, 2, 4, 8 and 15 threads at every
// length from 2^10 to 2^24 points, the median of 5 interleaved repetitions,
// as ratios to one thread in the same run) on a 15-core AMD EPYC: up to 2^18
// points every thread count was slower than one thread (1.1 to 3 times at
// 2^15 to 2^18 points, where the array fits the caches and the passes are too
// short to pay for sharing them out); from 2^19 points on, every count from 2
// to 15 was faster (0.3 to 0.7 times). So shorter transforms run on the
// calling thread alone.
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
  int t = threads < kMaxTransformThreads ? threads : kMaxTransformThreads;
  t = static_cast<std::size_t>(t) < capacity ? t : static_cast<int>(capacity);
  return t;
}

} // namespace fft_internal

#endif
