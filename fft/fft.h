/*
 * fft_complex: in-place split-radix complex FFT for power-of-two lengths.
 *
 * Layout. `a` points to n doubles holding N = n/2 complex points: point k has
 * its real part at a[2k] and its imaginary part at a[2k + 1] (the layout of an
 * array of C99 `double _Complex` or C++ `std::complex<double>`). The length is
 * counted in doubles, not in points.
 *
 * Transform. Natural order in and out. For the points x_0 ... x_(N-1) before
 * the call and X_0 ... X_(N-1) after it:
 *
 *   forward  (direction >= 0): X_k = sum_j x_j * exp(+2*pi*i*j*k/N)
 *   backward (direction <  0): X_k = sum_j x_j * exp(-2*pi*i*j*k/N)
 *
 * Only the sign of `direction` counts; 0 is forward. Note the sign: the
 * forward transform uses the positive exponent.
 *
 * No scaling in either direction: a backward transform after a forward one
 * multiplies every point by N. Divide by N yourself for the inverse.
 *
 * Lengths. n must be a power of two from 4 to 2^30 doubles (2 to 2^29 points),
 * and n doubles must be addressable from `a`. Nothing is checked and no error
 * is reported: lengths up to 8 other than 4 and 8 (0, 2, 6, negative values)
 * return at once and leave the array untouched; any other length is outside
 * this contract (debug builds of the library assert against it). The C++
 * interface in fft.hpp checks the length and throws instead.
 *
 * Memory. The transform overwrites the array and touches nothing outside its
 * n doubles. It allocates nothing, builds no tables (twiddle factors come from
 * the C library's cos and sin while it runs) and keeps no state between calls,
 * so there is nothing to set up or release.
 *
 * Threads. Calls on distinct (non-overlapping) arrays are independent and may
 * run at the same time in different threads, given a thread-safe cos and sin
 * (as glibc's are). Calls on the same or overlapping arrays must not overlap
 * in time.
 *
 * Accuracy. Double precision throughout. Measured on uniform random data in
 * [-1, 1] against a long-double reference, the relative rms error of the
 * output is 1.2e-16 at 32 points, 2.6e-16 at 512, 4.4e-16 at 32768 and
 * 5.6e-16 at 2^21 points, and the worst single point stays within
 * 2.4 * eps * sqrt(log2 N) * |x|_2 (eps = 2^-52, |x|_2 the Euclidean norm of
 * the input) at every length up to 2^19 points. A forward and a backward
 * transform followed by division by N give back the input with a relative
 * rms error of 8.2e-16 at 2^21 points. Up to 4 points the transform adds and
 * subtracts only, so integer data of moderate size comes out exact.
 *
 * Reproducibility. The result is defined to the last bit by the order of the
 * library's floating-point operations (it is built without contraction into
 * fused multiply-adds and without fast-math), so equal inputs give equal
 * outputs wherever cos and sin return equal values.
 */
#ifndef FFT_FFT_H
#define FFT_FFT_H

#ifdef __cplusplus
extern "C" {
#endif

void fft_complex(int n, int direction, double *a);

/*
 * fft_complex_threads: the same transform of the same array, spread over up
 * to `threads` threads (the calling one included), with the same bits as
 * fft_complex. Arrays shorter than 2^16 doubles, and threads <= 1, run on the
 * calling thread. The threads are started and joined within the call; where
 * one cannot be started, the others do its share. Lengths and layout are as
 * for fft_complex; calls on distinct arrays may run at the same time.
 */
void fft_complex_threads(int n, int direction, double *a, int threads);

#ifdef __cplusplus
}
#endif

#endif
