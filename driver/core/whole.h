// The whole product as one convolution of the two operands' limbs, in either
// of its layouts, and the table of digit sizes by transform length.
#ifndef DRIVER_CORE_WHOLE_H
#define DRIVER_CORE_WHOLE_H

#include <cstddef>
#include <span>

#include "driver/core/attempts.h"

namespace fftmul {

// One row of the table of digit sizes: limbs of `digits` decimal digits for
// products whose transform has at most `max_doubles` doubles.
struct LimbRule {
  int digits;
  std::size_t max_doubles;
};

// The rows, largest digits first; a product takes the first row that holds it
// and the last row reaches the engine's longest transform.
std::span<const LimbRule> limb_table();

// The digit size that a convolution of operands of these numbers of
// significant digits (both at least 1) starts with, or 0 when they are too
// large.
int limb_digits_for(std::size_t a_digits, std::size_t b_digits);

// The transform length of the whole product of operands of a and b
// significant digits in limbs of k digits, or 0 when it exceeds the engine's
// longest array.
std::size_t whole_length(std::size_t a_digits, std::size_t b_digits, int k);

// The bytes that the whole product's arrays and digits take at their peak,
// at k digits, in the layout whole_sizes() takes for it.
std::size_t whole_peak_bytes(std::size_t a_digits, std::size_t b_digits, bool square, int k,
                             const MultiplyOptions &options);

// Whether the whole product at transform length n and k digits is computed
// in halves.
bool whole_in_halves(std::size_t a_digits, std::size_t b_digits, int k, std::size_t n,
                     const MultiplyOptions &options);

// Whether a product of la and lb limbs of k digits (both at least 1) at
// transform length n is computed by factors (convolve_by_factors()): both of
// at most n/2 = L limbs, and L + 1 to L + 5L/8 coefficients, from L = 2^12
// up to the lengths whose round-off was measured for k digits (whole.cpp).
bool factors_fit(std::size_t n, std::size_t la, std::size_t lb, int k);

// factors_fit() for operands of a and b significant digits in limbs of k
// digits.
bool whole_by_factors(std::size_t a_digits, std::size_t b_digits, int k, std::size_t n);

// The doubles of convolve_by_factors()'s first array for a product of
// `coefficients` coefficients at transform length n: L + 5L/8 or L + L/2.
std::size_t factors_doubles(std::size_t n, std::size_t coefficients);

// The linear convolution of the la values of x and the lb values of y (y ==
// nullptr squares x, lb then equal to la), for which factors_fit(n, la, lb, k)
// holds for some k, in shorter transforms than n doubles: the cyclic convolution of
// length L = n/2 and one or two complex ones modulo real factors of x^L + 1
// (whole.cpp says how). x has factors_doubles() doubles, zero past its
// values, and y n/2, zero past its values; y is overwritten. Leaves the
// la + lb - 1 coefficients in x, rounded to integers, and reports every
// value rounded on the way to them in `report` (spill: a coefficient past
// them rounded to non-zero). False, with nothing computed, when the memory
// for its arrays cannot be had.
bool convolve_by_factors(std::size_t n, std::size_t la, std::size_t lb, double *x, double *y,
                         unsigned threads, RoundingReport &report);

// The threads of a whole product whose transform has this many doubles, for
// `requested` threads: as threads_for() says, except that 0 chooses every
// processor from 2^19 doubles on (operands of about 5·10^5 digits), where
// the product and its transforms gain from them (doc/timings.md).
unsigned whole_threads(std::size_t transform_doubles, unsigned requested);

// The whole product of the magnitudes check.a() and check.b() at each digit
// size: one convolution of whole_length() doubles, or, from the options'
// halves_from_doubles up, a cyclic and a negacyclic one of half the length,
// or, when factors_fit(), by factors.
// Its round-off passes round_off_passes() and its digits pass the check, or
// the attempt fails.
DigitSizes whole_sizes(const DigitCheck &check, const MultiplyOptions &options);

} // namespace fftmul

#endif
