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
 * fft_complex. Arrays shorter than 2^18 doubles (and shorter than 2^19
 * doubles when fewer than 4 threads are offered), which more threads would
 * only slow down, and threads <= 1 run on the calling thread; no more threads
 * are taken than the processors the process may run on. The threads come
 * from a pool that the library starts on first use and keeps between calls
 * (ended at exit; a child after fork starts its own). The call allocates no
 * memory and cannot fail: where a thread cannot be had, the calling thread
 * does its share. Lengths and layout are as for fft_complex; calls on
 * distinct arrays may run at the same time, from any threads.
 */
FFT_API void fft_complex_threads(int n, int direction, double *a, int threads);

/*
 * MORE TRANSFORMS: directions, the checked threaded transform, real
 * transforms of either sign and threaded, batched and strided transforms,
 * and 2-D and 3-D transforms on row-major arrays.
 *
 * FFT_FORWARD and FFT_BACKWARD are the two directions of this library, as
 * `direction` takes them: the sign of the exponent. FFT_FORWARD is +1,
 * exp(+2*pi*i*j*k/N); FFT_BACKWARD is -1, exp(-2*pi*i*j*k/N). FFTW's sign
 * argument means the same thing with the other names: FFTW_FORWARD (-1) is
 * FFT_BACKWARD here, so passing FFTW's sign as `direction` computes what FFTW
 * computes.
 *
 * Lengths. As everywhere in this header, the length of the last (contiguous)
 * axis is counted in doubles: n doubles hold n/2 complex points, or n real
 * values for the real transforms. The other axes (rows, planes) and batch
 * counts are counted in rows, planes and transforms. Strides and distances
 * are counted in doubles. Each axis is a power of two: 2 to 2^30 doubles
 * along the last axis of a complex transform (2, a single point, is its own
 * transform), 1 to 2^29 rows or planes.
 *
 * Status. Every function below returns 0 when it ran and -1 when it refused
 * the call (a length or count outside the above, a null array, arrays that
 * overlap where they must not, a work array too small for the call or
 * overlapping the data, a total size beyond the address space) WITHOUT
 * touching any array. None allocates memory for its data or keeps state
 * between calls; threads come as for fft_complex_threads.
 *
 * Work arrays. A transform along an axis other than the last one reads its
 * points a row apart; the engine transforms contiguous points only, so those
 * transforms (columns) are copied into `work`, transformed there and copied
 * back. The caller passes that memory, rather than the library allocating it
 * (which would need a failure path and break the allocation-free contract of
 * the engine) or taking it from the stack (a column may hold 2^29 points, far
 * more than any stack holds): `work` holds `work_doubles` doubles and must not
 * overlap the data. A call needs at least 2 * L doubles, L the number of
 * points of its longest column (rows for 2-D, the larger of rows and planes
 * for 3-D, the points of one transform for a strided batch); it uses up to
 * 16 * L * threads doubles (eight columns at a time on each thread) and no
 * more threads than that work holds columns. Calls that need no column pass
 * (one row, one plane, a contiguous batch) accept any work, NULL with 0
 * included. The work array's contents on return are unspecified.
 *
 * Threads. `threads` <= 1 runs on the calling thread; more spreads the
 * transforms of each pass over up to that many threads, and a pass with
 * fewer transforms than threads spreads each long one over them instead,
 * as fft_complex_threads does. The threads never change a bit of the result.
 *
 * Bits. Every row and column is transformed by fft_complex (or
 * fft_complex_threads, which gives the same bits), so the result is, to the
 * last bit, that of running each one-dimensional transform alone, in the
 * order stated for each function. The accuracy is that of those transforms:
 * the errors of the passes add, as for the 1-D transform of the total length.
 */
#define FFT_FORWARD 1
#define FFT_BACKWARD (-1)

#ifdef __cplusplus
}
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* fft_complex_threads with a status: 0 when it ran, -1 (array untouched)
 * where fft_complex_checked refuses. n counted in doubles. */
FFT_API int fft_complex_threads_checked(int n, int direction, double *a, int threads);

/*
 * Real transforms with either sign, on up to `threads` threads. n, counted in
 * doubles, is the number of real values N, a power of two from 1 to 2^30;
 * the layouts, in-place use and refusals are those of fft_real_forward and
 * fft_real_backward, and no scaling either way.
 *
 * fft_real_to_complex: N real values to the N/2 + 1 points
 *   X_k = sum_j x_j * exp(direction * 2*pi*i*j*k/N)  (only the sign counts).
 * FFT_FORWARD is fft_real_forward, with the same bits. FFT_BACKWARD is FFTW's
 * r2c and NumPy's rfft: the same bits with the imaginary parts negated (those
 * of X_0 and X_(N/2) stay +0).
 *
 * fft_complex_to_real: the N/2 + 1 points, completed by their mirror image,
 * to the N values
 *   x_j = sum_(k=0)^(N-1) X_k * exp(direction * 2*pi*i*j*k/N).
 * FFT_BACKWARD is fft_real_backward, with the same bits; FFT_FORWARD is
 * FFTW's c2r (NumPy's irfft times N): the values of fft_real_backward in the
 * order x_0, x_(N-1), ..., x_1, which is exactly that sum.
 */
FFT_API int fft_real_to_complex(int n, int direction, const double *in, double *out, int threads);
FFT_API int fft_complex_to_real(int n, int direction, const double *in, double *out, int threads);

/*
 * fft_complex_many: `count` complex transforms of n doubles (n/2 points)
 * each, in place: point k of transform t is the two doubles (real part
 * first) at a + t * distance + k * stride. Counted in doubles: n, stride (2
 * for contiguous points) and distance; FFTW's advanced interface counts
 * stride and distance in points, so double FFTW's. count >= 0 (0 does
 * nothing); stride >= 2 and distance >= 0, laid out in one of the two ways
 * whose transforms are disjoint: one after the other (distance >=
 * (n/2 - 1) * stride + 2) or interleaved (stride >= (count - 1) * distance
 * + 2, distance >= 2). Other layouts are refused, since their transforms
 * overlap or cannot be told apart from ones that do. A stride of 2 needs no
 * work; any other needs 2 * (n/2) = n doubles of it. Each transform gives
 * the bits of fft_complex on its points alone.
 */
FFT_API int fft_complex_many(int n, int count, ptrdiff_t stride, ptrdiff_t distance, int direction,
                             double *a, double *work, size_t work_doubles, int threads);

/*
 * fft_complex_2d: the 2-D transform of `rows` rows of n doubles (n/2 points)
 * each, row-major and contiguous (rows * n doubles), in place:
 *   X_(r,c) = sum_(j,k) x_(j,k) * exp(direction * 2*pi*i*(j*r/rows + k*c/(n/2))).
 * rows counted in rows, n in doubles. The rows are transformed first, then
 * the columns. Work: 2 * rows doubles at least, unless rows = 1.
 *
 * fft_complex_3d: the same over planes * rows * (n/2) points, row-major
 * (a plane is rows rows of n doubles): the rows first, then the columns of
 * each plane (rows points a row apart), then the columns across the planes
 * (planes points a plane apart). Work: 2 * max(rows, planes) doubles at
 * least, counting only the axes longer than 1.
 */
FFT_API int fft_complex_2d(int rows, int n, int direction, double *a, double *work,
                           size_t work_doubles, int threads);
FFT_API int fft_complex_3d(int planes, int rows, int n, int direction, double *a, double *work,
                           size_t work_doubles, int threads);

/*
 * The real 2-D transform, in place on `rows` rows of N = n real values each,
 * n counted in doubles (a power of two from 1 to 2^30). Each row is padded to
 * the N/2 + 1 points of its spectrum: a row starts 2 * (N/2 + 1) doubles
 * after the one before (N + 2 for N >= 2, as FFTW's in-place r2c pads), its
 * first N doubles hold the values, and the array holds rows * 2 * (N/2 + 1)
 * doubles.
 *
 * fft_real_to_complex_2d: each row by fft_real_to_complex, then the N/2 + 1
 * columns by fft_complex (the same direction), giving the points
 * X_(r,c), c = 0 ... N/2, of the 2-D spectrum of FFTW's r2c_2d (with
 * FFT_BACKWARD).
 *
 * fft_complex_to_real_2d: the reverse: the columns by fft_complex, then each
 * row by fft_complex_to_real. The columns of c = 0 and N/2 must hold
 * Hermitian data (as a forward transform leaves them) for the rows to be the
 * real transform of a real array; the imaginary parts of those two points of
 * every row are then ignored. No scaling: after the forward transform it
 * multiplies by rows * N.
 *
 * Work for both: 2 * rows doubles at least, unless rows = 1.
 */
FFT_API int fft_real_to_complex_2d(int rows, int n, int direction, double *a, double *work,
                                   size_t work_doubles, int threads);
FFT_API int fft_complex_to_real_2d(int rows, int n, int direction, double *a, double *work,
                                   size_t work_doubles, int threads);

#ifdef __cplusplus
}
#endif

#endif
