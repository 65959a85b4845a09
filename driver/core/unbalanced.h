// Products of a long operand and a much shorter one at the cost of their real
// work: a pass over the long operand's limbs for a short one of up to 2048
// digits, and pieces of the long one convolved with the short one at the
// short one's transform length otherwise.
#ifndef DRIVER_CORE_UNBALANCED_H
#define DRIVER_CORE_UNBALANCED_H

#include <cstddef>
#include <string_view>

#include "driver/core/product.h"

namespace fftmul {

// Decimal digits per limb of the linear pass: a sum of up to 1844 products of
// two limbs below 10^8, and the carry, fits 64 bits.
inline constexpr int kLinearLimbDigits = 8;

// The most limbs of kLinearLimbDigits digits that the short operand may have
// for the linear pass (2048 digits), well within the 1844 that 64-bit sums
// hold. Chosen by measurement on one core (thread CPU time, 10^8 digits times
// E digits): the pass takes 0.49 s for E = 1, 0.69 s for 800 and 0.97 s for
// 2048 digits, where the pieces take 0.98 s and 1.08 s; at 2400 digits the
// pieces win (1.03 s against 1.08 s).
inline constexpr std::size_t kLinearMaxLimbs = 256;

// The pieces pay once the long operand has this many times the short one's
// digits. Measured on one core: at twice the whole product is faster, at
// three times about even, at four times the pieces win (1.2 * 10^6 by
// 3 * 10^5 digits in 0.073 s against 0.091 s; at six times 0.096 s against
// 0.144 s). A piece has less than 3.2 times the short one's digits, so its own
// fallback to a whole product never cuts it again.
inline constexpr std::size_t kPiecesMinRatio = 4;

enum class UnbalancedPath {
  none,   // the whole product, as one convolution
  linear, // one pass over the long operand's limbs, in integer arithmetic
  pieces, // pieces of the long operand convolved with the short one
};

// Which way multiply() computes the product of operands with these numbers of
// significant digits (both at least 1, within product_within_limits()). A
// digit size forced by the options asks for a convolution: it rules out the
// linear pass and sets the pieces' digit size.
UnbalancedPath unbalanced_path(std::size_t a_digits, std::size_t b_digits,
                               const MultiplyOptions &options);

// The product of the magnitudes of two operands given as significant digits
// (no leading zeros, at least one digit each) by the way `path` names
// (linear or pieces); result.negative is left for the caller.
//
// The record in the result: the linear pass makes no convolution, so
// attempts, transform_doubles and max_rounding_distance stay 0 and
// limb_digits is kLinearLimbDigits. The pieces record their digit size, their
// transform length and their largest rounding distance, with one attempt for
// the pass over the pieces plus the attempts of every piece that fell back to
// a whole product and of every repeated pass.
ProductResult unbalanced_product(std::string_view a, std::string_view b, UnbalancedPath path,
                                 const MultiplyOptions &options);

} // namespace fftmul

#endif
