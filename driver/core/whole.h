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

// The whole product of the magnitudes check.a() and check.b() at each digit
// size: one convolution of whole_length() doubles, or, from the options'
// halves_from_doubles up, a cyclic and a negacyclic one of half the length.
// Its round-off passes round_off_passes() and its digits pass the check, or
// the attempt fails.
DigitSizes whole_sizes(const DigitCheck &check, const MultiplyOptions &options);

} // namespace fftmul

#endif
