// Products of the multiplication core against GMP, the patterns that stress
// a floating-point convolution, the retries with smaller digits and the
// limits.
#include "driver/core/product.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/convolution.h"
#include "driver/core/limbs.h"
#include "driver/core/whole.h"
#include "tests/driver/products.h"
#include "tests/support/gmp_oracle.h"

namespace {

using fftmul::multiply;
using fftmul::MultiplyOptions;
using fftmul::Operand;
using fftmul::ProductResult;
using fftmul::ProductStatus;
using product_test::cat;
using product_test::expect_gmp_product;
using product_test::signed_digits;

TEST(Product, SmallOperandsAndSigns) {
  struct Case {
    Operand a, b;
    const char *want;
  };
  const Case cases[] = {
      {{false, "300"}, {false, "7"}, "2100"},
      {{true, "300"}, {false, "7"}, "-2100"},
      {{false, "300"}, {true, "7"}, "-2100"},
      {{true, "300"}, {true, "7"}, "2100"},
      {{false, "000123"}, {false, "0002"}, "246"},
      {{false, "1"}, {false, "1"}, "1"},
      {{false, "65536"}, {false, "65536"}, "4294967296"},
      {{false, "99999"}, {false, "99999"}, "9999800001"},
      {{true, "2147483648"}, {false, "2"}, "-4294967296"},
  };
  for (const Case &c : cases) {
    const ProductResult r = multiply(c.a, c.b);
    ASSERT_EQ(r.status, ProductStatus::ok) << r.message;
    EXPECT_EQ(signed_digits(r), c.want) << c.a.digits << " * " << c.b.digits;
  }
}

TEST(Product, ZeroIsNeverNegative) {
  const Operand zeros[] = {{false, "0"}, {true, "0"}, {true, "0000"}};
  const std::string nines(5000, '9');
  const Operand others[] = {{false, "5"}, {true, "5"}, {true, "0"}, {false, nines}};
  for (const Operand &z : zeros) {
    for (const Operand &o : others) {
      for (const ProductResult &r : {multiply(z, o), multiply(o, z)}) {
        EXPECT_EQ(r.status, ProductStatus::ok);
        EXPECT_EQ(r.digits, "0");
        EXPECT_FALSE(r.negative);
      }
    }
  }
}

TEST(Product, RandomOperandsAgainstGmp) {
  std::mt19937_64 rng(29);
  const std::size_t sizes[] = {1, 2, 3, 5, 9, 17, 40, 100, 333, 1000, 4096, 10000, 100000, 1000000};
  for (std::size_t la : sizes) {
    const std::size_t lb = la < 1000 ? la + rng() % 7 : la - rng() % 1000;
    expect_gmp_product((rng() & 1) != 0, oracle::random_digits(la, rng), (rng() & 1) != 0,
                       oracle::random_digits(lb, rng));
  }
}

TEST(Product, OperandsOfVeryDifferentLengths) {
  std::mt19937_64 rng(31);
  const std::string huge = oracle::random_digits(1000000, rng);
  expect_gmp_product(true, huge, false, "7");
  expect_gmp_product(false, huge, true, "9");
  expect_gmp_product(false, std::string(1000000, '9'), false, "9");
  expect_gmp_product(false, huge, false, oracle::random_digits(12, rng));
  expect_gmp_product(true, oracle::random_digits(300000, rng), true,
                     oracle::random_digits(999, rng));
}

TEST(Product, NinesPowersOfTenAndRunsOfZeros) {
  for (std::size_t len : {1u, 4u, 5u, 17u, 1000u, 65536u, 200000u}) {
    const std::string nines(len, '9');
    const std::string power = cat({"1", std::string(len, '0')});
    expect_gmp_product(false, nines, false, nines);                         // (10^k - 1)^2
    expect_gmp_product(false, power, false, nines);                         // 10^k (10^k - 1)
    expect_gmp_product(true, power, false, power);                          // 10^2k
    expect_gmp_product(false, nines, false, std::string(len / 2 + 1, '9')); // unequal nines
  }
  // Long runs of zeros between non-zero digits, and zeros at the low end.
  const std::string sparse =
      cat({"7", std::string(100000, '0'), "3", std::string(50000, '0'), "1"});
  expect_gmp_product(false, sparse, false, sparse);
  expect_gmp_product(false, sparse, true, cat({"5", std::string(70000, '0')}));
  expect_gmp_product(false, cat({"1", std::string(123456, '0'), "1"}), false,
                     std::string(1000, '9'));
}

TEST(Product, Squares) {
  std::mt19937_64 rng(37);
  for (std::size_t len : {1u, 30u, 1000u, 100000u, 500000u}) {
    const std::string a = oracle::random_digits(len, rng);
    const std::string copy = a; // equal digits in another buffer square as well
    expect_gmp_product(true, a, true, copy);
    const ProductResult r = multiply({false, a}, {false, a});
    ASSERT_EQ(r.status, ProductStatus::ok);
    EXPECT_TRUE(r.digits == oracle::product(false, a, false, a)) << len;
  }
  expect_gmp_product(false, std::string(300000, '9'), false, std::string(300000, '9'));
}

// Decimal digits of the number whose balanced limbs of k digits are `limbs`
// (lowest first, top limb positive).
std::string from_limbs(const std::vector<double> &limbs, int k) {
  std::string out;
  EXPECT_TRUE(fftmul::carry_to_decimal(limbs.data(), limbs.size(), k, out));
  return out;
}

// At the longest product each digit size of the table is chosen for, with
// limbs at their extreme values: all at -B/2, alternating extremes, random
// extremes. Longer rows than a routine run affords are measured by
// tools/roundoff_sweep.sh instead.
TEST(Product, LongestProductOfEachShortRow) {
  std::mt19937_64 rng(41);
  int rows = 0;
  for (const fftmul::LimbRule &rule : fftmul::limb_table()) {
    if (rule.max_doubles > (std::size_t{1} << 17)) {
      continue;
    }
    ++rows;
    const int k = rule.digits;
    const double base = static_cast<double>(fftmul::power_of_ten(k));
    const std::size_t limbs = rule.max_doubles / 2; // 2 * limbs - 1 coefficients fill it
    std::vector<double> low(limbs, -base / 2);
    std::vector<double> alt(limbs);
    std::vector<double> signs(limbs);
    for (std::size_t i = 0; i < limbs; ++i) {
      alt[i] = i % 2 == 0 ? base / 2 - 1 : -base / 2;
      signs[i] = (rng() & 1) != 0 ? base / 2 - 1 : -base / 2;
    }
    for (std::vector<double> *v : {&low, &alt, &signs}) {
      v->back() = base / 2 - 1; // the number stays positive and keeps its limb count
    }
    const std::string a = from_limbs(low, k);
    const std::string b = from_limbs(alt, k);
    const std::string c = from_limbs(signs, k);
    ASSERT_EQ(fftmul::limb_digits_for(a.size(), b.size()), k);
    ASSERT_EQ(fftmul::limb_digits_for(c.size(), c.size()), k);
    expect_gmp_product(false, a, false, a);
    expect_gmp_product(false, a, true, b);
    expect_gmp_product(false, c, false, c);
    expect_gmp_product(true, b, false, c);
    const std::string nines(a.size(), '9');
    expect_gmp_product(false, nines, false, nines);
  }
  EXPECT_GT(rows, 0);
}

// The worst known operands at the longest product of the short rows: limbs
// in blocks of H at B/2 - 1 and H at -B/2 (their spectra peak off zero, where
// the twiddle factors are inexact), squared and times the same blocks a
// quarter period later. Every one is found at the first attempt with the
// round-off within the table's margin of 1/16; the block lengths cover the
// worst ones measured at these lengths (tools/roundoff.cpp, blocks).
TEST(Product, BlockPatternsAtTheEndsOfTheShortRows) {
  int rows = 0;
  for (const fftmul::LimbRule &rule : fftmul::limb_table()) {
    if (rule.max_doubles > (std::size_t{1} << 16)) {
      continue;
    }
    ++rows;
    const int k = rule.digits;
    const double base = static_cast<double>(fftmul::power_of_ten(k));
    const std::size_t limbs = rule.max_doubles / 2;
    const auto block_digits = [&](std::size_t h, std::size_t shift) {
      std::vector<double> v(limbs);
      for (std::size_t i = 0; i < limbs; ++i) {
        v[i] = ((i + 2 * h - shift) / h) % 2 == 0 ? base / 2 - 1 : -base / 2;
      }
      v.back() = base / 2 - 1;
      return from_limbs(v, k);
    };
    for (std::size_t h = 1; h <= 32; ++h) {
      const std::string a = block_digits(h, 0);
      const std::string b = block_digits(h, (h + 1) / 2);
      ASSERT_EQ(fftmul::limb_digits_for(a.size(), b.size()), k);
      for (const std::string *other : {&a, &b}) {
        // The size the table chooses, forced so that operands short enough
        // for the linear pass are convolved too.
        const ProductResult r = multiply({false, a}, {true, *other}, {.limb_digits = k});
        ASSERT_EQ(r.status, ProductStatus::ok);
        EXPECT_TRUE(r.digits == oracle::product(false, a, false, *other)) << k << ", H = " << h;
        EXPECT_EQ(r.attempts, 1);
        EXPECT_EQ(r.transform_doubles, rule.max_doubles);
        EXPECT_LE(r.max_rounding_distance, 1.0 / 16) << k << " digits, H = " << h;
      }
    }
  }
  EXPECT_GT(rows, 0);
}

// Decimal digits of a number of exactly `count` digits whose limbs of k
// digits are all at one extreme ("low": -B/2, "high": B/2 - 1), alternate
// between them ("alt"), or that is all nines. The top limb, the unbalanced
// one, is all nines.
std::string pattern_digits(std::size_t count, int k, std::string_view pattern) {
  if (pattern == "nines") {
    return std::string(count, '9');
  }
  const double base = static_cast<double>(fftmul::power_of_ten(k));
  std::vector<double> limbs(fftmul::limb_count(count, k));
  for (std::size_t i = 0; i < limbs.size(); ++i) {
    const bool high = pattern == "high" || (pattern == "alt" && i % 2 == 0);
    limbs[i] = high ? base / 2 - 1 : -base / 2;
  }
  const auto top_digits =
      static_cast<int>(count - (limbs.size() - 1) * static_cast<std::size_t>(k));
  limbs.back() = static_cast<double>(fftmul::power_of_ten(top_digits) - 1);
  std::string digits = from_limbs(limbs, k);
  EXPECT_EQ(digits.size(), count);
  return digits;
}

// Where the table changes the digit size after its two shortest rows (6 to 5
// and 5 to 4 digits): the longest products that still take the larger size
// and those one digit longer, which take the smaller size and twice the
// length. Both as two operands of equal length and as a long operand times a
// one-digit one; with the limbs of the size the product uses at their
// extremes, and all nines. Each is found at the first attempt, with the
// round-off at most half the checks' limit of 1/4 (the worst measured at
// these lengths is 1/16).
TEST(Product, WhereTheDigitSizeChanges) {
  const std::span<const fftmul::LimbRule> table = fftmul::limb_table();
  ASSERT_GE(table.size(), 3u);
  const char *const patterns[] = {"low", "high", "alt", "nines"};
  const std::string nine = "9";
  for (std::size_t row = 0; row < 2; ++row) {
    const int k = table[row].digits;
    const std::size_t n = table[row].max_doubles;
    // The longest operands of row `row`: n/2 limbs each, or n limbs times one.
    for (const bool one_digit : {false, true}) {
      const std::size_t last = static_cast<std::size_t>(k) * (one_digit ? n : n / 2);
      for (const std::size_t d : {last, last + 1}) {
        const std::size_t other = one_digit ? 1 : d;
        const int used = d == last ? k : table[row + 1].digits;
        const std::size_t length = d == last ? n : 2 * n;
        ASSERT_EQ(fftmul::limb_digits_for(d, other), used) << d << " x " << other;
        std::vector<std::string> operands;
        for (const char *p : patterns) {
          operands.push_back(pattern_digits(d, used, p));
        }
        for (const std::string &a : operands) {
          const std::string &b = one_digit ? nine : a;
          expect_gmp_product(false, a, true, b);
          // Times one digit, or with operands of up to 2048 digits, the
          // product is a linear pass; the digit size the table chooses,
          // forced, asks for the convolution.
          const ProductResult r = multiply({false, a}, {false, b}, {.limb_digits = used});
          EXPECT_EQ(r.attempts, 1);
          EXPECT_EQ(r.limb_digits, used);
          EXPECT_EQ(r.transform_doubles, length);
          EXPECT_LE(r.max_rounding_distance, 1.0 / 8) << d << " digits, " << used;
        }
        if (!one_digit) {
          expect_gmp_product(true, operands[0], false, operands[1]);  // low x high
          expect_gmp_product(false, operands[2], false, operands[3]); // alt x nines
        }
      }
    }
  }
}

// A digit size too large for the length fails its checks and the product
// recovers with smaller digits; without smaller sizes it ends unverified. At
// 9 and 12 digits the coefficients pass 2^53; at 7 digits and 10^5 digits
// they stay below it (about 5 * 10^15), but the round-off reaches 1/2 and
// values beyond the product's coefficients round to non-zero. These cases
// are refused before the residue check and whatever the rounding-distance
// limit: the two checks that keep a wrong product from being returned are
// shown by the tests after this one.
TEST(Product, TooLargeDigitsFailVerificationAndRecover) {
  std::mt19937_64 rng(43);
  const std::string a = oracle::random_digits(20000, rng);
  const std::string b = oracle::random_digits(20000, rng);
  const std::string c = oracle::random_digits(100000, rng);
  const std::string d = oracle::random_digits(100000, rng);
  for (int k : {9, 12}) {
    expect_gmp_product(false, a, true, b, {.limb_digits = k});
  }
  expect_gmp_product(false, c, false, d, {.limb_digits = 7});
  expect_gmp_product(false, c, false, c, {.limb_digits = 7});
  for (const auto &[x, y, k] :
       {std::tuple{&a, &b, 9}, std::tuple{&c, &d, 7}, std::tuple{&c, &c, 7}}) {
    const ProductResult r =
        multiply({false, *x}, {false, *y}, {.limb_digits = k, .min_limb_digits = k});
    EXPECT_EQ(r.status, ProductStatus::unverified);
    EXPECT_TRUE(r.digits.empty());
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(r.message.find('\n'), std::string::npos);
    // The record is that of the one attempt made.
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(r.limb_digits, k);
    EXPECT_EQ(r.transform_doubles, fftmul::transform_length(2 * fftmul::limb_count(x->size(), k)));
  }
  // A retry counts every attempt and reports the size that succeeded.
  const ProductResult retried = multiply({false, c}, {false, d}, {.limb_digits = 7});
  ASSERT_EQ(retried.status, ProductStatus::ok);
  EXPECT_GE(retried.attempts, 2);
  EXPECT_EQ(retried.limb_digits, 7 - (retried.attempts - 1));
  EXPECT_LE(retried.max_rounding_distance, 0.25);
  // Any forced size that passes gives the right product.
  for (int k = 1; k <= 6; ++k) {
    expect_gmp_product(true, a, true, b, {.limb_digits = k});
  }
}

// "500000" repeated: every limb of 6 digits balances to about -B/2, the worst
// case for round-off, while the coefficients stay below 2^53 and nothing
// rounds to non-zero beyond them, so only the rounding-distance check and the
// residue check stand between the convolution and a wrong product.
std::string halves(std::size_t repeats) {
  std::string s;
  for (std::size_t i = 0; i < repeats; ++i) {
    s += "500000";
  }
  return s;
}

// Checks in place of the residue check: one that accepts every product, one
// that checks a copy with its last digit changed, and one that keeps the
// product it checked.
bool accept_any(std::string_view, std::string_view, std::string_view) {
  return true;
}
bool check_with_last_digit_changed(std::string_view a, std::string_view b, std::string_view p) {
  std::string wrong(p);
  wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
  return fftmul::product_matches(a, b, wrong);
}

std::string g_checked;
bool record_and_check(std::string_view a, std::string_view b, std::string_view p) {
  g_checked = p;
  return fftmul::product_matches(a, b, p);
}

// The square of "500000" x 8000 (16384 doubles, coefficients near 2 * 10^15)
// with 6-digit limbs rounds some coefficients wrong: the round-off reaches
// 1/2. With 6 digits only it ends unverified; allowed smaller digits, it is
// computed again and gives the right product.
TEST(Product, WrongRoundingIsRefusedAndRecovered) {
  const std::string a = halves(8000);
  const ProductResult forced =
      multiply({false, a}, {false, a}, {.limb_digits = 6, .min_limb_digits = 6});
  EXPECT_EQ(forced.status, ProductStatus::unverified);
  EXPECT_TRUE(forced.digits.empty());
  EXPECT_EQ(forced.attempts, 1);
  EXPECT_EQ(forced.transform_doubles, 16384u);
  EXPECT_GT(forced.max_rounding_distance, 0.25);

  const ProductResult free = multiply({false, a}, {false, a}, {.limb_digits = 6});
  ASSERT_EQ(free.status, ProductStatus::ok) << free.message;
  EXPECT_TRUE(free.digits == oracle::product(false, a, false, a));
  EXPECT_GT(free.attempts, 1);
  EXPECT_LT(free.limb_digits, 6);
  EXPECT_LE(free.max_rounding_distance, 0.25);
}

// The rounding-distance check on its own, with every product accepted after
// it: the square above is refused, and so are squares whose round-off lies
// between the limit of 1/4 and 1/2. Those still round right, but their worst
// errors are within a factor of 2 of rounding wrong unseen, so a digit size
// that comes this close is not trusted. (The round-off of the longer lengths
// depends on the platform's cosine and sine; each case is checked where its
// first attempt lands between the two, and at least one must.)
TEST(Product, RoundOffPastTheLimitIsRefused) {
  const MultiplyOptions only_rounding = {
      .limb_digits = 6, .min_limb_digits = 6, .check = accept_any};
  const std::string wrong = halves(8000);
  const ProductResult r = multiply({false, wrong}, {false, wrong}, only_rounding);
  EXPECT_EQ(r.status, ProductStatus::unverified);
  EXPECT_TRUE(r.digits.empty());

  int between = 0;
  for (const std::size_t repeats : {3400u, 3600u, 3720u, 3760u}) {
    const std::string a = halves(repeats);
    const ProductResult close = multiply({false, a}, {false, a}, only_rounding);
    if (close.max_rounding_distance <= 0.25 || close.max_rounding_distance >= 0.5) {
      continue;
    }
    ++between;
    EXPECT_EQ(close.status, ProductStatus::unverified)
        << repeats << " repeats, round-off " << close.max_rounding_distance;
    // With smaller digits allowed, the product is the one of a digit size
    // whose round-off stays within the limit.
    const ProductResult retried =
        multiply({false, a}, {false, a}, {.limb_digits = 6, .check = accept_any});
    ASSERT_EQ(retried.status, ProductStatus::ok);
    EXPECT_GT(retried.attempts, 1);
    EXPECT_LE(retried.max_rounding_distance, 0.25);
    EXPECT_TRUE(retried.digits == oracle::product(false, a, false, a));
  }
  EXPECT_GT(between, 0) << "no square landed between 1/4 and 1/2";
}

// The residue check on its own: handed a wrong product, it refuses every
// attempt at every digit size, so nothing is returned.
TEST(Product, ProductThatFailsTheResidueCheckIsRefused) {
  std::mt19937_64 rng(53);
  const std::string a = oracle::random_digits(3000, rng);
  const std::string b = oracle::random_digits(2500, rng); // beyond the linear pass
  for (const MultiplyOptions &options :
       {MultiplyOptions{.check = check_with_last_digit_changed},
        MultiplyOptions{
            .limb_digits = 6, .min_limb_digits = 6, .check = check_with_last_digit_changed}}) {
    const ProductResult r = multiply({false, a}, {true, b}, options);
    EXPECT_EQ(r.status, ProductStatus::unverified);
    EXPECT_TRUE(r.digits.empty());
    // Every size from the table's choice down to 1, or the one forced.
    EXPECT_EQ(r.attempts,
              options.limb_digits == 0 ? fftmul::limb_digits_for(a.size(), b.size()) : 1);
    EXPECT_LE(r.max_rounding_distance, 0.25); // the round-off checks passed
  }
  // What the check passed is what is returned.
  const ProductResult r = multiply({false, a}, {true, b}, {.check = record_and_check});
  ASSERT_EQ(r.status, ProductStatus::ok);
  EXPECT_TRUE(r.digits == g_checked);
  EXPECT_TRUE(cat({"-", r.digits}) == oracle::product(false, a, true, b));
}

// How a product was found: one attempt at the size and length the table
// chooses, with the round-off measured; none for a zero operand.
// Products that fill at most 13/16 of their transform are computed in
// pieces where the digit size allows (driver/core/whole.cpp): two factors at
// 5 digits and 2^15 doubles, three at 5 digits and 2^13, three at 4 digits
// and 2^19, and not three at 5 digits and 2^14, which the whole length
// takes. Random operands, nines and a power of ten, products and squares,
// against GMP, each in one attempt.
TEST(Product, ByFactorsAgainstGmp) {
  struct Case {
    std::size_t digits; // both operands
    int k;
    std::size_t doubles;
    bool factors;
  };
  const Case cases[] = {
      {61440, 5, std::size_t{1} << 15, true},  // 12288 limbs: two factors
      {16640, 5, std::size_t{1} << 13, true},  // 3328 limbs: three factors
      {33280, 5, std::size_t{1} << 14, false}, // three factors beyond their length
      {851968, 4, std::size_t{1} << 19, true}, // 212992 limbs: three factors
  };
  std::mt19937_64 rng(53);
  for (const Case &c : cases) {
    ASSERT_EQ(fftmul::whole_by_factors(c.digits, c.digits, c.k, c.doubles), c.factors) << c.digits;
    const std::string a = oracle::random_digits(c.digits, rng);
    const std::string b = oracle::random_digits(c.digits, rng);
    const std::string nines(c.digits, '9');
    const std::string power = cat({"1", std::string(c.digits - 1, '0')});
    for (const auto &[x, y] : {std::pair{&a, &b}, std::pair{&a, &a}, std::pair{&nines, &nines},
                               std::pair{&nines, &power}}) {
      const ProductResult r = expect_gmp_product(false, *x, true, *y);
      EXPECT_EQ(r.attempts, 1) << c.digits;
      EXPECT_EQ(r.limb_digits, c.k) << c.digits;
      EXPECT_EQ(r.transform_doubles, c.doubles) << c.digits;
      EXPECT_LE(r.max_rounding_distance, 1.0 / 16) << c.digits;
    }
  }
}

TEST(Product, RecordsTheAttempt) {
  std::mt19937_64 rng(47);
  const std::string a = oracle::random_digits(3000, rng);
  const std::string b = oracle::random_digits(2500, rng); // beyond the linear pass
  const ProductResult r = multiply({false, a}, {true, b});
  ASSERT_EQ(r.status, ProductStatus::ok);
  EXPECT_EQ(r.attempts, 1);
  EXPECT_EQ(r.limb_digits, 5);
  EXPECT_EQ(r.transform_doubles, 2048u); // 600 + 500 - 1 coefficients
  // Products of 5-digit limbs at this length never round exactly.
  EXPECT_GT(r.max_rounding_distance, 0.0);
  EXPECT_LE(r.max_rounding_distance, 0.25);
  const ProductResult zero = multiply({false, "000"}, {false, a});
  EXPECT_EQ(zero.attempts, 0);
  EXPECT_EQ(zero.limb_digits, 0);
  EXPECT_EQ(zero.transform_doubles, 0u);
}

TEST(Limits, DecidedFromLengths) {
  using fftmul::product_within_limits;
  const std::size_t max = fftmul::max_operand_digits();
  const std::size_t shorter = fftmul::kMaxShorterDigits;
  ASSERT_GE(max, std::size_t{1} << 50);
  ASSERT_GT(shorter, std::size_t{400000000000});
  EXPECT_TRUE(product_within_limits(max, 1));
  EXPECT_TRUE(product_within_limits(1, max));
  EXPECT_FALSE(product_within_limits(max + 1, 1));
  EXPECT_TRUE(product_within_limits(max, shorter));
  EXPECT_TRUE(product_within_limits(shorter, shorter));
  EXPECT_FALSE(product_within_limits(shorter + 1, shorter + 1));
  EXPECT_FALSE(product_within_limits(SIZE_MAX, SIZE_MAX));
  EXPECT_FALSE(product_within_limits(SIZE_MAX, 1));
  EXPECT_TRUE(product_within_limits(0, SIZE_MAX)); // a zero operand
  EXPECT_TRUE(product_within_limits(1, 1));
  // Beyond the whole product's longest transform, within the blocks'.
  const std::size_t past_whole = std::size_t{1} << 31;
  EXPECT_EQ(fftmul::limb_digits_for(past_whole, past_whole), 0);
  EXPECT_TRUE(product_within_limits(past_whole, past_whole));
}

// Operand digits in a lazily mapped region: the pages beyond the first are
// never touched, so the refusal is shown to come before any work or
// allocation of the size of the operands.
class HugeOperand : public ::testing::Test {
protected:
  void SetUp() override {
    size_ = fftmul::kMaxShorterDigits + 2;
    void *p = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      GTEST_SKIP() << "no address space for a lazily mapped operand";
    }
    base_ = static_cast<char *>(p);
    base_[0] = '1';
  }
  void TearDown() override {
    if (base_ != nullptr) {
      munmap(base_, size_);
    }
  }
  std::string_view digits(std::size_t n) const {
    return {base_, n};
  }
  char *base_ = nullptr;
  std::size_t size_ = 0;
};

TEST_F(HugeOperand, RefusedAsTooLargeBeforeAllocating) {
  for (const auto &[a, b] :
       {std::pair{digits(size_ - 1), digits(size_ - 1)},
        std::pair{digits(size_ - 1), digits(size_)}, std::pair{digits(size_), digits(size_ - 1)}}) {
    const ProductResult r = multiply({false, a}, {true, b});
    EXPECT_EQ(r.status, ProductStatus::too_large);
    EXPECT_TRUE(r.digits.empty());
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(r.message.find('\n'), std::string::npos);
  }
}

// A forced digit size whose transform would exceed the engine's longest one
// is not attempted; with no smaller size to fall back to it ends unverified,
// again before any allocation.
TEST_F(HugeOperand, ForcedDigitsBeyondTheLongestTransformEndUnverified) {
  const std::string_view a = digits(fftmul::kMaxTransformDoubles + 10);
  ASSERT_NE(fftmul::limb_digits_for(a.size(), 1), 0);
  const ProductResult r = multiply({false, a}, {false, "7"}, {.limb_digits = 1});
  EXPECT_EQ(r.status, ProductStatus::unverified);
  EXPECT_TRUE(r.digits.empty());
  EXPECT_NE(r.message.find("longer transform"), std::string::npos) << r.message;
}

#if defined(__SANITIZE_ADDRESS__)
#define FFTMUL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FFTMUL_TEST_ASAN 1
#endif
#endif

// Under an address-space limit the transform arrays cannot be had: the core
// reports out_of_memory instead of failing. (The address sanitizer reserves
// address space of its own and does not throw std::bad_alloc, so the test
// runs only without it.)
TEST(Product, OutOfMemoryIsReported) {
#ifdef FFTMUL_TEST_ASAN
  GTEST_SKIP() << "needs std::bad_alloc from operator new";
#else
  const std::string a = cat({"1", std::string(20000000, '0')}); // 2^24 doubles and more per array
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = 0; // set below, from the current use
  // The current mappings plus 64 MiB: the operand fits, the arrays do not.
  FILE *f = std::fopen("/proc/self/statm", "r");
  ASSERT_NE(f, nullptr);
  unsigned long pages = 0;
  ASSERT_EQ(std::fscanf(f, "%lu", &pages), 1);
  std::fclose(f);
  tight.rlim_cur = pages * 4096ul + (64ul << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const ProductResult r = multiply({false, a}, {false, a});
  ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
  EXPECT_EQ(r.status, ProductStatus::out_of_memory);
  EXPECT_TRUE(r.digits.empty());
  EXPECT_FALSE(r.message.empty());
#endif
}

} // namespace
