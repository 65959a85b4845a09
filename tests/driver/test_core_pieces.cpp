// The pieces of the multiplication core: the spectral product, the limb
// layer (limbs, the carry step, rounding and the conversions to decimal), the
// real-data transform layout, and the checks.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/core/attempts.h"
#include "driver/core/convolution.h"
#include "driver/core/limbs.h"
#include "driver/core/product.h"
#include "driver/core/verify.h"
#include "driver/core/whole.h"
#include "fft/fft.h"
#include "tests/support/gmp_oracle.h"

namespace {

using fftmul::multiply_spectra;

TEST(MultiplySpectra, MultipliesEachPointFromItsOldValues) {
  double a[] = {1, 2, 3, -4, 0.5, 0};
  const double b[] = {5, 6, -7, 8, 0, -2};
  multiply_spectra(6, b, a);
  // (1+2i)(5+6i) = -7+16i; (3-4i)(-7+8i) = 11+52i; 0.5 * -2i = -i
  const double want[] = {-7, 16, 11, 52, 0, -1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(a[i], want[i]) << i;
  }
}

TEST(MultiplySpectra, SquaresInPlaceWhenBothArgumentsAreTheSameArray) {
  double a[] = {3, 4, -1, 1};
  multiply_spectra(4, a, a);
  EXPECT_EQ(a[0], -7);
  EXPECT_EQ(a[1], 24);
  EXPECT_EQ(a[2], 0);
  EXPECT_EQ(a[3], -2);
}

TEST(MultiplySpectra, NonPositiveLengthTouchesNothing) {
  for (int n : {0, -2, -8, std::numeric_limits<int>::min()}) {
    double a[] = {1, 2};
    const double b[] = {3, 4};
    multiply_spectra(n, b, a);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
  }
}

TEST(Limbs, StripLeadingZeros) {
  const std::pair<const char *, const char *> cases[] = {
      {"000", ""}, {"0", ""}, {"0012", "12"}, {"100", "100"}, {"7", "7"}};
  for (const auto &[digits, stripped] : cases) {
    EXPECT_EQ(fftmul::strip_leading_zeros(std::string_view(digits)), stripped) << digits;
    // In place, zero keeps one digit.
    std::string s = digits;
    fftmul::strip_leading_zeros(s);
    EXPECT_EQ(s, *stripped == '\0' ? "0" : stripped) << digits;
  }
}

// Limb i of K digits, lowest first, the top one shorter; eight digits are
// read a word at a time.
TEST(Limbs, LimbValuesLowestFirst) {
  const std::string_view d = "1234567890";
  EXPECT_EQ(fftmul::limb_value<4>(d, 0), 7890);
  EXPECT_EQ(fftmul::limb_value<4>(d, 1), 3456);
  EXPECT_EQ(fftmul::limb_value<4>(d, 2), 12);
  EXPECT_EQ(fftmul::limb_value<8>(d, 0), 34567890);
  EXPECT_EQ(fftmul::limb_value<8>(d, 1), 12);
  EXPECT_EQ(fftmul::limb_value<8>("00000007", 0), 7);
  EXPECT_EQ(fftmul::limb_value<1>(d, 9), 1);
}

// The carry step floors every sum, negative ones and those near 2^62
// included: s = carry B + limb with the limb in [0, B), written as K digits
// with its leading zeros.
template <int K> void expect_carry_steps() {
  const std::int64_t base = fftmul::power_of_ten(K);
  const std::int64_t big = (std::int64_t{1} << 62) - 1;
  for (const std::int64_t s : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, base - 1, base,
                               -base, -base - 1, 3 * base + 2, big, -big}) {
    char text[K + 2] = {};
    text[0] = 'x';
    text[K + 1] = 'y';
    const std::int64_t carry = fftmul::carry_limb<K>(s, text + 1 + K);
    const std::int64_t limb = std::stoll(std::string(text + 1, K));
    EXPECT_EQ(carry * base + limb, s) << K << " digits, s = " << s;
    EXPECT_GE(limb, 0) << s;
    EXPECT_LT(limb, base) << s;
    EXPECT_EQ(text[0], 'x') << "wrote before the limb";
    EXPECT_EQ(text[K + 1], 'y') << "wrote after the limb";
  }
}

TEST(Carry, CarryStepFloorsEverySum) {
  expect_carry_steps<1>();
  expect_carry_steps<4>();
  expect_carry_steps<8>();
  expect_carry_steps<9>();
  char two[2];
  EXPECT_EQ(fftmul::carry_limb<2>(-1, two + 2), -1);
  EXPECT_EQ(std::string(two, 2), "99"); // -1 = -1 * 100 + 99
  EXPECT_EQ(fftmul::carry_limb<2>(1203, two + 2), 12);
  EXPECT_EQ(std::string(two, 2), "03");
}

TEST(Limbs, SplitsIntoBalancedLimbsLowestFirst) {
  struct Case {
    const char *digits;
    int k;
    std::vector<double> limbs;
  };
  const Case cases[] = {
      {"123456789", 4, {-3211, 2346, 1}}, // 6789 gives 10^4 up
      {"9999", 1, {-1, 0, 0, 10}},        // the top limb takes the carry unbalanced
      {"5", 1, {5}},                      // a lone top limb is never balanced
      {"50000", 4, {0, 5}},               //
      {"4999", 4, {4999}},                //
      {"15000", 4, {-5000, 2}},           // B/2 itself moves up
      {"14999", 4, {4999, 1}},            //
      {"999999999999999999", 9, {-1, 1000000000}},
  };
  for (const Case &c : cases) {
    std::vector<double> out(c.limbs.size() + 1, 77.0);
    ASSERT_EQ(fftmul::limb_count(std::string_view(c.digits).size(), c.k), c.limbs.size())
        << c.digits;
    fftmul::split_into_limbs(c.digits, c.k, out.data());
    for (std::size_t i = 0; i < c.limbs.size(); ++i) {
      EXPECT_EQ(out[i], c.limbs[i]) << c.digits << " limb " << i;
    }
    EXPECT_EQ(out.back(), 77.0) << "wrote past the limbs of " << c.digits;
  }
}

// Balanced limbs one at a time from the lowest, for comparison.
std::vector<double> limbs_one_by_one(const std::string &digits, int k) {
  const std::int64_t base = fftmul::power_of_ten(k);
  const std::size_t count = fftmul::limb_count(digits.size(), k);
  std::vector<double> limbs(count);
  std::int64_t carry = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t end = digits.size() - i * static_cast<std::size_t>(k);
    const std::size_t begin =
        end >= static_cast<std::size_t>(k) ? end - static_cast<std::size_t>(k) : 0;
    const std::int64_t v = std::stoll(digits.substr(begin, end - begin)) + carry;
    const bool up = i + 1 < count && v >= base / 2;
    limbs[i] = static_cast<double>(up ? v - base : v);
    carry = up ? 1 : 0;
  }
  return limbs;
}

// Carries that run through long stretches of limbs at B/2 - 1, started by a
// limb at B/2 or above below them or stopped short, wherever the ranges of
// the split begin (its chains and its threads): the limbs are those of one
// pass from the lowest, in both layouts.
TEST(Limbs, CarriesThroughRunsOfHalfLessOneAcrossEveryRange) {
  std::mt19937_64 rng(13);
  for (int k = 1; k <= fftmul::kMaxLimbDigits; ++k) {
    const std::string half_less_one = std::to_string(fftmul::power_of_ten(k) / 2 - 1);
    const std::string below = std::string(static_cast<std::size_t>(k) - half_less_one.size(), '0') +
                              half_less_one; // B/2 - 1 in k digits
    for (const std::size_t count : {2u, 3u, 5u, 8u, 13u, 64u, 1001u, 20011u}) {
      for (int shape = 0; shape < 3; ++shape) {
        // The top limb random, then B/2 - 1 throughout, with random limbs
        // here and there (shape 1) or none (shapes 0 and 2), over a lowest
        // limb that carries (shapes 0 and 1) or not (2).
        std::string digits = oracle::random_digits(static_cast<std::size_t>(k), rng);
        for (std::size_t i = 1; i + 1 < count; ++i) {
          digits += shape == 1 && rng() % 97 == 0
                        ? oracle::random_digits(static_cast<std::size_t>(k), rng)
                        : below;
        }
        digits += shape == 2 ? std::string(static_cast<std::size_t>(k), '1')
                             : std::string(static_cast<std::size_t>(k), '9');
        if (digits[0] == '0') {
          digits[0] = '1';
        }
        const std::vector<double> want = limbs_one_by_one(digits, k);
        for (const unsigned threads : {1u, 3u}) {
          std::vector<double> limbs(count);
          fftmul::split_into_limbs(digits, k, limbs.data(), threads);
          EXPECT_TRUE(limbs == want) << "k=" << k << ", " << count << " limbs, shape " << shape
                                     << ", " << threads << " threads";
          const std::size_t half = (count + 1) / 2;
          std::vector<double> paired(2 * half, 0.0);
          fftmul::split_into_paired_halves(digits, k, half, paired.data(), threads);
          for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(paired[i < half ? 2 * i : 2 * (i - half) + 1], want[i])
                << "k=" << k << ", " << count << " limbs, paired limb " << i;
          }
        }
      }
    }
  }
}

// The limbs of random operands add up to the operand, for every digit size,
// and stay within their ranges.
TEST(Limbs, RandomOperandsAddUp) {
  std::mt19937_64 rng(7);
  for (int k = 1; k <= fftmul::kMaxLimbDigits; ++k) {
    for (std::size_t len : {1u, 2u, 8u, 9u, 10u, 55u, 300u}) {
      const std::string digits = oracle::random_digits(len, rng);
      const std::size_t count = fftmul::limb_count(len, k);
      std::vector<double> limbs(count);
      fftmul::split_into_limbs(digits, k, limbs.data());
      const double base = static_cast<double>(fftmul::power_of_ten(k));
      mpz_t sum, b, term;
      mpz_init(sum);
      mpz_init_set_d(b, 1);
      mpz_init(term);
      for (std::size_t i = 0; i < count; ++i) {
        if (i + 1 < count) {
          EXPECT_GE(limbs[i], -base / 2);
          EXPECT_LT(limbs[i], base / 2);
        } else {
          EXPECT_GE(limbs[i], 0);
          EXPECT_LE(limbs[i], base);
        }
        mpz_set_d(term, limbs[i]);
        mpz_addmul(sum, term, b);
        mpz_mul_ui(b, b, static_cast<unsigned long>(base));
      }
      char *s = mpz_get_str(nullptr, 10, sum);
      EXPECT_EQ(digits, s) << "k=" << k;
      free(s);
      mpz_clear(sum);
      mpz_clear(b);
      mpz_clear(term);
    }
  }
}

TEST(Carry, CarriesNegativeAndPositiveCoefficients) {
  struct Case {
    std::vector<double> coefficients;
    int k;
    const char *digits;
  };
  const Case cases[] = {
      {{-3, 12, -1, 1}, 1, "1017"},   // -3 + 120 - 100 + 1000
      {{-3, 12, -1, 1}, 2, "991197"}, // -3 + 1200 - 10^4 + 10^6
      {{-1, 0, 1}, 4, "99999999"},    // borrows all the way up
      {{-9999, -9999, 1}, 4, "1"},
      {{99999999999, 0, 0}, 4, "99999999999"},
      {{0, 0, 0}, 3, "0"},
      {{-10, 1}, 1, "0"},       // a zero product from non-zero coefficients
      {{25, 0, 0, 0}, 1, "25"}, // the carry leaves the coefficients
      {{9007199254740991, 9007199254740991}, 9, "9007199263748190254740991"},
      {{-9007199254740991, 9007199254740991}, 9, "9007199245733791745259009"},
  };
  for (const Case &c : cases) {
    std::string out = "junk";
    ASSERT_TRUE(fftmul::carry_to_decimal(c.coefficients.data(), c.coefficients.size(), c.k, out))
        << c.digits;
    EXPECT_EQ(out, c.digits);
  }
}

TEST(Carry, RefusesANegativeTotal) {
  const double coefficients[] = {5, -1};
  std::string out;
  EXPECT_FALSE(fftmul::carry_to_decimal(coefficients, 2, 1, out));
  const double below[] = {-1};
  EXPECT_FALSE(fftmul::carry_to_decimal(below, 1, 4, out));
}

// The value of integer coefficients of base 10^k (lowest first) in decimal,
// by GMP.
std::string gmp_value(const std::vector<std::int64_t> &coefficients, int k) {
  mpz_t total;
  mpz_t term;
  mpz_init(total);
  mpz_init(term);
  for (std::size_t i = coefficients.size(); i-- > 0;) {
    mpz_ui_pow_ui(term, 10, static_cast<unsigned long>(k));
    mpz_mul(total, total, term);
    const std::int64_t c = coefficients[i];
    if (c >= 0) {
      mpz_add_ui(total, total, static_cast<unsigned long>(c));
    } else {
      mpz_sub_ui(total, total, static_cast<unsigned long>(-c));
    }
  }
  char *text = mpz_get_str(nullptr, 10, total);
  std::string digits(text);
  void (*release)(void *, std::size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(text, digits.size() + 1);
  mpz_clear(term);
  mpz_clear(total);
  return digits;
}

// Conversions of values that are rounded a block at a time, over several
// blocks with a short tail, for the digit sizes with a table of their own
// and others: the digits are GMP's value of the rounded coefficients and the
// report holds the largest distance and magnitude. A value that the blocks
// decline (2^51 and beyond, NaN) is rounded value by value, and reported.
TEST(Conversion, BlocksOfValuesAgreeWithTheValuesOneByOne) {
  std::mt19937_64 rng(5);
  const std::size_t count = 4 * 4096 + 1003;
  for (const int k : {3, 4, 5}) {
    const std::int64_t spread = 4 * fftmul::power_of_ten(k) * fftmul::power_of_ten(k);
    std::vector<std::int64_t> exact(count);
    std::vector<double> values(count);
    double distance = 0;
    double magnitude = 0;
    for (std::size_t i = 0; i < count; ++i) {
      exact[i] = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(2 * spread)) - spread;
      const double noise = static_cast<double>(rng() % 1000) / 4000.0 - 0.125;
      values[i] = static_cast<double>(exact[i]) + noise;
      distance = std::max(distance, std::fabs(values[i] - static_cast<double>(exact[i])));
      magnitude = std::max(magnitude, std::fabs(static_cast<double>(exact[i])));
    }
    exact.back() = spread;
    values.back() = static_cast<double>(spread);
    magnitude = std::max(magnitude, static_cast<double>(spread));
    for (const unsigned threads : {1u, 3u}) {
      std::string out;
      const fftmul::DecimalConversion c =
          fftmul::coefficients_to_decimal(count, count, 1.0, k, values.data(), out, threads);
      ASSERT_TRUE(c.carried) << k;
      EXPECT_EQ(out, gmp_value(exact, k)) << k << ", " << threads << " threads";
      EXPECT_EQ(c.report.max_distance, distance) << k;
      EXPECT_EQ(c.report.max_magnitude, magnitude) << k;
    }
    // A product of 2M - 5 of the integers (M = 2^13) from its cyclic values
    // c_j = p_j + p_(j+M) (times M) and its negacyclic ones d_j = p_j -
    // p_(j+M): four chains over two blocks and more each.
    const std::size_t m = 8192;
    std::vector<std::int64_t> p(exact.begin(), exact.begin() + (2 * m - 5));
    p.back() = spread;
    std::vector<double> x(m, 0.0);
    std::vector<double> y(m, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
      const std::int64_t high = j + m < p.size() ? p[j + m] : 0;
      x[j] = static_cast<double>(p[j] + high) * static_cast<double>(m);
      y[j < m / 2 ? 2 * j : 2 * (j - m / 2) + 1] = static_cast<double>(p[j] - high);
    }
    for (const unsigned threads : {1u, 3u}) {
      std::string out;
      const fftmul::DecimalConversion h = fftmul::halves_to_decimal(
          m, p.size(), 1.0 / static_cast<double>(m), k, x.data(), y.data(), out, threads);
      ASSERT_TRUE(h.carried) << k;
      EXPECT_EQ(out, gmp_value(p, k)) << k << ", " << threads << " threads";
      EXPECT_EQ(h.report.max_distance, 0.0) << k;
    }
  }
  // Declined by the blocks: reported as the values one by one report them.
  for (const double odd : {std::numeric_limits<double>::quiet_NaN(), 0x1p51 + 0.5, -0x1p52}) {
    std::vector<double> values(count, 1.0);
    values[5000] = odd;
    std::string out;
    const fftmul::DecimalConversion c =
        fftmul::coefficients_to_decimal(count, count, 1.0, 3, values.data(), out);
    if (std::isnan(odd)) {
      EXPECT_TRUE(std::isnan(c.report.max_distance));
    } else {
      EXPECT_EQ(c.report.max_distance, std::fabs(odd) == 0x1p52 ? 0.0 : 0.5);
      EXPECT_EQ(c.report.max_magnitude, std::nearbyint(std::fabs(odd)));
    }
  }
}

// A product of 2M coefficients p from its cyclic values c_j = p_j + p_(j+M)
// and its negacyclic ones d_j = p_j - p_(j+M), M = 4: carried when every c_j
// and d_j agree in parity, and refused, whatever the round-off, when one
// pair does not (its half sum is no integer, so no product has them).
TEST(Halves, ParityOfTheCyclicAndNegacyclicValues) {
  // p = 3, 1, 4, 1, 5, 9, 2, 6 (lowest first): c = 8, 10, 6, 7 and
  // d = -2, -8, 2, -5, laid out as d_0, d_2, d_1, d_3.
  const std::vector<double> c = {8, 10, 6, 7};
  const std::vector<double> d = {-2, 2, -8, -5};
  std::string out;
  const fftmul::DecimalConversion right =
      fftmul::halves_to_decimal(4, 8, 1.0, 1, c.data(), d.data(), out);
  ASSERT_TRUE(right.carried);
  EXPECT_EQ(out, "62951413");
  EXPECT_EQ(right.report.max_distance, 0.0);
  // One value of each pair that enters a half sum, moved by one.
  for (const bool cyclic : {true, false}) {
    for (std::size_t i = 0; i < 4; ++i) {
      std::vector<double> x = c;
      std::vector<double> y = d;
      (cyclic ? x : y)[i] += 1;
      const fftmul::DecimalConversion odd =
          fftmul::halves_to_decimal(4, 8, 1.0, 1, x.data(), y.data(), out);
      EXPECT_FALSE(odd.carried) << (cyclic ? "cyclic " : "negacyclic ") << i;
      EXPECT_EQ(odd.report.max_distance, 0.0);
    }
  }
}

// The convolution by factors gives the coefficients of the convolution of
// the whole length, rounded, with two factors and with three, as a product and
// as a square, on any number of threads; a coefficient spoilt in one piece
// shows in the report.
TEST(Pieces, ConvolutionByFactorsAgreesWithTheWholeLength) {
  std::mt19937_64 rng(59);
  const std::size_t n = std::size_t{1} << 14;
  const std::size_t l = n / 2;
  for (const std::size_t limbs : {(l + l / 2 + 1) / 2, (l + l / 2 + l / 8 + 1) / 2, l / 2 + 1}) {
    for (const bool square : {false, true}) {
      std::vector<double> a(limbs);
      std::vector<double> b(limbs);
      for (std::size_t i = 0; i < limbs; ++i) {
        a[i] = static_cast<double>(rng() % 1000) - 500;
        b[i] = static_cast<double>(rng() % 1000) - 500;
      }
      std::vector<double> want(n, 0.0);
      std::vector<double> other(n, 0.0);
      std::copy(a.begin(), a.end(), want.begin());
      std::copy(b.begin(), b.end(), other.begin());
      fftmul::convolve(n, want.data(), square ? nullptr : other.data());
      const std::size_t coefficients = 2 * limbs - 1;
      ASSERT_LE(fftmul::round_coefficients(n, coefficients, want.data()).max_distance, 0.01);
      ASSERT_TRUE(fftmul::factors_fit(n, limbs, limbs, 3)) << limbs;
      for (const unsigned threads : {1u, 4u}) {
        std::vector<double> x(fftmul::factors_doubles(n, coefficients), 0.0);
        std::vector<double> y(l, 0.0);
        std::copy(a.begin(), a.end(), x.begin());
        std::copy(b.begin(), b.end(), y.begin());
        fftmul::RoundingReport report;
        ASSERT_TRUE(fftmul::convolve_by_factors(n, limbs, limbs, x.data(),
                                                square ? nullptr : y.data(), threads, report));
        EXPECT_LE(report.max_distance, 0.01) << limbs;
        EXPECT_FALSE(report.spill);
        EXPECT_TRUE(std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(coefficients),
                               want.begin()))
            << limbs << " limbs, " << (square ? "square" : "product") << ", " << threads;
      }
    }
  }
  // A NaN limb spoils every piece, and shows as a NaN distance.
  const std::size_t limbs = (l + l / 2 + l / 8 + 1) / 2;
  std::vector<double> x(fftmul::factors_doubles(n, 2 * limbs - 1), 0.0);
  std::vector<double> y(l, 0.0);
  std::fill(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(limbs), 1.0);
  std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(limbs), 1.0);
  y[7] = std::numeric_limits<double>::quiet_NaN();
  fftmul::RoundingReport report;
  ASSERT_TRUE(fftmul::convolve_by_factors(n, limbs, limbs, x.data(), y.data(), 1, report));
  EXPECT_FALSE(fftmul::round_off_passes(report));
}

// The round-off checks that every convolution's coefficients must pass.
TEST(Judging, RoundOffPassesOnlyWithinEveryLimit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double limit = fftmul::kMaxRoundingDistance;
  struct Case {
    fftmul::RoundingReport report;
    bool passes;
  };
  const Case cases[] = {
      {{0.0, 0.0, false}, true},
      {{limit, fftmul::kMaxExactMagnitude - 1, false}, true},
      {{std::nextafter(limit, 1.0), 0.0, false}, false},
      {{nan, 0.0, false}, false},
      {{0.0, fftmul::kMaxExactMagnitude, false}, false},
      {{0.0, std::numeric_limits<double>::infinity(), false}, false},
      {{0.0, 0.0, true}, false}, // a value beyond the coefficients rounded to non-zero
      {{0.01, 1e15, true}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(fftmul::round_off_passes(c.report), c.passes)
        << c.report.max_distance << ", " << c.report.max_magnitude << ", " << c.report.spill;
  }
}

TEST(Verify, ResiduesMatchGmp) {
  std::mt19937_64 rng(11);
  for (std::size_t len : {1u, 17u, 18u, 19u, 36u, 37u, 1000u}) {
    const std::string digits = oracle::random_digits(len, rng);
    const fftmul::Residues r = fftmul::residues(digits);
    mpz_t v, p, m;
    mpz_init_set_str(v, digits.c_str(), 10);
    mpz_init(p);
    mpz_init(m);
    for (int i = 0; i < fftmul::kCheckPrimes; ++i) {
      mpz_set_ui(p, fftmul::check_prime(i));
      mpz_mod(m, v, p);
      EXPECT_EQ(mpz_get_ui(m), r[static_cast<std::size_t>(i)]) << len << " digits, prime " << i;
    }
    mpz_clear(v);
    mpz_clear(p);
    mpz_clear(m);
  }
  EXPECT_EQ(fftmul::residues("0"), fftmul::Residues{});
  EXPECT_EQ(fftmul::residues(std::string(40, '9')),
            fftmul::residues(std::string(1, '0').append(40, '9')));
}

TEST(Verify, CatchesEveryOneDigitChange) {
  std::mt19937_64 rng(13);
  const std::string a = oracle::random_digits(60, rng);
  const std::string b = oracle::random_digits(45, rng);
  const std::string p = oracle::product(false, a, false, b);
  EXPECT_TRUE(fftmul::product_matches(a, b, p));
  for (std::size_t i = 0; i < p.size(); ++i) {
    std::string q = p;
    q[i] = q[i] == '9' ? '8' : static_cast<char>(q[i] + 1);
    EXPECT_FALSE(fftmul::product_matches(a, b, q)) << "digit " << i;
  }
  EXPECT_FALSE(fftmul::product_matches(a, b, std::string(p).append("0")));
  EXPECT_FALSE(fftmul::product_matches(a, b, p.substr(1)));
}

TEST(Convolution, TransformLength) {
  EXPECT_EQ(fftmul::transform_length(1), 4u);
  EXPECT_EQ(fftmul::transform_length(4), 4u);
  EXPECT_EQ(fftmul::transform_length(5), 8u);
  EXPECT_EQ(fftmul::transform_length(1024), 1024u);
  EXPECT_EQ(fftmul::transform_length(1025), 2048u);
  EXPECT_EQ(fftmul::transform_length(fftmul::kMaxTransformDoubles), fftmul::kMaxTransformDoubles);
}

std::vector<double> random_values(std::size_t n, std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> v(n);
  for (double &x : v) {
    x = d(rng);
  }
  return v;
}

// Retangling undoes untangling up to the documented factor of 2, whatever
// the values: the layout's own algebra, at every length up to the
// anchors of the twiddle factors and beyond.
TEST(Convolution, RetangleInvertsUntangle) {
  std::mt19937_64 rng(17);
  for (std::size_t n = 4; n <= 8192; n *= 2) {
    const std::vector<double> x = random_values(n, rng);
    std::vector<double> y = x;
    fftmul::untangle_real_spectrum(n, y.data());
    fftmul::retangle_real_spectrum(n, y.data());
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_NEAR(y[i], 2 * x[i], 1e-13) << "n=" << n << " i=" << i;
    }
  }
}

// The untangled transform is the spectrum of the real sequence, compared
// with a direct sum in long double.
TEST(Convolution, UntangledTransformIsTheRealSpectrum) {
  std::mt19937_64 rng(19);
  for (std::size_t n = 4; n <= 1024; n *= 2) {
    const std::vector<double> x = random_values(n, rng);
    std::vector<double> a = x;
    fft_complex(static_cast<int>(n), 1, a.data());
    fftmul::untangle_real_spectrum(n, a.data());
    auto spectrum = [&](std::size_t k) {
      std::complex<long double> s = 0;
      for (std::size_t m = 0; m < n; ++m) {
        const long double angle = 2 * std::numbers::pi_v<long double> *
                                  static_cast<long double>((m * k) % n) /
                                  static_cast<long double>(n);
        s += static_cast<long double>(x[m]) * std::polar(1.0L, angle);
      }
      return s;
    };
    const double tol = 1e-13 * static_cast<double>(n);
    EXPECT_NEAR(a[0], static_cast<double>(spectrum(0).real()), tol) << n;
    EXPECT_NEAR(a[1], static_cast<double>(spectrum(n / 2).real()), tol) << n;
    for (std::size_t k = 1; k < n / 2; ++k) {
      const std::complex<long double> s = spectrum(k);
      ASSERT_NEAR(a[2 * k], static_cast<double>(s.real()), tol) << "n=" << n << " k=" << k;
      ASSERT_NEAR(a[2 * k + 1], static_cast<double>(s.imag()), tol) << "n=" << n << " k=" << k;
    }
  }
}

// convolve() gives the linear convolution of integer sequences whose lengths
// fill the transform, and the square of one.
TEST(Convolution, LinearConvolutionOfIntegerSequences) {
  std::mt19937_64 rng(23);
  for (std::size_t n = 4; n <= 4096; n *= 2) {
    for (const bool square : {false, true}) {
      const std::size_t la = n / 2 + (square ? 0 : 1);
      const std::size_t lb = square ? la : n - la + 1;
      std::vector<double> a(n, 0.0);
      std::vector<double> b(n, 0.0);
      for (std::size_t i = 0; i < la; ++i) {
        a[i] = static_cast<double>(static_cast<int>(rng() % 2001) - 1000);
      }
      for (std::size_t i = 0; i < lb; ++i) {
        b[i] = square ? a[i] : static_cast<double>(static_cast<int>(rng() % 2001) - 1000);
      }
      std::vector<double> want(n, 0.0);
      for (std::size_t i = 0; i < la; ++i) {
        for (std::size_t j = 0; j < lb; ++j) {
          want[i + j] += a[i] * b[j];
        }
      }
      fftmul::convolve(n, a.data(), square ? nullptr : b.data());
      const fftmul::RoundingReport r = fftmul::round_coefficients(n, la + lb - 1, a.data());
      EXPECT_LT(r.max_distance, 0.01) << n;
      EXPECT_FALSE(r.spill);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(a[i], want[i]) << "n=" << n << " square=" << square << " i=" << i;
      }
    }
  }
}

TEST(Rounding, ReportsDistanceMagnitudeAndSpill) {
  double a[] = {1.1, -2.4, 2.5e6, -0.2, 0.0, 0.45, -0.3, 0.0};
  const fftmul::RoundingReport r = fftmul::round_coefficients(8, 6, a);
  EXPECT_NEAR(r.max_distance, 0.45, 1e-12);
  EXPECT_EQ(r.max_magnitude, 2.5e6);
  EXPECT_FALSE(r.spill); // -0.3 beyond the coefficients rounds to zero
  const double want[] = {1, -2, 2.5e6, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(a[i], want[i]) << i;
  }
  double b[] = {3, 0, 1, 0};
  EXPECT_TRUE(fftmul::round_coefficients(4, 2, b).spill);
  double c[] = {1, std::numeric_limits<double>::quiet_NaN(), 0, 0};
  EXPECT_FALSE(fftmul::round_coefficients(4, 2, c).max_distance <= 0.25);
  double inf[] = {std::numeric_limits<double>::infinity(), 0};
  EXPECT_FALSE(fftmul::round_coefficients(2, 2, inf).max_distance <= 0.25);
  // Scaled first, exactly: 2.5 and -1.5 are ties, rounded to even.
  double scaled[] = {10, -6, 4, 0};
  const fftmul::RoundingReport s = fftmul::round_coefficients(4, 3, scaled, 0.25);
  EXPECT_EQ(s.max_distance, 0.5);
  EXPECT_EQ(scaled[0], 2);
  EXPECT_EQ(scaled[1], -2);
  EXPECT_EQ(scaled[2], 1);
}

} // namespace
