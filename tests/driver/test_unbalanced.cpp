// Products of a long operand and a much shorter one against GMP: the linear
// pass for short operands of a few limbs, and the pieces of the long operand
// across their boundaries.
#include "driver/core/linear.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "driver/core/convolution.h"
#include "driver/core/limbs.h"
#include "driver/core/product.h"
#include "tests/driver/products.h"
#include "tests/support/gmp_oracle.h"

namespace {

using fftmul::multiply;
using fftmul::MultiplyOptions;
using fftmul::ProductResult;
using fftmul::ProductStatus;
using product_test::cat;
using product_test::expect_gmp_product;
using product_test::signed_digits;

std::string random_digits(std::size_t count, std::mt19937_64 &rng) {
  return oracle::random_digits(count, rng);
}

// The digit size, transform length and piece length (in limbs) that the
// pieces take for a short operand of `digits` digits.
struct Pieces {
  int k;
  std::size_t lb, n, piece;
};

Pieces pieces_for(std::size_t digits) {
  const int k = fftmul::limb_digits_for(digits, digits);
  const std::size_t lb = fftmul::limb_count(digits, k);
  const std::size_t n = fftmul::transform_length(2 * lb - 1);
  return {k, lb, n, n - lb + 1};
}

// Short operands of 1 to 256 limbs of 8 digits, at and beside the limb
// boundaries and the blocks of the long operand's limbs, times long ones from
// one digit up: random digits and all nines, every sign. The pass makes no
// convolution.
TEST(Linear, ShortOperandsAcrossLimbBoundaries) {
  std::mt19937_64 rng(71);
  const std::size_t shorts[] = {1, 2, 7, 8, 9, 16, 17, 24, 25, 31, 33, 799, 800, 2041, 2047, 2048};
  // 4096 limbs are read at a time: 32768 digits and one limb more.
  const std::size_t longs[] = {1, 8, 9, 2049, 20001, 32768, 32776, 32777};
  for (const std::size_t s : shorts) {
    for (const std::size_t l : longs) {
      const std::string a = random_digits(l, rng);
      const std::string b = random_digits(s, rng);
      const ProductResult r = expect_gmp_product(false, a, true, b);
      EXPECT_EQ(r.attempts, 0) << l << " x " << s;
      EXPECT_EQ(r.limb_digits, fftmul::kLinearLimbDigits);
      EXPECT_EQ(r.transform_doubles, 0u);
      expect_gmp_product(true, std::string(l, '9'), true, std::string(s, '9'));
    }
  }
  // The largest sums the pass meets: 256 limbs of 10^8 - 1 times a long run
  // of them.
  expect_gmp_product(false, std::string(100000, '9'), false, std::string(2048, '9'));
}

// Zeros and leading zeros, on either side.
TEST(Linear, ZerosAndLeadingZeros) {
  const std::string nines(5000, '9');
  const std::string padded = cat({std::string(40, '0'), "123456789123"});
  const ProductResult zero = multiply({true, nines}, {false, "0000"});
  ASSERT_EQ(zero.status, ProductStatus::ok);
  EXPECT_EQ(signed_digits(zero), "0");
  EXPECT_EQ(zero.attempts, 0);
  expect_gmp_product(true, nines, false, padded);
  expect_gmp_product(false, cat({"000", nines}), false, "000007");
  expect_gmp_product(false, cat({"1", std::string(30000, '0')}), true, "10");
}

// Short operands where their limb count and their transform length change:
// the shortest beyond the linear pass (2049 digits, 342 limbs of 6 digits in
// 1024 doubles); 512 limbs (3072 digits) are the longest at 6 digits and one
// digit more takes 5 digits and 2048 doubles; 1024 limbs of 5 digits (5120)
// fill 2048 doubles and 1025 need 4096. Long operands of 4 and 7 whole pieces
// plus 0, 1 and piece - 1 limbs, and one digit more.
// Random digits, and limbs at the extremes of the balanced range so that the
// carries ripple across the pieces.
TEST(Pieces, AcrossPieceBoundaries) {
  std::mt19937_64 rng(73);
  const std::size_t shorts[] = {2049, 2050, 3071, 3072, 3073, 5119, 5120, 5121, 5126};
  for (const std::size_t s : shorts) {
    const Pieces p = pieces_for(s);
    const auto k = static_cast<std::size_t>(p.k);
    const std::string b = random_digits(s, rng);
    for (const std::size_t whole : {std::size_t{4}, std::size_t{7}}) {
      for (const std::size_t extra : {std::size_t{0}, std::size_t{1}, p.piece - 1}) {
        const std::size_t limbs = whole * p.piece + extra;
        for (const std::size_t l : {limbs * k, limbs * k + 1}) {
          const std::string a = random_digits(l, rng);
          const ProductResult r = expect_gmp_product(false, a, true, b);
          EXPECT_EQ(r.attempts, 1) << l << " x " << s;
          EXPECT_EQ(r.limb_digits, p.k);
          EXPECT_EQ(r.transform_doubles, p.n);
          EXPECT_LE(r.max_rounding_distance, fftmul::kMaxRoundingDistance);
        }
      }
    }
    const std::size_t l = 5 * p.piece * k + 1;
    expect_gmp_product(true, std::string(l, '9'), true, std::string(s, '9'));
    // Limbs of B/2 - 1 (4 then 9s) and -B/2 (5 then 0s) for this digit size.
    const std::string high = cat({"4", std::string(k - 1, '9')});
    const std::string low = cat({"5", std::string(k - 1, '0')});
    std::string x;
    std::string y;
    while (x.size() < l) {
      x += high;
    }
    while (y.size() < s) {
      y += low;
    }
    x.resize(l);
    y.resize(s);
    expect_gmp_product(false, x, false, y);
    expect_gmp_product(false, y, true, x.substr(0, s)); // short times short
  }
}

// Pieces with runs of zeros: whole pieces that are zero, and powers of ten.
TEST(Pieces, ZeroPiecesAndPowersOfTen) {
  std::mt19937_64 rng(79);
  const std::string b = random_digits(2500, rng);
  const Pieces p = pieces_for(b.size());
  const std::size_t l = 6 * p.piece * static_cast<std::size_t>(p.k);
  const std::string power = cat({"1", std::string(l, '0')});
  std::string gaps = random_digits(l, rng);
  gaps.replace(gaps.size() / 4, gaps.size() / 2, gaps.size() / 2, '0');
  expect_gmp_product(false, power, false, b);
  expect_gmp_product(true, gaps, false, b);
  expect_gmp_product(false, power, false, cat({"1", std::string(2499, '0')}));
  const ProductResult zero = multiply({false, std::string(l, '0')}, {true, b});
  ASSERT_EQ(zero.status, ProductStatus::ok);
  EXPECT_EQ(signed_digits(zero), "0");
}

// The short operand long enough for 4 digits per limb (more than 2^15 limbs
// of 5 digits), against a long one of several pieces.
TEST(Pieces, FourDigitLimbs) {
  std::mt19937_64 rng(83);
  const std::string b = random_digits(170000, rng);
  const Pieces p = pieces_for(b.size());
  ASSERT_EQ(p.k, 4);
  const std::string a = random_digits(4 * p.piece * 4 + 1234, rng);
  const ProductResult r = expect_gmp_product(true, a, false, b);
  EXPECT_EQ(r.transform_doubles, p.n);
}

// A digit size forced too large for the pieces (9 digits: coefficients past
// 2^53) fails every piece's check; each piece falls back to a whole product
// with smaller digits and the product is still right. Without smaller sizes
// the product ends unverified, with a one-line message.
TEST(Pieces, FailingPiecesFallBack) {
  std::mt19937_64 rng(89);
  const std::string a = random_digits(60000, rng);
  const std::string b = random_digits(3000, rng);
  const ProductResult r = expect_gmp_product(false, a, true, b, {.limb_digits = 9});
  EXPECT_EQ(r.limb_digits, 9);
  EXPECT_GT(r.attempts, 1);
  for (const int k : {9, 8}) {
    const ProductResult failed =
        multiply({false, a}, {false, b}, {.limb_digits = k, .min_limb_digits = k});
    EXPECT_EQ(failed.status, ProductStatus::unverified);
    EXPECT_TRUE(failed.digits.empty());
    EXPECT_FALSE(failed.negative);
    EXPECT_FALSE(failed.message.empty());
    EXPECT_EQ(failed.message.find('\n'), std::string::npos);
  }
  // Every forced size that passes gives the right product.
  for (int k = 1; k <= 7; ++k) {
    expect_gmp_product(true, a, true, b, {.limb_digits = k});
  }
  // A failing piece that starts with a long run of zeros (pieces of 2985
  // limbs of 9 digits against 10000 digits: the second from the low end
  // keeps about 2100 significant digits) is computed whole like the others.
  std::string gaps = random_digits(120000, rng);
  gaps.replace(66270, 91035 - 66270, 91035 - 66270, '0');
  const ProductResult g =
      expect_gmp_product(false, gaps, true, random_digits(10000, rng), {.limb_digits = 9});
  EXPECT_GT(g.attempts, 1);
}

// A wrong product: the residue check of digits with the last one changed.
bool check_with_last_digit_changed(std::string_view a, std::string_view b, std::string_view p) {
  std::string wrong(p);
  wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
  return fftmul::product_matches(a, b, wrong);
}

// The whole product's check is the last word on both paths: handed a check
// that refuses, the linear pass ends unverified, and the pieces are tried at
// every digit size and end unverified; nothing is returned.
TEST(Unbalanced, ProductThatFailsTheCheckIsRefused) {
  std::mt19937_64 rng(97);
  const std::string a = random_digits(50000, rng);
  for (const std::size_t s : {std::size_t{7}, std::size_t{3000}}) {
    const std::string b = random_digits(s, rng);
    const ProductResult r =
        multiply({false, a}, {true, b}, {.check = check_with_last_digit_changed});
    EXPECT_EQ(r.status, ProductStatus::unverified) << s;
    EXPECT_TRUE(r.digits.empty());
    EXPECT_FALSE(r.negative);
    EXPECT_EQ(r.message.find('\n'), std::string::npos);
    EXPECT_EQ(r.attempts, s == 7 ? 0 : pieces_for(s).k); // every size from k down to 1
  }
}

} // namespace
