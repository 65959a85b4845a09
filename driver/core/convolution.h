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

// The engine's transform of the n doubles of a (n/2 complex points).
void transform(std::size_t n, int direction, double *a);

// After the forward transform of a real sequence x of n values packed as
// n/2 points: replaces the points by X[0..n/2 - 1], where
// X[k] = sum_m x_m exp(+2 pi i m k / n), except that point 0 holds the two
// real values (X[0], X[n/2]). The other half of X is the conjugate mirror.
void untangle_real_spectrum(std::size_t n, double *a);

// The inverse of untangle_real_spectrum() up to a factor of 2: from the half
// spectrum of a real sequence y (in the same packed layout) it forms the
// points whose backward transform of n/2 points is n * (y_2j + i y_2j+1).
void retangle_real_spectrum(std::size_t n, double *a);

struct RoundingReport {
  double max_distance = 0;  // largest distance of a value to its nearest integer
  double max_magnitude = 0; // largest magnitude of a rounded value
  bool spill = false;       // a value beyond the coefficients rounded to non-zero
};

// Replaces every point of a by its complex product with the point of b at the
// same index, for the n doubles of an interleaved complex array.
void multiply_spectra(int n, const double *b, double *a);

// Cyclic convolution of the n real values in a with the n real values in b
// (b == nullptr squares a), left in a. n is a power of two from 4 to
// kMaxTransformDoubles. With both sequences short enough (lengths adding up to
// at most n + 1) the result is their linear convolution, to rounding.
void convolve(std::size_t n, double *a, double *b);

// Rounds the n values of a to the nearest integers in place and reports the
// round-off seen; values at `coefficients` and beyond must round to 0. NaN
// shows as a NaN distance, which no threshold accepts.
RoundingReport round_coefficients(std::size_t n, std::size_t coefficients, double *a);

} // namespace fftmul

#endif
