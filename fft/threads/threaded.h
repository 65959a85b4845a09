// The threaded transform without the choice of its threads.
#ifndef FFT_THREADS_THREADED_H
#define FFT_THREADS_THREADED_H

namespace fft_internal {

// fft_complex_threads on exactly `threads` threads (no more than the pool
// has) whatever the length, from 2^16 doubles up: fft_complex_threads takes
// the threads that thread_count.h gives the length, this is what it runs
// with them, and what the tests run at every length and thread count.
void fft_threaded(int n, int direction, double *a, int threads);

} // namespace fft_internal

#endif
