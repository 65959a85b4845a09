// The limb layer: decimal digits split into limbs of base 10^k, limbs
// rounded from a convolution with a report of the round-off, carried, and
// written back as decimal digits. Every product strategy is built on these
// and on the transforms of convolution.h; nothing here knows about
// strategies, attempts or checks.
#ifndef DRIVER_CORE_LIMBS_H
#define DRIVER_CORE_LIMBS_H

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "driver/core/digits.h"

namespace fftmul {

// The largest number of decimal digits per limb; 10^9 still fits an int32.
inline constexpr int kMaxLimbDigits = 9;

// Coefficients at or above 2^53 are not held exactly by a double.
inline constexpr double kMaxExactMagnitude = 9007199254740992.0;

// 10^k for 0 <= k <= 18.
constexpr std::int64_t power_of_ten(int k) {
  std::int64_t p = 1;
  for (int i = 0; i < k; ++i) {
    p *= 10;
  }
  return p;
}

// Calls f.template operator()<K>() with the digit size k (1 to
// kMaxLimbDigits) as a constant, so that the passes divide by a constant.
template <class F> void with_digits(int k, F &&f) {
  assert(k >= 1 && k <= kMaxLimbDigits);
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (void)((k == I + 1 && (f.template operator()<I + 1>(), true)) || ...);
  }
  (std::make_integer_sequence<int, kMaxLimbDigits>{});
}

// The digits without their leading zeros; empty for an all-zero operand.
std::string_view strip_leading_zeros(std::string_view digits);

// Drops the leading zeros of at least one digit in place, keeping "0" for
// zero.
void strip_leading_zeros(std::string &digits);

// Number of limbs of k digits that hold a number of `digits` decimal digits.
std::size_t limb_count(std::size_t digits, int k);

// The value of limb i of base 10^K of the decimal digits (most significant
// first), lowest limb first and not balanced: limb i holds the digits
// [size - (i+1)K, size - iK), the top limb what is left of them.
template <int K> std::int64_t limb_value(std::string_view digits, std::size_t i) {
  const std::size_t end = digits.size() - i * K;
  if (end >= K) {
    return static_cast<std::int64_t>(parse_fixed<K>(digits.data() + end - K));
  }
  return static_cast<std::int64_t>(parse_digits(digits.data(), end));
}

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

// The K digits of every limb of K = 3 or 4 digits, "000" to "999" and "0000"
// to "9999", for writing a limb in one copy.
template <int K>
inline constexpr std::array<char, K * power_of_ten(K)> kDigitTable = [] {
  std::array<char, K * power_of_ten(K)> t{};
  for (std::int64_t i = 0; i < power_of_ten(K); ++i) {
    std::int64_t v = i;
    for (int j = K - 1; j >= 0; --j, v /= 10) {
      t[static_cast<std::size_t>(K * i + j)] = static_cast<char>('0' + v % 10);
    }
  }
  return t;
}();

// The carry step: writes limb s mod B (B = 10^K) of a sum s, |s| < 2^62, as
// K digits to the K bytes before `end`, and returns the carry floor(s / B).
// The floor division is an unsigned one of s shifted by a multiple of B,
// with no branch on the sign of s. Limbs of 3 and 4 digits are copied from
// kDigitTable in one lookup.
template <int K> inline std::int64_t carry_limb(std::int64_t s, char *end) {
  constexpr auto base = static_cast<std::uint64_t>(power_of_ten(K));
  constexpr std::uint64_t shift_limbs = (std::uint64_t{1} << 62) / base + 1;
  const std::uint64_t u = static_cast<std::uint64_t>(s) + shift_limbs * base;
  const std::uint64_t q = u / base;
  if constexpr (K == 3 || K == 4) {
    std::memcpy(end - K, kDigitTable<K>.data() + K * (u - q * base), K);
  } else {
    put_digits(static_cast<std::uint32_t>(u - q * base), K, end);
  }
  return static_cast<std::int64_t>(q) - static_cast<std::int64_t>(shift_limbs);
}

// Limbs for the largest carry past a product's coefficients: at most 19
// decimal digits, and one more limb.
constexpr std::size_t extra_limbs(int k) {
  return 19 / static_cast<std::size_t>(k) + 2;
}

// Makes out a string of `size` characters (their values unspecified) whose
// pages are hinted for huge pages and faulted in on up to `threads` threads
// before they are written, for the digits of a product. A string already
// made so keeps its block and pages.
void size_for_digits(std::string &out, std::size_t size, unsigned threads);

// The characters that coefficients_to_decimal() sizes `out` to for this many
// coefficients of k digits: their digits and room for the last carries.
std::size_t conversion_digits(std::size_t coefficients, int k);

// The round-off seen when values are rounded to integers.
struct RoundingReport {
  double max_distance = 0;  // largest distance of a value to its nearest integer
  double max_magnitude = 0; // largest magnitude of a rounded value
  bool spill = false;       // a value beyond the coefficients rounded to non-zero
};

// Merges the report of more rounded values into `into`: the largest distance
// (NaN once either is NaN), the largest magnitude, a spill anywhere. The
// result does not depend on the order in which parts are merged.
void merge_report(RoundingReport &into, const RoundingReport &part);

// Multiplies the n values of a by `scale` (a power of two, so exactly),
// rounds them to the nearest integers in place and reports the round-off;
// values at `coefficients` and beyond must round to 0. A NaN or infinite
// value shows as a NaN distance, which no threshold accepts. The conversions
// below round every value the same way.
RoundingReport round_coefficients(std::size_t n, std::size_t coefficients, double *a,
                                  double scale = 1.0);

// What the conversion of a product's coefficients to decimal found.
struct DecimalConversion {
  RoundingReport report; // the round-off of every value rounded
  // Whether the rounded coefficients were carried into the digits: false
  // when they add up to a negative number (which a product of magnitudes
  // never is), or when the halves of a product disagree in parity.
  bool carried = false;
};

// One pass over the n values of a: each is multiplied by `scale` (a power of
// two, so exactly) and rounded as round_coefficients() does, its round-off
// reported; the first `coefficients` of them (at least 1), coefficients of
// base 10^k, are carried into the decimal digits of their sum, most
// significant first, without leading zeros, in out. Values at `coefficients`
// and beyond must round to 0 (spill). Spread over threads in ranges, each
// carrying on its own, whose carries are added in afterwards: the result
// does not depend on the number of threads. Values of magnitude 2^53 and
// beyond (which fail the report) are carried as 0.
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
