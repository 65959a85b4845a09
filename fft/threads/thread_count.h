// How many threads the threaded transform takes for a length.
#ifndef FFT_THREADS_THREAD_COUNT_H
#define FFT_THREADS_THREAD_COUNT_H

#include "fft/pool.h"

namespace fft_internal {

// Measured with bench/bench_threads (1, 2, 4, 8 and 15 threads at every
// length from 2^10 to 2^24 points, the median of 5 to 7 interleaved
// repetitions, as ratios to one thread in the same run, on a 15-core AMD EPYC
// shared with other work, so within about 30 per cent): from 2^18 points on
// every count from 2 to 15 was faster than one thread in every run (0.56 to
// 0.94 times at 2^18, 0.2 to 0.7 from 2^19 up); at 2^15 and 2^16 points two
// threads were slower (1.3 to 1.4 times), and at 2^17 some counts were no
// faster in some runs (up to 1.0), where the array fits the caches and the
// passes are too short to pay for sharing them out. So shorter transforms
// run on the calling thread alone.
constexpr int kMinThreadedDoubles = 1 << 19;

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
