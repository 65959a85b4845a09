// The whole product in a cyclic and a negacyclic half (whole.h) when the
// halves' third array does not fit the memory budget: the cyclic half,
// rounded, waits in temporary files while the negacyclic one is computed in
// the same two arrays, and both are then read together into the digits. Its
// transforms are those of the halves, its peak two arrays of half the
// length, and the operands' digits are read a window at a time, those in
// files given back as they go.
#ifndef DRIVER_CORE_SPILLED_H
#define DRIVER_CORE_SPILLED_H

#include <cstddef>

#include "driver/core/attempts.h"

namespace fftmul {

// The bytes that the product's arrays, its buffers on `threads` threads and,
// unless they go to a file, its digits take at their peak, at k digits and
// transform length n (the halves' arrays are n/2 doubles each).
std::size_t spilled_peak_bytes(std::size_t a_digits, std::size_t b_digits, bool square, int k,
                               std::size_t n, bool digits_in_file, unsigned threads);

// The whole product of the magnitudes check.a() and check.b() at each digit
// size, in halves with the cyclic half in temporary files; only for
// products that whole_in_halves() computes in halves, within `budget` bytes
// of arrays, buffers and digits (as spilled_peak_bytes() counts them): an
// attempt at smaller digits that needs more ends the product out of memory.
// Its round-off passes round_off_passes() and its digits pass the check, or
// the attempt fails.
DigitSizes spilled_sizes(const DigitCheck &check, const MultiplyOptions &options,
                         std::size_t budget);

} // namespace fftmul

#endif
