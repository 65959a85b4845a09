// How many threads the threaded transform takes for a length.
#ifndef FFT_THREADS_THREAD_COUNT_H
#define FFT_THREADS_THREAD_COUNT_H

#include "fft/pool.h"

namespace fft_internal {

// The most threads the threaded transform ever takes: its plan of the
// levels of blocks is kept on the stack, sized for this many.
constexpr int kMaxTransformThreads = 64;

// The threads that the transform of n doubles takes when `threads` are
// offered: no more than the pool can give, and no more than the length
// profits from, so that more threads never make a transform slower than
// fewer. 1 means the calling thread alone.
inline int threads_for_length(int n, int threads) {
  if (threads <= 1 || n < (1 << 16)) {
    return 1;
  }
  const std::size_t capacity = fft_pool_capacity();
  int t = threads < kMaxTransformThreads ? threads : kMaxTransformThreads;
  t = static_cast<std::size_t>(t) < capacity ? t : static_cast<int>(capacity);
  return t;
}

} // namespace fft_internal

#endif
