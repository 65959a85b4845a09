// The product of a long operand and a short one of up to kLinearMaxLimbs
// limbs as one pass over the long one's limbs in exact integer arithmetic.
#ifndef DRIVER_CORE_LINEAR_H
#define DRIVER_CORE_LINEAR_H

#include <cstddef>

#include "driver/core/attempts.h"

namespace fftmul {

// Decimal digits per limb of the linear pass: a sum of up to 1844 products of
// two limbs below 10^8, and the carry, fits 64 bits.
inline constexpr int kLinearLimbDigits = 8;

// The most limbs of kLinearLimbDigits digits that the short operand may have
// for the linear pass (2048 digits), well within the 1844 that 64-bit sums
// hold; up to there the pass is faster than the pieces (doc/timings.md).
inline constexpr std::size_t kLinearMaxLimbs = 256;
inline constexpr std::size_t kLinearMaxDigits = kLinearMaxLimbs * kLinearLimbDigits;

// The product of the magnitudes check.a() and check.b() (one of them of at
// most kLinearMaxDigits digits), checked. It makes no convolution: the
// record has no attempts, no transform length and no round-off, and
// kLinearLimbDigits as its digit size. The digits go to `digits` (a store
// made by in_file() keeps them in its file).
ProductResult linear_product(const DigitCheck &check, DigitStore digits = {});

} // namespace fftmul

#endif
