// Exact products of decimal integers by floating-point convolution: the
// multiplication core's entry, over the strategies of linear.h, pieces.h and
// whole.h.
#ifndef DRIVER_CORE_PRODUCT_H
#define DRIVER_CORE_PRODUCT_H

#include <cstddef>

#include "driver/core/attempts.h"
#include "driver/core/operand.h"
#include "driver/core/parallel.h" // available_threads()
#include "driver/core/whole.h"

namespace fftmul {

// The product of two operands. Chooses how it is computed from the operands'
// significant digits: a zero operand gives "0"; a short one of up to
// kLinearMaxDigits the linear pass (a digit size in the options asks for a
// convolution instead); a long one of kPiecesMinRatio times the short one's
// digits or more the pieces; others the whole convolution. The pieces and the
// convolution are tried at the digit size the table gives (or the options),
// then at smaller ones until a product passes its checks. A product in
// halves whose third array does not fit the memory budget keeps its cyclic
// half in temporary files while the negacyclic one is computed (spilled.h)
// where that fits. Two long operands whose product is beyond the whole
// convolution's reach, or whose fastest way does not fit the memory budget
// otherwise, are multiplied in blocks (blocks.h).
// The product's digits go to a temporary file (digit_store.h) when they do
// not fit the budget beside the working arrays, or when blocks would have to
// recompute spectra to keep them in memory.
ProductResult multiply(Operand a, Operand b, const MultiplyOptions &options = {});

// What a product's estimated peak counts besides the operands' digits and
// its strategy's arrays and digits: the program itself, the threads' stacks,
// the allocator's own.
inline constexpr std::size_t kProductMemoryAllowance = std::size_t{4} << 20;

// The most significant digits that the shorter operand of a product may
// have: blocks of 2-digit limbs, the smallest the block table starts with,
// hold coefficients up to (shorter limbs) 50^2, which must stay below 2^49,
// a sixteenth of 2^53, for the round-off of a double to stay within 1/16.
// That is 2^49 / 2500 limbs, about 4.5 * 10^11 digits.
inline constexpr std::size_t kMaxShorterDigits = 2 * ((std::size_t{1} << 49) / 2500);

// The most significant digits that any operand may have: far beyond any
// disk, so that every count of digits, limbs and bytes fits 64 bits with
// room to spare; a longer operand needs only the shorter one within
// kMaxShorterDigits and the disk (or memory) to hold it and the product.
std::size_t max_operand_digits();

// Whether operands with these numbers of significant decimal digits can be
// multiplied: a zero operand always; otherwise both within
// max_operand_digits() and the shorter within kMaxShorterDigits. Decided
// from the lengths alone, before anything is allocated; multiply() refuses
// the others with too_large.
bool product_within_limits(std::size_t a_digits, std::size_t b_digits);

} // namespace fftmul

#endif
