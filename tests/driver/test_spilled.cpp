// The whole product in halves with the cyclic half in temporary files,
// against GMP: chosen when the halves' third array does not fit the budget,
// at the lengths where the halves' chains of carries end early or late,
// with the digits in memory or in a file, over threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "driver/core/product.h"
#include "driver/core/spilled.h"
#include "driver/core/whole.h"
#include "tests/support/gmp_oracle.h"

namespace {

constexpr const char *kSpilled = "the cyclic half in temporary files";

// Options that take the halves from short operands, and a budget that holds
// the spilled halves but not the halves' three arrays.
fftmul::MultiplyOptions spilled_options(const std::string &a, const std::string &b,
                                        unsigned threads, bool digits_in_file) {
  fftmul::MultiplyOptions options;
  options.halves_from_doubles = 16;
  options.threads = threads;
  options.digits_in_file = digits_in_file;
  const int k = fftmul::limb_digits_for(a.size(), b.size());
  const std::size_t n = fftmul::whole_length(a.size(), b.size(), k);
  const bool square = a == b;
  const std::size_t operands = square ? a.size() : a.size() + b.size();
  // Digits in a file are written through a window of at most 32 MiB.
  const std::size_t window =
      digits_in_file ? std::min<std::size_t>(a.size() + b.size(), 32 << 20) : 0;
  options.memory_budget =
      operands + fftmul::kProductMemoryAllowance + window +
      fftmul::spilled_peak_bytes(a.size(), b.size(), square, k, n, digits_in_file,
                                 fftmul::threads_for(n, threads));
  return options;
}

fftmul::ProductResult spilled(const std::string &a, const std::string &b, unsigned threads = 1,
                              bool digits_in_file = false) {
  const fftmul::MultiplyOptions options = spilled_options(a, b, threads, digits_in_file);
  return fftmul::multiply({false, a}, {false, b}, options);
}

// Limbs of 4 digits: `limbs` of them, all at the largest balanced value
// (4999) but the top one, so that every coefficient is near its largest.
std::string high_limbs(std::size_t limbs) {
  std::string s = "1";
  for (std::size_t i = 1; i < limbs; ++i) {
    s += "4999";
  }
  return s;
}

// Two operands of 4-digit limbs in halves of M = 2^16 limbs (transforms of
// 2^17 doubles): the coefficients fill the halves exactly (M limbs each, 2M
// - 1 coefficients), or end just past a quarter, and operands end within a
// limb.
TEST(Spilled, MatchesGmpWhereTheHalvesChainsEnd) {
  std::mt19937_64 rng(21);
  constexpr std::size_t m = 65536;
  struct Case {
    std::size_t a_digits, b_digits;
  };
  for (const Case c :
       {Case{4 * m, 4 * m}, Case{4 * (m / 2) + 1, 4 * m}, Case{4 * (m / 2), 4 * m - 4},
        Case{4 * m - 1, 4 * m - 3}, Case{4 * (m / 2 + 1), 4 * (m / 2) + 3}}) {
    SCOPED_TRACE(std::to_string(c.a_digits) + " x " + std::to_string(c.b_digits));
    const std::string a = oracle::random_digits(c.a_digits, rng);
    const std::string b = oracle::random_digits(c.b_digits, rng);
    const fftmul::ProductResult r = spilled(a, b);
    ASSERT_EQ(r.status, fftmul::ProductStatus::ok) << r.message;
    EXPECT_NE(r.plan.find(kSpilled), std::string::npos) << r.plan;
    EXPECT_EQ(r.limb_digits, 4);
    EXPECT_EQ(r.attempts, 1);
    EXPECT_TRUE(r.digits == oracle::product(a, b));
  }
}

// Squares take one array; limbs at one extreme give the largest
// coefficients; the digits go to a file when asked.
TEST(Spilled, SquaresExtremesAndDigitsInAFile) {
  std::mt19937_64 rng(22);
  const std::string a = oracle::random_digits(200003, rng);
  const std::string high = high_limbs(60000);
  for (const bool in_file : {false, true}) {
    SCOPED_TRACE(in_file ? "digits in a file" : "digits in memory");
    const fftmul::ProductResult square = spilled(a, a, 1, in_file);
    ASSERT_EQ(square.status, fftmul::ProductStatus::ok) << square.message;
    EXPECT_NE(square.plan.find(kSpilled), std::string::npos) << square.plan;
    EXPECT_EQ(square.digits.file_backed(), in_file);
    EXPECT_TRUE(square.digits == oracle::product(a, a));
    const fftmul::ProductResult extremes = spilled(high, high.substr(0, 230001), 1, in_file);
    ASSERT_EQ(extremes.status, fftmul::ProductStatus::ok) << extremes.message;
    EXPECT_NE(extremes.plan.find(kSpilled), std::string::npos) << extremes.plan;
    EXPECT_TRUE(extremes.digits == oracle::product(high, high.substr(0, 230001)));
  }
}

// Operands of several windows of digits each, over threads: the digits and
// the round-off of one thread.
TEST(Spilled, ThreadsAndWindowsGiveTheDigitsOfOneThread) {
  std::mt19937_64 rng(23);
  const std::string a = oracle::random_digits(4000000, rng);
  const std::string b = oracle::random_digits(3900001, rng);
  const std::string want = oracle::product(a, b);
  const fftmul::ProductResult one = spilled(a, b, 1);
  ASSERT_EQ(one.status, fftmul::ProductStatus::ok) << one.message;
  EXPECT_NE(one.plan.find(kSpilled), std::string::npos) << one.plan;
  EXPECT_TRUE(one.digits == want);
  for (const unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const fftmul::ProductResult r = spilled(a, b, threads, threads == 3);
    ASSERT_EQ(r.status, fftmul::ProductStatus::ok) << r.message;
    EXPECT_NE(r.plan.find(kSpilled), std::string::npos) << r.plan;
    EXPECT_TRUE(r.digits == want);
    EXPECT_EQ(r.max_rounding_distance, one.max_rounding_distance);
  }
}

// Below the spilled halves' peak the product goes to blocks; a retry at
// smaller digits, which would take twice the arrays, ends out of memory; with
// no directory for the temporary files the product fails naming it.
TEST(Spilled, SmallerBudgetsRetriesAndAMissingDirectory) {
  std::mt19937_64 rng(24);
  const std::string a = oracle::random_digits(1000000, rng);
  const std::string b = oracle::random_digits(990000, rng);
  fftmul::MultiplyOptions options = spilled_options(a, b, 1, true);
  options.memory_budget -= 1000;
  const fftmul::ProductResult blocks = fftmul::multiply({false, a}, {false, b}, options);
  ASSERT_EQ(blocks.status, fftmul::ProductStatus::ok) << blocks.message;
  EXPECT_NE(blocks.plan.find("in blocks"), std::string::npos) << blocks.plan;
  EXPECT_TRUE(blocks.digits == oracle::product(a, b));

  // A retry at smaller digits would take twice the arrays: out of memory.
  options = spilled_options(a, b, 1, false);
  options.check = [](std::string_view, std::string_view, std::string_view) { return false; };
  const fftmul::ProductResult retry = fftmul::multiply({false, a}, {false, b}, options);
  EXPECT_EQ(retry.status, fftmul::ProductStatus::out_of_memory);
  EXPECT_EQ(retry.attempts, 2); // the second refused before any work
  EXPECT_NE(retry.message.find("at 3-digit limbs: the halves need"), std::string::npos)
      << retry.message;

  const char *saved = std::getenv("TMPDIR");
  const std::string kept = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", "/nonexistent-directory-for-fftmul", 1);
  const fftmul::ProductResult failed = spilled(a, b);
  if (saved != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(failed.status, fftmul::ProductStatus::storage_failed);
  EXPECT_NE(failed.message.find("'/nonexistent-directory-for-fftmul'"), std::string::npos)
      << failed.message;
  EXPECT_NE(failed.message.find("for the cyclic half of the product"), std::string::npos)
      << failed.message;
}

} // namespace
