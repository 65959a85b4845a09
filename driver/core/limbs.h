// Decimal digits to balanced base-10^k limbs and coefficients back to decimal.
#ifndef DRIVER_CORE_LIMBS_H
#define DRIVER_CORE_LIMBS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/core/convolution.h"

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
// lies in [0, B]; the limbs still add up to the operand exactly. With threads
// > 1 the limbs are cut into ranges split at the same time; the limbs are the
// same.
void split_into_limbs(std::string_view digits, int k, double *out, unsigned threads = 1);

// split_into_limbs() with limb i written to out[2i] for i < half and to
// out[2(i - half) + 1] above: the two halves of the limbs as the real and
// imaginary parts of `half` complex points.
void split_into_paired_halves(std::string_view digits, int k, std::size_t half, double *out,
                              unsigned threads = 1);

// The coefficients of a product after the backward transform, rounded and
// carried: what round_and_carry() found.
struct CarriedCoefficients {
  RoundingReport report;
  // What the limbs carry past the last coefficient; negative when the
  // coefficients add up to a negative number, which a product of magnitudes
  // never is. 0 when the report fails (magnitudes at 2^53 and beyond are not
  // carried).
  std::int64_t carry = 0;
};

// One pass over the n values of a: each is multiplied by `scale` (a power of
// two, so exactly), rounded to the nearest integer with its round-off
// reported as round_coefficients() does, and the first `coefficients` of them
// are carried in base 10^k: a[0 ... coefficients - 1] then hold the limbs of
// their sum, each in [0, 10^k), lowest first, and the carry past them is
// returned. Values at `coefficients` and beyond must round to 0 (spill).
// Spread over threads in ranges whose carries are added in afterwards; the
// result does not depend on the number of threads.
CarriedCoefficients round_and_carry(std::size_t n, std::size_t coefficients, double scale, int k,
                                    double *a, unsigned threads = 1);

// round_and_carry() for a product of 2M coefficients held as its cyclic
// convolution of length M (x, M values, times 1/scale) and its negacyclic one
// (y, M values in the layout of split_into_paired_halves(), scaled): both are
// rounded with their round-off reported, combined into the coefficients and
// carried. The limbs then lie in x (0 ... M - 1) and in y (M and above, in the
// paired layout), for limbs_to_decimal_halves(). A cyclic and a negacyclic
// value of different parity fail the report.
CarriedCoefficients round_and_carry_halves(std::size_t half_length, std::size_t coefficients,
                                           double scale, int k, double *x, double *y,
                                           unsigned threads = 1);

// The decimal digits of sum_j limbs[j] 10^(kj) + carry 10^(k count), most
// significant first, without leading zeros ("0" for zero); the limbs are in
// [0, 10^k) and the carry is not negative.
void limbs_to_decimal(const double *limbs, std::size_t count, std::int64_t carry, int k,
                      std::string &out, unsigned threads = 1);

// limbs_to_decimal() for the limbs that round_and_carry_halves() left.
void limbs_to_decimal_halves(std::size_t half_length, double *x, double *y, std::size_t count,
                             std::int64_t carry, int k, std::string &out, unsigned threads = 1);

// Carries `count` integer coefficients (doubles holding integers of magnitude
// below 2^53) of base 10^k into decimal digits, most significant first,
// without leading zeros ("0" for zero). Returns false when the coefficients
// add up to a negative number, which a product of magnitudes never is.
bool carry_to_decimal(const double *coefficients, std::size_t count, int k, std::string &out);

} // namespace fftmul

#endif
