/*
 * The fftmul transform engine: an in-place split-radix complex FFT for
 * power-of-two lengths, and real-input transforms built on it.
 *
 * SIGN CONVENTION. The forward transform uses the POSITIVE exponent,
 * exp(+2*pi*i*j*k/N), the opposite of FFTW's and NumPy's forward transforms:
 * this engine's forward is FFTW's backward (FFTW_BACKWARD, numpy.fft.ifft
 * times N), and its backward is FFTW's forward. Code ported from FFTW or NumPy
 * that calls the forward transform here gets the complex conjugate of the
 * spectrum it expects; call the backward one instead.
 *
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
 * and n doubles must be addressable from `a`. Any other length (0, 2, 6, 12,
 * 1000, negative values, anything above 2^30) returns at once and leaves the
 * array untouched, in every build. fft_complex reports nothing;
 * fft_complex_checked below does the same transform and returns whether the
 * length was served. The C++ interface in fft.hpp checks the length and
 * throws instead.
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
#ifndef FFTMUL_FFT_H
#define FFTMUL_FFT_H

/* The library's version: these macros give the version of the header that a
 * program was compiled with, fft_version() the version of the library that it
 * runs with. FFT_VERSION is MAJOR * 10000 + MINOR * 100 + PATCH. */
#define FFT_VERSION_MAJOR 0
#define FFT_VERSION_MINOR 2
#define FFT_VERSION_PATCH 0
#define FFT_VERSION_STRING "0.2.0"
#define FFT_VERSION (FFT_VERSION_MAJOR * 10000 + FFT_VERSION_MINOR * 100 + FFT_VERSION_PATCH)

/* The names below are the library's whole interface: every other symbol of
 * the static and the shared library is hidden. */
#if defined(__GNUC__)
#define FFT_API __attribute__((visibility("default")))
#else
#define FFT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The transform described above. Unserved lengths leave `a` untouched. */
FFT_API void fft_complex(int n, int direction, double *a);

/* The same transform, with a status: 0 when it ran, -1 when it refused the
 * call and left the array untouched (a length that is not a power of two from
 * 2 to 2^30 doubles, or a null `a`). n = 2, one point, is served: the
 * transform of one point is that point, so the array is left as it is. */
FFT_API int fft_complex_checked(int n, int direction, double *a);

/*
 * Real-input transforms. N real values x_0 ... x_(N-1) and the N/2 + 1
 * complex points X_0 ... X_(N/2) of their spectrum, the other half of which
 * is its mirror image, X_(N-k) = conj(X_k). Lengths are counted in doubles,
 * as for fft_complex: n = N, the number of real values. Complex points are
 * interleaved, real part first (an array of double _Complex or
 * std::complex<double>).
 *
 * fft_real_forward reads the n doubles of `in` and writes the N/2 + 1 points
 * of `out`, n + 2 doubles (2 when n = 1):
 *
 *   X_k = sum_j x_j * exp(+2*pi*i*j*k/N),  k = 0 ... N/2
 *
 * the same positive exponent as the complex forward transform (so the
 * complex conjugate of FFTW's r2c output; the imaginary parts of X_0 and
 * X_(N/2) are written as 0).
 *
 * fft_real_backward reads the N/2 + 1 points of `in` and writes the n doubles
 * of `out`:
 *
 *   x_j = sum_(k=0)^(N-1) X_k * exp(-2*pi*i*j*k/N)
 *
 * over the whole spectrum completed by its mirror image (the imaginary parts
 * of X_0 and X_(N/2) are ignored); the same negative exponent as the complex
 * backward transform (so FFTW's c2r of the conjugated points). No scaling:
 * fft_real_backward after fft_real_forward multiplies every value by N.
 *
 * n must be a power of two from 1 to 2^30. `in` and `out` may be the same
 * array (the transform then runs in place in N/2 + 1 points) but must not
 * overlap otherwise. Both return 0 when they ran and -1 when they refused the
 * call (another length, a null pointer or overlapping arrays) without
 * touching `out`. fft_real_backward does not modify `in` unless it is `out`.
 * Memory, threads and reproducibility as for fft_complex; the accuracy is
 * that of the complex transform of N/2 points and one more rotation of each
 * point.
 */
FFT_API int fft_real_forward(int n, const double *in, double *out);
FFT_API int fft_real_backward(int n, const double *in, double *out);

/* The version of the library, "MAJOR.MINOR.PATCH" (FFT_VERSION_STRING of the
 * library that runs). */
FFT_API const char *fft_version(void);

/*
 * fft_complex_threads: the same transform of the same array, spread over up
 * to `threads` threads (the calling one included), with the same bits as
 * fft_complex. Arrays shorter than 2^16 doubles, and threads <= 1, run on the
 * calling thread. The threads are started and joined within the call; where
 * one cannot be started, the others do its share. Lengths and layout are as
 * for fft_complex; calls on distinct arrays may run at the same time.
 */
FFT_API void fft_complex_threads(int n, int direction, double *a, int threads);

#ifdef __cplusplus
}
#endif

#endif
