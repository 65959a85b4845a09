// Products in blocks against GMP: many blocks from short operands with small
// pieces, every spectrum kept or recomputed in bands, with the operands that
// stress the round-off, signs, zeros and squares.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

#include "driver/core/blocks.h"
#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"

namespace {

fftmul::ProductResult in_blocks(const std::string &a, const std::string &b, std::size_t piece,
                                std::size_t band, bool an = false, bool bn = false) {
  fftmul::MultiplyOptions options;
  options.blocks = true;
  options.block_piece_limbs = piece;
  options.block_band = band;
  return fftmul::multiply({an, a}, {bn, b}, options);
}

std::string signed_digits(const fftmul::ProductResult &r) {
  return std::string(r.negative ? "-" : "").append(r.digits);
}

// Limbs of k digits alternating between the extremes of balanced limbs,
// 5 0 0 ... and 4 9 9 ..., as decimal digits.
std::string alternating_extremes(std::size_t limbs, int k) {
  std::string s;
  for (std::size_t i = 0; i < limbs; ++i) {
    s += i % 2 == 0 ? '5' + std::string(static_cast<std::size_t>(k - 1), '0')
                    : '4' + std::string(static_cast<std::size_t>(k - 1), '9');
  }
  return s;
}

TEST(Blocks, MatchGmpOverPieceSizesAndBands) {
  std::mt19937_64 rng(18);
  const std::string a = oracle::random_digits(30011, rng);
  const std::string b = oracle::random_digits(25003, rng);
  const std::string want = oracle::product(a, b);
  struct Case {
    std::size_t piece, band;
  };
  // Kept spectra with the band the threads give, bands of one and of
  // several blocks, a band wider than the blocks, a piece of 2 limbs.
  for (const Case c : {Case{256, 0}, Case{256, 1}, Case{512, 3}, Case{1024, 1000}, Case{2, 0}}) {
    if (c.piece == 2) {
      // Two-limb pieces take too many blocks for the long operands.
      const std::string s = a.substr(0, 400);
      const std::string t = b.substr(0, 333);
      EXPECT_EQ(in_blocks(s, t, c.piece, c.band).digits, oracle::product(s, t));
      continue;
    }
    const fftmul::ProductResult r = in_blocks(a, b, c.piece, c.band);
    ASSERT_EQ(r.status, fftmul::ProductStatus::ok) << r.message;
    EXPECT_EQ(r.digits, want) << "piece " << c.piece << " band " << c.band;
    EXPECT_EQ(r.transform_doubles, 2 * c.piece);
  }
}

TEST(Blocks, AdversarialOperandsSignsAndShapes) {
  std::mt19937_64 rng(7);
  const std::string nines(40000, '9');
  const std::string alt = alternating_extremes(10000, 4);
  const std::string random = oracle::random_digits(39999, rng);
  const std::string one_piece = oracle::random_digits(2500, rng);
  struct Case {
    const char *name;
    std::string a, b;
    bool an, bn;
  };
  const Case cases[] = {
      {"nines squared", nines, nines, false, false},
      {"nines times alternating", nines, alt, true, false},
      {"alternating squared", alt, alt, true, true},
      {"random times nines", random, nines, false, true},
      {"long times a one-piece operand", random, one_piece, false, false},
      {"leading zeros", "000" + random, "0" + alt, true, true},
  };
  for (const Case &c : cases) {
    for (const std::size_t band : {std::size_t{0}, std::size_t{2}}) {
      const fftmul::ProductResult r = in_blocks(c.a, c.b, 512, band, c.an, c.bn);
      ASSERT_EQ(r.status, fftmul::ProductStatus::ok) << c.name << ": " << r.message;
      EXPECT_EQ(signed_digits(r), oracle::product(c.an, c.a, c.bn, c.b)) << c.name;
      EXPECT_EQ(r.attempts, 1) << c.name;
      EXPECT_LE(r.max_rounding_distance, 1.0 / 16) << c.name;
    }
  }
}

TEST(Blocks, KeptAndRecomputedSpectraGiveTheSameRoundOff) {
  const std::string a = alternating_extremes(9000, 3);
  const std::string b(27001, '9');
  const fftmul::ProductResult kept = in_blocks(a, b, 256, 0);
  const fftmul::ProductResult bands = in_blocks(a, b, 256, 5);
  ASSERT_EQ(kept.status, fftmul::ProductStatus::ok);
  EXPECT_EQ(kept.digits, bands.digits);
  EXPECT_EQ(kept.max_rounding_distance, bands.max_rounding_distance);
}

TEST(Blocks, ZeroOperandAndNegativeZero) {
  const std::string a(5000, '7');
  EXPECT_EQ(in_blocks(a, "000", 64, 0, true, false).digits, "0");
  const fftmul::ProductResult r = in_blocks("0", a, 64, 0, true, true);
  EXPECT_EQ(r.digits, "0");
  EXPECT_FALSE(r.negative);
}

TEST(Blocks, ABudgetBelowTheWholeProductTakesBandsAndAboveItTheWholeProduct) {
  std::mt19937_64 rng(3);
  const std::string a = oracle::random_digits(200000, rng);
  const std::string b = oracle::random_digits(200000, rng);
  const std::string want = oracle::product(a, b);
  fftmul::MultiplyOptions options;
  options.memory_budget = std::size_t{1} << 30;
  const fftmul::ProductResult whole = fftmul::multiply({false, a}, {false, b}, options);
  ASSERT_EQ(whole.status, fftmul::ProductStatus::ok);
  EXPECT_EQ(whole.digits, want);
  EXPECT_EQ(whole.plan.find("in blocks"), std::string::npos) << whole.plan;

  // The whole product takes two arrays of 2^17 doubles (2 MiB); 1.5 MiB
  // beyond the operands leaves room only for blocks, and then only in bands.
  options.memory_budget = 400000 + fftmul::kProductMemoryAllowance + (std::size_t{3} << 19);
  const fftmul::ProductResult blocks = fftmul::multiply({false, a}, {false, b}, options);
  ASSERT_EQ(blocks.status, fftmul::ProductStatus::ok) << blocks.message;
  EXPECT_EQ(blocks.digits, want);
  EXPECT_NE(blocks.plan.find("in blocks"), std::string::npos) << blocks.plan;
  EXPECT_NE(blocks.plan.find("bands of"), std::string::npos) << blocks.plan;

  options.memory_budget = 1 << 20;
  const fftmul::ProductResult refused = fftmul::multiply({false, a}, {false, b}, options);
  EXPECT_EQ(refused.status, fftmul::ProductStatus::out_of_memory);
  EXPECT_NE(refused.message.find("at least"), std::string::npos) << refused.message;
  EXPECT_EQ(refused.attempts, 0);
}

TEST(BlockPlan, PeakGrowsWithTheBandAndTheFittingPlanStaysWithinTheBudget) {
  const fftmul::BlockPlan kept = fftmul::block_plan(3000000, 2000000, false, 3, 4096, 4);
  EXPECT_EQ(kept.pa, 245u); // 10^6 limbs in pieces of 4096
  EXPECT_EQ(kept.pb, 163u);
  EXPECT_EQ(kept.band, 4u);
  std::size_t previous = 0;
  for (std::size_t band = 1; band < 10; ++band) {
    const std::size_t peak = fftmul::block_peak_bytes(fftmul::banded(kept, band));
    EXPECT_GT(peak, previous);
    previous = peak;
  }
  EXPECT_GT(fftmul::block_peak_bytes(kept), previous);
  const std::size_t budget = fftmul::block_peak_bytes(fftmul::banded(kept, 7)) + 100;
  const fftmul::BlockPlan fit = fftmul::fitting_plan(kept, budget);
  EXPECT_FALSE(fit.stored);
  EXPECT_EQ(fit.band, 7u);
  EXPECT_TRUE(fftmul::fitting_plan(kept, fftmul::block_peak_bytes(kept)).stored);
  EXPECT_EQ(fftmul::fitting_plan(kept, 1000).band, 0u);
}

} // namespace
