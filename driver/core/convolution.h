// Linear convolution of real integer sequences by the complex transform.
//
// A real sequence of n values is laid into the n doubles of an interleaved
// complex array as it stands: values 2j and 2j + 1 form point j. One forward
// transform of the n/2 points, followed by untangle_real_spectrum(), yields
// the spectrum of the whole real sequence; retangle_real_spectrum() and one
// backward transform take a real spectrum back. A product of two sequences
// thus costs three transforms of n/2 points and a square two.
#ifndef DRIVER_CORE_CONVOLUTION_H
#define DRIVER_CORE_CONVOLUTION_H

#include <cstddef>

namespace fftmul {

// The engine's longest array, in doubles.
inline constexpr std::size_t kMaxTransformDoubles = std::size_t{1} << 30;

// The shortest array (a power of two, at least 4 doubles) that holds
// `coefficients` values of a linear convolution without folding.
std::size_t transform_length(std::size_t coefficients);

// The engine's transform of the n doubles of a (n/2 complex points), over up
// to `threads` threads with the same bits.
void transform(std::size_t n, int direction, double *a, unsigned threads = 1);

// After the forward transform of a real sequence x of n values packed as
// n/2 points: replaces the points by X[0..n/2 - 1], where
// X[k] = sum_m x_m exp(+2 pi i m k / n), except that point 0 holds the two
// real values (X[0], X[n/2]). The other half of X is the conjugate mirror.
// Over up to `threads` threads, with the same bits.
void untangle_real_spectrum(std::size_t n, double *a, unsigned threads = 1);

// The inverse of untangle_real_spectrum() up to a factor of 2: from the half
// spectrum of a real sequence y (in the same packed layout) it forms the
// points whose backward transform of n/2 points is n * (y_2j + i y_2j+1).
// Over up to `threads` threads, with the same bits.
void retangle_real_spectrum(std::size_t n, double *a, unsigned threads = 1);

// Replaces every point of a by its complex product with the point of b at the
// same index, for the n doubles of an interleaved complex array.
void multiply_spectra(int n, const double *b, double *a);

// Cyclic convolution of the n real values in a with the n real values in b
// (b == nullptr squares a), left in a. n is a power of two from 4 to
// kMaxTransformDoubles. With both sequences short enough (lengths adding up to
// at most n + 1) the result is their linear convolution, to rounding.
void convolve(std::size_t n, double *a, double *b);

// convolve() without its final scaling (a holds n times the convolution),
// spread over up to `threads` threads: the two forward transforms at once,
// each transform and the spectrum product over threads, with the same bits
// for every number of threads.
void convolve_unscaled(std::size_t n, double *a, double *b, unsigned threads);

// Negacyclic convolution (modulo x^m + 1) of the m real values of a and of
// b (b == nullptr squares a), each held as m/2 complex points: value i at
// the real part of point i for i < m/2, value m/2 + i at its imaginary part.
// Multiplied by theta^j, theta = exp(i pi / m), point j of such a sequence
// turns the negacyclic convolution into a cyclic one of m/2 complex points;
// the result, weighted back and scaled, is left in a in the same layout, to
// rounding. m is a power of two from 4 to kMaxTransformDoubles.
void negacyclic_convolve(std::size_t m, double *a, double *b, unsigned threads);

// Cyclic convolution of the `points` complex values of a and of b (b ==
// nullptr squares a) modulo x^points - exp(i step points): each weighted by
// exp(i step j) at point j, convolved cyclically by the transform of
// 2 points doubles, weighted back and scaled; the result is left in a, to
// rounding. points is a power of two from 2 to kMaxTransformDoubles / 2.
void twisted_convolve(std::size_t points, double step, double *a, double *b, unsigned threads);

// The `count` real values v reduced modulo x^points - exp(i root): point j of
// out (points complex values) is the sum over t of exp(i root t) v_(j + t
// points), the values past count taken as 0.
void fold_twisted(const double *values, std::size_t count, std::size_t points, double root,
                  double *out, unsigned threads);

// The linear convolution of the real values in x (n doubles, the rest zero)
// with a sequence whose untangled real spectrum (untangle_real_spectrum()
// after the forward transform) is `spectrum`, without the final scaling: x
// is left holding n times the convolution. The same operations, in the same
// order, as convolve() with the second operand's spectrum at hand.
void convolve_with_spectrum(std::size_t n, double *x, const double *spectrum);

} // namespace fftmul

#endif
