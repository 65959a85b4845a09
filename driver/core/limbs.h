// Decimal digits to balanced base-10^k limbs and coefficients back to decimal.
#ifndef DRIVER_CORE_LIMBS_H
#define DRIVER_CORE_LIMBS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fftmul {

// The largest number of decimal digits per limb; 10^9 still fits an int32.
inline constexpr int kMaxLimbDigits = 9;

// 10^k for 0 <= k <= 18.
std::int64_t power_of_ten(int k);

// The digits without their leading zeros; empty for an all-zero operand.
std::string_view strip_leading_zeros(std::string_view digits);

// Number of limbs of k digits that hold a number of `digits` decimal digits.
std::size_t limb_count(std::size_t digits, int k);

// Splits the decimal digits (most significant first) into limb_count(size, k)
// limbs of base B = 10^k, lowest first, written to out as doubles. Every limb
// but the top one is balanced into [-B/2, B/2): a limb at B/2 or above gives
// B up to the next one. The top limb takes the last carry unbalanced, so it
// lies in [0, B]; the limbs still add up to the operand exactly.
void split_into_limbs(std::string_view digits, int k, double *out);

// Carries `count` integer coefficients (doubles holding integers of magnitude
// below 2^53) of base 10^k into decimal digits, most significant first,
// without leading zeros ("0" for zero). Returns false when the coefficients
// add up to a negative number, which a product of magnitudes never is.
bool carry_to_decimal(const double *coefficients, std::size_t count, int k, std::string &out);

} // namespace fftmul

#endif
