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
constexpr std::int64_t power_of_ten(int k) {
  std::int64_t p = 1;
  for (int i = 0; i < k; ++i) {
    p *= 10;
  }
  return p;
}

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

// What the conversion of a product's coefficients to decimal found.
struct DecimalConversion {
  RoundingReport report; // the round-off of every value rounded
  // Whether the rounded coefficients were carried into the digits: false
  // when they add up to a negative number (which a product of magnitudes
  // never is), or when the halves of a product disagree in parity.
  bool carried = false;
};

// One pass over the n values of a: each is multiplied by `scale` (a power of
// two, so exactly) and rounded to the nearest integer, its round-off
// reported as round_coefficients() does; the first `coefficients` of them
// (at least 1), coefficients of base 10^k, are carried into the decimal
// digits of their sum, most significant first, without leading zeros, in
// out. Values at `coefficients` and beyond must round to 0 (spill). Spread
// over threads in ranges, each carrying on its own, whose carries are added
// in afterwards: the result does not depend on the number of threads.
// Values of magnitude 2^53 and beyond (which fail the report) are carried as
// 0.
DecimalConversion coefficients_to_decimal(std::size_t n, std::size_t coefficients, double scale,
                                          int k, const double *a, std::string &out,
                                          unsigned threads = 1);

// coefficients_to_decimal() for a product of 2M coefficients (M =
// half_length) held as its cyclic convolution of length M (x, M values,
// times 1/scale) and its negacyclic one (y, M values in the layout of
// split_into_paired_halves(), scaled): both are rounded with their round-off
// reported, and p_j = (c_j + d_j) / 2 and p_(j+M) = (c_j - d_j) / 2 are
// carried. A cyclic and a negacyclic value of different parity leave the
// product not carried.
DecimalConversion halves_to_decimal(std::size_t half_length, std::size_t coefficients, double scale,
                                    int k, const double *x, const double *y, std::string &out,
                                    unsigned threads = 1);

// Carries `count` integer coefficients (doubles holding integers of magnitude
// below 2^53) of base 10^k into decimal digits, most significant first,
// without leading zeros ("0" for zero). Returns false when the coefficients
// add up to a negative number, which a product of magnitudes never is.
bool carry_to_decimal(const double *coefficients, std::size_t count, int k, std::string &out);

} // namespace fftmul

#endif
