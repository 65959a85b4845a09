// Products over threads: the whole output, the record of the attempt and the
// round-off bit for bit the same for 1, 2, 3 and 8 threads and the default,
// at and around the lengths where the digit size changes, in both layouts of
// the convolution (one full-length and the cyclic and negacyclic halves),
// against GMP; and the pieces that the threads cut (limbs, carries,
// residues) against their one-thread results. The suite is named Threads so
// that the ThreadSanitizer preset runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/core/limbs.h"
#include "driver/core/parallel.h"
#include "driver/core/product.h"
#include "driver/core/verify.h"
#include "tests/support/gmp_oracle.h"

namespace {

using fftmul::multiply;
using fftmul::MultiplyOptions;
using fftmul::ProductResult;
using fftmul::ProductStatus;

bool same_bits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Multiplies with every thread count and compares each result with the
// one-thread one, whole, and the one-thread digits with GMP's.
void expect_same_for_every_thread_count(const std::string &a, const std::string &b,
                                        MultiplyOptions options, const char *what) {
  SCOPED_TRACE(what);
  options.threads = 1;
  const ProductResult one = multiply({false, a}, {true, b}, options);
  ASSERT_EQ(one.status, ProductStatus::ok) << one.message;
  const std::string want = oracle::product(false, a, true, b);
  ASSERT_EQ(one.digits.size() + 1, want.size());
  ASSERT_TRUE(std::string("-").append(one.digits) == want)
      << a.size() << " x " << b.size() << " digits";
  for (const unsigned threads : {2u, 3u, 8u, 0u}) {
    options.threads = threads;
    const ProductResult r = multiply({false, a}, {true, b}, options);
    ASSERT_EQ(r.status, ProductStatus::ok) << threads << " threads: " << r.message;
    EXPECT_TRUE(r.digits.view() == one.digits.view()) << threads << " threads";
    EXPECT_EQ(r.negative, one.negative);
    EXPECT_EQ(r.attempts, one.attempts);
    EXPECT_EQ(r.limb_digits, one.limb_digits);
    EXPECT_EQ(r.transform_doubles, one.transform_doubles);
    EXPECT_TRUE(same_bits(r.max_rounding_distance, one.max_rounding_distance))
        << threads << " threads: " << r.max_rounding_distance << " against "
        << one.max_rounding_distance;
  }
}

// The longest operands of each row of the digit table up to 2^18 doubles
// (equal lengths, and a square), one digit past them (the next row's
// shortest), and nines, whose carries run through every piece.
TEST(Threads, ProductsAreTheSameForEveryThreadCount) {
  std::mt19937_64 rng(61);
  for (const fftmul::LimbRule &rule : fftmul::limb_table()) {
    if (rule.max_doubles > (std::size_t{1} << 18)) {
      continue;
    }
    const std::size_t longest = rule.max_doubles / 2 * static_cast<std::size_t>(rule.digits);
    for (const std::size_t digits : {longest, longest + 1}) {
      const std::string a = oracle::random_digits(digits, rng);
      const std::string b = oracle::random_digits(digits, rng);
      expect_same_for_every_thread_count(a, b, {}, "random");
      expect_same_for_every_thread_count(a, a, {}, "square");
    }
  }
  const std::string nines(150000, '9');
  expect_same_for_every_thread_count(nines, nines, {}, "nines");
  const std::string a = oracle::random_digits(200000, rng);
  const std::string b = oracle::random_digits(3, rng);
  expect_same_for_every_thread_count(a, b, {}, "long times short");
}

// The linear pass cut into ranges of the product's limbs, from 2^18 limbs of
// 8 digits: a carry that runs from the lowest limb through every range
// (333...334 times 3 is 10^D + 2), and random long operands times the
// shortest and the longest short operands.
TEST(Threads, LinearPassCarriesCrossItsRanges) {
  const std::size_t digits = 8 * ((std::size_t{1} << 18) + 3);
  expect_same_for_every_thread_count(std::string(digits - 1, '3') + "4", "3", {}, "carry");
  std::mt19937_64 rng(67);
  const std::string a = oracle::random_digits(digits + 5, rng);
  for (const std::size_t short_digits : {1u, 9u, 2048u}) {
    expect_same_for_every_thread_count(a, oracle::random_digits(short_digits, rng), {}, "random");
  }
}

// The same through the cyclic and negacyclic halves, which long products
// take, lowered here to short lengths; and a product too unbalanced for the
// halves, which takes the full-length layout whatever the threshold.
TEST(Threads, HalvesGiveTheSameProductsForEveryThreadCount) {
  std::mt19937_64 rng(67);
  const MultiplyOptions halves{.halves_from_doubles = 16};
  for (const std::size_t digits : {1u, 7u, 40u, 1000u, 65535u, 65536u, 131072u, 250000u}) {
    const std::string a = oracle::random_digits(digits, rng);
    const std::string b = oracle::random_digits(digits, rng);
    expect_same_for_every_thread_count(a, b, halves, "halves, random");
    expect_same_for_every_thread_count(a, a, halves, "halves, square");
  }
  const std::string nines(100000, '9');
  expect_same_for_every_thread_count(nines, nines, halves, "halves, nines");
  std::string high(60000, '0');
  high[0] = '1';
  expect_same_for_every_thread_count(high, nines, halves, "halves, power of ten");
  const std::string a = oracle::random_digits(100000, rng);
  expect_same_for_every_thread_count(a, "7", halves, "halves, times one digit");
  // The two layouts round differently but give the same product.
  const ProductResult full = multiply({false, a}, {false, nines});
  const ProductResult split = multiply({false, a}, {false, nines}, halves);
  ASSERT_EQ(full.status, ProductStatus::ok);
  ASSERT_EQ(split.status, ProductStatus::ok);
  EXPECT_TRUE(full.digits.view() == split.digits.view());
}

// The same through the pieces, which products that leave their transform
// partly empty take (two pieces at 61440 digits, three at 16640 and 851968).
TEST(Threads, PiecesGiveTheSameProductsForEveryThreadCount) {
  std::mt19937_64 rng(73);
  for (const std::size_t digits : {61440u, 16640u, 851968u}) {
    const std::string a = oracle::random_digits(digits, rng);
    const std::string b = oracle::random_digits(digits, rng);
    expect_same_for_every_thread_count(a, b, {}, "pieces, random");
    expect_same_for_every_thread_count(a, a, {}, "pieces, square");
  }
}

// The verification is the same over threads: a digit size too large still
// fails its checks and recovers with smaller digits.
TEST(Threads, TooLargeDigitsStillFailAndRecover) {
  std::mt19937_64 rng(71);
  const std::string a = oracle::random_digits(100000, rng);
  const std::string b = oracle::random_digits(100000, rng);
  for (const std::size_t halves_from : {std::size_t{0}, std::size_t{16}}) {
    const ProductResult forced = multiply(
        {false, a}, {false, b},
        {.limb_digits = 7, .min_limb_digits = 7, .threads = 4, .halves_from_doubles = halves_from});
    EXPECT_EQ(forced.status, ProductStatus::unverified);
    EXPECT_TRUE(forced.digits.empty());
    const ProductResult retried =
        multiply({false, a}, {false, b},
                 {.limb_digits = 7, .threads = 4, .halves_from_doubles = halves_from});
    ASSERT_EQ(retried.status, ProductStatus::ok);
    EXPECT_GE(retried.attempts, 2);
    EXPECT_TRUE(retried.digits == oracle::product(false, a, false, b));
  }
}

// Limbs split in pieces: runs of limbs at B/2 - 1 pass the carry of the limb
// below them on, across the cuts between the pieces.
TEST(Threads, SplitLimbsAreTheSameOverThreads) {
  std::mt19937_64 rng(73);
  for (int k = 1; k <= fftmul::kMaxLimbDigits; ++k) {
    const std::string half_less_one = std::to_string(fftmul::power_of_ten(k) / 2 - 1);
    std::string runs;
    while (runs.size() < 300000) {
      runs += std::string(rng() % 2 == 0 ? "9" : "1");
      for (std::size_t i = rng() % 20000; i > 0; --i) {
        runs += half_less_one;
      }
    }
    for (const std::string &digits : {runs, oracle::random_digits(300001, rng)}) {
      const std::size_t count = fftmul::limb_count(digits.size(), k);
      std::vector<double> one(count);
      fftmul::split_into_limbs(digits, k, one.data());
      for (const unsigned threads : {2u, 3u, 8u}) {
        std::vector<double> many(count);
        fftmul::split_into_limbs(digits, k, many.data(), threads);
        EXPECT_TRUE(many == one) << k << " digits, " << threads << " threads";
      }
    }
  }
}

// Carries that run through every piece: limbs at B - 1 under a carry, and
// zeros under a borrow, then residues in pieces, against GMP's.
TEST(Threads, CarriesCrossEveryPieceAndResiduesAgree) {
  const int k = 3;
  const std::size_t count = 200000;
  // 999 ... 999 + 1 = 1000 ... 000, and 1000 ... 000 - 1 = 999 ... 999.
  std::vector<double> up(count, 999.0);
  up[0] = 1000.0;
  std::vector<double> down(count, 0.0);
  down[0] = -1.0;
  down[count - 1] = 1.0;
  for (const auto &[coefficients, want] : {std::pair{&up, "1" + std::string(3 * count, '0')},
                                           std::pair{&down, std::string(3 * (count - 1), '9')}}) {
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      std::string out;
      const fftmul::DecimalConversion c =
          fftmul::coefficients_to_decimal(count, count, 1.0, k, coefficients->data(), out, threads);
      EXPECT_TRUE(c.carried);
      EXPECT_TRUE(out == want) << threads << " threads";
      for (const unsigned residue_threads : {1u, 3u, 8u}) {
        EXPECT_EQ(fftmul::residues(out, residue_threads), fftmul::residues(want));
      }
    }
  }
  std::mt19937_64 rng(79);
  for (const std::size_t digits : {1u, 63u, 64u, 65u, 262143u, 262144u, 1000001u}) {
    const std::string d = oracle::random_digits(digits, rng);
    const fftmul::Residues one = fftmul::residues(d);
    mpz_t x;
    mpz_t p;
    mpz_init_set_str(x, d.c_str(), 10);
    mpz_init(p);
    for (int i = 0; i < fftmul::kCheckPrimes; ++i) {
      mpz_set_ui(p, fftmul::check_prime(i));
      mpz_mod(p, x, p);
      EXPECT_EQ(one[static_cast<std::size_t>(i)], mpz_get_ui(p)) << digits << " digits";
    }
    mpz_clear(x);
    mpz_clear(p);
    for (const unsigned threads : {2u, 3u, 8u}) {
      EXPECT_EQ(fftmul::residues(d, threads), one) << digits << " digits, " << threads;
    }
  }
}

TEST(Threads, AvailableThreadsCountsTheAffinityMask) {
  const unsigned n = fftmul::available_threads();
  EXPECT_GE(n, 1u);
  EXPECT_EQ(fftmul::threads_for(std::size_t{1} << 10, 0), 1u);
  EXPECT_EQ(fftmul::threads_for(std::size_t{1} << 26, 0), n);
  EXPECT_EQ(fftmul::threads_for(std::size_t{1} << 20, 5), 5u);
  // Never more than there are ranges to share, nor than kMaxProductThreads.
  EXPECT_EQ(fftmul::threads_for(std::size_t{1} << 10, 5), 1u);
  EXPECT_EQ(fftmul::threads_for(std::size_t{1} << 14, 8), 4u);
  EXPECT_EQ(fftmul::threads_for(std::size_t{1} << 30, 4000000000u), fftmul::kMaxProductThreads);
}

// A task that throws does not stop the others, and its exception reaches the
// caller once they have all run (it must not cross the pool's threads);
// run_both runs both halves, also inside a task.
TEST(Threads, RunTasksRethrowsAfterEveryTaskRanAndRunBothRunsBoth) {
  std::vector<std::atomic<int>> runs(64);
  EXPECT_THROW(fftmul::run_tasks(8, runs.size(),
                                 [&](std::size_t i) {
                                   runs[i].fetch_add(1);
                                   if (i % 16 == 3) {
                                     throw std::runtime_error("task");
                                   }
                                 }),
               std::runtime_error);
  for (const std::atomic<int> &r : runs) {
    EXPECT_EQ(r.load(), 1);
  }
  std::atomic<int> halves{0};
  fftmul::run_tasks(4, 4, [&](std::size_t) {
    fftmul::run_both([&] { halves.fetch_add(1); }, [&] { halves.fetch_add(10); });
  });
  EXPECT_EQ(halves.load(), 44);
}

} // namespace
