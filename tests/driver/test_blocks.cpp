// Products in blocks against GMP: many blocks from short operands with small
// pieces, every spectrum kept or recomputed in bands, with the operands that
// stress the round-off, signs, zeros and squares.
#include <gtest/gtest.h>

#include <bit>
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

// From budgets too small for one block to ones that hold every spectrum.
TEST(BlockPlan, TheChosenPlanFitsAndItsPiecesStayWithinTheOperands) {
  const std::size_t digits[][2] = {
      {300000000, 300000000}, {100000000, 40000000}, {50000, 30000000}};
  for (const auto &d : digits) {
    fftmul::MultiplyOptions options;
    options.threads = 4;
    const fftmul::BlockPlan kept = fftmul::block_plan(d[0], d[1], false, 2, 0, 4);
    std::size_t previous_piece = 0;
    for (std::size_t mib = 16; mib <= (std::size_t{16} << 10); mib *= 2) {
      const std::size_t budget = mib << 20;
      const fftmul::BlockPlan plan =
          fftmul::choose_block_plan(d[0], d[1], false, 2, options, budget);
      if (plan.band == 0) {
        EXPECT_GT(fftmul::block_peak_bytes(fftmul::banded(kept, 1)), budget) << mib << " MiB";
        continue;
      }
      EXPECT_LE(fftmul::block_peak_bytes(plan), budget) << mib << " MiB";
      EXPECT_GE(plan.piece, kept.piece) << mib << " MiB";
      EXPECT_LE(plan.piece, fftmul::kBlockMaxPieceLimbs);
      // No longer than the shorter operand, unless block_plan()'s own is.
      EXPECT_LE(plan.piece, std::max(kept.piece, std::bit_ceil(std::min(plan.la, plan.lb))))
          << mib << " MiB";
      EXPECT_LE(plan.group, plan.pa);
      previous_piece = plan.piece;
    }
    // The largest budget holds pieces longer than block_plan()'s own for the
    // balanced operands, whose spectra all fit in it.
    if (d[0] == d[1]) {
      EXPECT_GT(previous_piece, kept.piece);
    }
  }
  // Bands asked for take two pieces of the first operand at a time.
  fftmul::MultiplyOptions options;
  options.block_band = 3;
  const fftmul::BlockPlan asked = fftmul::choose_block_plan(4000000, 4000000, false, 3, options, 0);
  EXPECT_FALSE(asked.stored);
  EXPECT_EQ(asked.band, 3u);
  EXPECT_EQ(asked.group, 2u);
}

// Under budgets from one block at a time to every spectrum, the plans the
// budget gives (groups of several pieces among them) multiply exactly, with
// the round-off of every spectrum kept to the last bit.
TEST(Blocks, EveryPlanABudgetGivesMatchesGmpWithTheSameRoundOff) {
  std::mt19937_64 rng(11);
  const std::string a = oracle::random_digits(60000, rng);
  const std::string b = alternating_extremes(12000, 4).substr(0, 45001);
  const std::string want = oracle::product(a, b);
  fftmul::MultiplyOptions options;
  options.blocks = true;
  options.limb_digits = 4;
  options.block_piece_limbs = 256;
  options.threads = 1;
  const fftmul::ProductResult kept = fftmul::multiply({false, a}, {false, b}, options);
  ASSERT_EQ(kept.status, fftmul::ProductStatus::ok) << kept.message;
  ASSERT_EQ(kept.digits, want);
  const std::size_t held = a.size() + b.size() + fftmul::kProductMemoryAllowance;
  std::size_t groups = 0;
  for (std::size_t extra = 48 << 10; extra < (std::size_t{1} << 20); extra = extra * 5 / 4) {
    const fftmul::BlockPlan plan =
        fftmul::choose_block_plan(a.size(), b.size(), false, 4, options, extra + 105000);
    if (plan.band == 0 || plan.stored) {
      continue;
    }
    groups += plan.group >= 3 ? 1 : 0;
    options.memory_budget = held + extra + 105000;
    const fftmul::ProductResult r = fftmul::multiply({false, a}, {false, b}, options);
    ASSERT_EQ(r.status, fftmul::ProductStatus::ok) << r.message;
    EXPECT_EQ(r.digits, want) << "band " << plan.band << " group " << plan.group;
    EXPECT_EQ(r.max_rounding_distance, kept.max_rounding_distance)
        << "band " << plan.band << " group " << plan.group;
  }
  EXPECT_GT(groups, 0u);
}

// The threads share a step's spectra, the products of spectra and a band's
// blocks, and carry a band beside the next one's first spectra: the digits
// and the round-off are those of one thread.
TEST(Blocks, ThreadsGiveTheBitsOfOneThread) {
  std::mt19937_64 rng(5);
  const std::string a = oracle::random_digits(150000, rng);
  const std::string b = alternating_extremes(30000, 4);
  const std::string want = oracle::product(a, b);
  for (const std::size_t band : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
    fftmul::MultiplyOptions options;
    options.blocks = true;
    options.limb_digits = 4;
    options.block_piece_limbs = 1024;
    options.block_band = band;
    options.threads = 1;
    const fftmul::ProductResult one = fftmul::multiply({false, a}, {false, b}, options);
    ASSERT_EQ(one.status, fftmul::ProductStatus::ok) << one.message;
    ASSERT_EQ(one.digits, want);
    for (const unsigned threads : {2u, 3u, 8u}) {
      options.threads = threads;
      const fftmul::ProductResult r = fftmul::multiply({false, a}, {false, b}, options);
      ASSERT_EQ(r.status, fftmul::ProductStatus::ok) << r.message;
      EXPECT_EQ(r.digits, want) << threads << " threads, band " << band;
      EXPECT_EQ(r.max_rounding_distance, one.max_rounding_distance)
          << threads << " threads, band " << band;
    }
  }
}

} // namespace
