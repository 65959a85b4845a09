// The schedules that finish a block after its own stage: fft_blocks_small for
// 64 and 128 doubles and fft_leaf for plain and odd leaves of 256 and 512
// doubles, checked against long-double oracles in bit-reversed order; and the
// walk above 512 doubles (fft_recursive, fft_tree_stage), checked bit for bit
// against the recursive description of the same tree of stages and leaves.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fft/schedules/schedules.h"
#include "fft/simd/paths.h"
#include "fft/stages/stages.h"
#include "tests/support/engine_support.h"

namespace {

using test_support::Guarded;

constexpr double kEps = std::numeric_limits<double>::epsilon();

Guarded filled(const std::vector<double> &x) {
  Guarded g(static_cast<int>(x.size()));
  for (int i = 0; i < g.size(); ++i) {
    g[i] = x[static_cast<std::size_t>(i)];
  }
  return g;
}

Guarded random_block(int n, std::uint64_t seed) {
  return filled(test_support::random_doubles(n, seed));
}

// Euclidean norm of the points of a block.
long double norm2(const double *a, int n) {
  long double s = 0;
  for (int i = 0; i < n; ++i) {
    s += static_cast<long double>(a[i]) * a[i];
  }
  return std::sqrt(s);
}

// Accepted error of one output point for a block of n doubles: a rounding
// error that grows like a random walk over the log2 N levels of the
// transform, relative to the norm of the input (which is the rms of the
// output). The worst seen over 40 random blocks of each length and kind is
// 1.54 (odd leaf of 512 doubles); 4 leaves a wide margin.
long double tolerance(int n, long double input_norm) {
  const int levels = test_support::log2_exact(n / 2);
  return 4 * kEps * std::sqrt(static_cast<long double>(levels)) * input_norm;
}

void expect_clean(const Guarded &g) {
  EXPECT_TRUE(g.guards_intact());
  EXPECT_FALSE(g.any_nan());
}

void expect_all_points(const Guarded &g, double re, double im) {
  for (int p = 0; p < g.size() / 2; ++p) {
    ASSERT_EQ(g.data()[2 * p], re) << "point " << p;
    ASSERT_EQ(g.data()[2 * p + 1], im) << "point " << p;
  }
}

// --- fft_blocks_small -------------------------------------------------------

class BlocksSmall : public testing::TestWithParam<int> {};

TEST_P(BlocksSmall, StageThenBlocksGivesTransformInBitReversedOrder) {
  const int n = GetParam();
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    Guarded g = random_block(n, seed);
    const auto want = test_support::reference_dft(g.data(), n, +1);
    const long double norm = norm2(g.data(), n);
    fft_internal::fft_stage(n, g.data());
    fft_internal::fft_blocks_small(n, g.data());
    expect_clean(g);
    EXPECT_LE(test_support::max_abs_error_bitrev(g.data(), want), tolerance(n, norm));
  }
}

TEST_P(BlocksSmall, ImpulseAndConstantAreExact) {
  const int n = GetParam();
  Guarded impulse(n);
  impulse[0] = 1;
  fft_internal::fft_stage(n, impulse.data());
  fft_internal::fft_blocks_small(n, impulse.data());
  expect_clean(impulse);
  expect_all_points(impulse, 1, 0);

  Guarded ones(n);
  for (int p = 0; p < n / 2; ++p) {
    ones[2 * p] = 1;
  }
  fft_internal::fft_stage(n, ones.data());
  fft_internal::fft_blocks_small(n, ones.data());
  expect_clean(ones);
  EXPECT_EQ(ones[0], n / 2);
  for (int i = 1; i < n; ++i) {
    ASSERT_EQ(ones[i], 0.0) << "double " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, BlocksSmall, testing::Values(64, 128));

// With n = 64 the odd kernel belongs to quarter 1 (doubles 16 to 31): a block
// that is zero except for one point of quarter 3 must come out as that
// quarter's plain 8-point transform of an impulse, and quarter 1 as the odd
// transform of its own impulse, each confined to its quarter.
TEST(BlocksSmallQuarters, EachQuarterGetsItsOwnKind) {
  for (int n : {64, 128}) {
    SCOPED_TRACE(n);
    const int quarter = n / 4;
    Guarded g(n);
    g[quarter + 2] = 1;     // point 1 of quarter 1
    g[3 * quarter + 2] = 1; // point 1 of quarter 3
    const std::vector<double> before(g.data(), g.data() + n);
    fft_internal::fft_blocks_small(n, g.data());
    expect_clean(g);
    const auto odd = test_support::reference_odd_dft(before.data() + quarter, quarter);
    const auto plain = test_support::reference_dft(before.data() + 3 * quarter, quarter, +1);
    EXPECT_LE(test_support::max_abs_error_bitrev(g.data() + quarter, odd), 1e-15);
    EXPECT_LE(test_support::max_abs_error_bitrev(g.data() + 3 * quarter, plain), 1e-15);
    for (int i = 0; i < quarter; ++i) {
      EXPECT_EQ(g[i], 0.0);
      EXPECT_EQ(g[2 * quarter + i], 0.0);
    }
  }
}

// --- fft_leaf -----------------------------------------------------------------

class Leaf : public testing::TestWithParam<int> {};

TEST_P(Leaf, PlainLeafGivesTransformInBitReversedOrder) {
  const int n = GetParam();
  for (std::uint64_t seed : {11u, 12u}) {
    Guarded g = random_block(n, seed);
    const auto want = test_support::reference_dft(g.data(), n, +1);
    const long double norm = norm2(g.data(), n);
    fft_internal::fft_stage(n, g.data());
    fft_internal::fft_leaf(n, 1, g.data());
    expect_clean(g);
    EXPECT_LE(test_support::max_abs_error_bitrev(g.data(), want), tolerance(n, norm));
  }
}

TEST_P(Leaf, OddLeafGivesOddTransformInBitReversedOrder) {
  const int n = GetParam();
  for (std::uint64_t seed : {21u, 22u}) {
    Guarded g = random_block(n, seed);
    const auto want = test_support::reference_odd_dft(g.data(), n);
    const long double norm = norm2(g.data(), n);
    fft_internal::fft_stage_odd(n, g.data());
    fft_internal::fft_leaf(n, 0, g.data());
    expect_clean(g);
    EXPECT_LE(test_support::max_abs_error_bitrev(g.data(), want), tolerance(n, norm));
  }
}

// Only the comparison of the flag with 0 counts.
TEST_P(Leaf, EveryNonZeroFlagActsAsPlain) {
  const int n = GetParam();
  const std::vector<double> x = test_support::random_doubles(n, 31);
  Guarded plain = filled(x);
  fft_internal::fft_leaf(n, 1, plain.data());
  expect_clean(plain);
  for (int flag : {2, -1, 65536, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(flag);
    Guarded g = filled(x);
    fft_internal::fft_leaf(n, flag, g.data());
    expect_clean(g);
    EXPECT_TRUE(test_support::bitwise_equal(g.data(), plain.data(), n));
  }
}

// Run on a block without its own stage, the leaf finishes each quarter as a
// block of its own: quarters 0 to 2 plain, odd, plain, quarter 3 of the kind
// the flag names. So the flag changes the last quarter and nothing else.
TEST_P(Leaf, QuartersAreFinishedByKindAndFlagChangesOnlyTheLast) {
  const int n = GetParam();
  const int sub = n / 4;
  const std::vector<double> x = test_support::random_doubles(n, 41);
  Guarded plain = filled(x);
  Guarded odd = filled(x);
  fft_internal::fft_leaf(n, 1, plain.data());
  fft_internal::fft_leaf(n, 0, odd.data());
  expect_clean(plain);
  expect_clean(odd);
  EXPECT_TRUE(test_support::bitwise_equal(plain.data(), odd.data(), 3 * sub));

  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const double *in = x.data() + r * sub;
    const long double tol = tolerance(sub, norm2(in, sub));
    const auto want_plain = test_support::reference_dft(in, sub, +1);
    const auto want_odd = test_support::reference_odd_dft(in, sub);
    const auto &want_flag1 = r == 1 ? want_odd : want_plain;
    const auto &want_flag0 = r == 1 || r == 3 ? want_odd : want_plain;
    EXPECT_LE(test_support::max_abs_error_bitrev(plain.data() + r * sub, want_flag1), tol);
    EXPECT_LE(test_support::max_abs_error_bitrev(odd.data() + r * sub, want_flag0), tol);
  }
}

TEST_P(Leaf, ImpulseAndConstantAreExact) {
  const int n = GetParam();
  Guarded plain(n);
  plain[0] = 1;
  fft_internal::fft_stage(n, plain.data());
  fft_internal::fft_leaf(n, 1, plain.data());
  expect_clean(plain);
  expect_all_points(plain, 1, 0);

  Guarded odd(n);
  odd[0] = 1;
  fft_internal::fft_stage_odd(n, odd.data());
  fft_internal::fft_leaf(n, 0, odd.data());
  expect_clean(odd);
  expect_all_points(odd, 1, 0);

  Guarded ones(n);
  for (int p = 0; p < n / 2; ++p) {
    ones[2 * p] = 1;
  }
  fft_internal::fft_stage(n, ones.data());
  fft_internal::fft_leaf(n, 1, ones.data());
  expect_clean(ones);
  EXPECT_EQ(ones[0], n / 2);
  for (int i = 1; i < n; ++i) {
    ASSERT_EQ(ones[i], 0.0) << "double " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Leaf, testing::Values(256, 512));

// --- the walk above 512 doubles -------------------------------------------------

// The tree of blocks, finished recursively: a block runs its own stage (the
// root's belongs to the caller), then its quarters are finished by kind down to
// leaves of L doubles, where fft_leaf finishes the leaf's quarters. Quarter
// kinds: plain -> plain, odd, plain, plain; odd -> plain, odd, plain, odd.
// Blocks are disjoint, so any order of visiting them gives the same bits.
void finish_recursively(int L, int length, bool plain, bool root, double *block) {
  if (!root) {
    if (plain) {
      fft_internal::fft_stage(length, block);
    } else {
      fft_internal::fft_stage_odd(length, block);
    }
  }
  if (length == L) {
    fft_internal::fft_leaf(L, plain ? 1 : 0, block);
    return;
  }
  const int q = length / 4;
  for (int r = 0; r < 4; ++r) {
    const bool quarter_plain = r == 0 || r == 2 || (r == 3 && plain);
    finish_recursively(L, q, quarter_plain, false, block + r * q);
  }
}

// Plain blocks (the whole array) and odd ones (the threaded transform
// finishes its odd blocks with the same walk), on every path this processor
// runs: the walk shares its stages' platform values within the call, and the
// blocks of up to 2048 doubles take their factors from tables made once per
// call, while the lone stages of the description call for their own values and
// run their generator.
TEST(Recursive, SameBitsAsTheRecursiveDescriptionUpTo2To20) {
  const std::string default_path = fft_internal::fft_isa();
  for (int p = 0; p < fft_internal::fft_isa_count(); ++p) {
    const std::string path = fft_internal::fft_isa_name(p);
    if (!fft_internal::fft_force_isa(path.c_str())) {
      continue;
    }
    for (const bool plain : {true, false}) {
      for (int log2n = 10; log2n <= 20; ++log2n) {
        const int n = 1 << log2n;
        SCOPED_TRACE(path + ": " + std::to_string(n) + (plain ? " plain" : " odd"));
        const int L = log2n % 2 == 0 ? 256 : 512;
        const std::vector<double> x =
            test_support::random_doubles(n, 50 + static_cast<unsigned>(log2n));
        Guarded walked = filled(x);
        Guarded model = filled(x);
        for (double *block : {walked.data(), model.data()}) {
          if (plain) {
            fft_internal::fft_stage(n, block);
          } else {
            fft_internal::fft_stage_odd(n, block);
          }
        }
        fft_internal::fft_recursive(n, walked.data(), plain ? 1 : 0);
        finish_recursively(L, n, plain, true, model.data());
        expect_clean(walked);
        EXPECT_TRUE(test_support::bitwise_equal(walked.data(), model.data(), n));
      }
    }
  }
  EXPECT_TRUE(fft_internal::fft_force_isa(default_path.c_str()));
}

// After the stage and the walk, the whole array holds the transform in
// bit-reversed order.
TEST(Recursive, StageThenWalkGivesTransformInBitReversedOrder) {
  for (const int n : {1024, 2048, 8192}) {
    SCOPED_TRACE(n);
    Guarded g = random_block(n, 61);
    const auto want = test_support::reference_dft(g.data(), n, +1);
    const long double tol = tolerance(n, norm2(g.data(), n));
    fft_internal::fft_stage(n, g.data());
    fft_internal::fft_recursive(n, g.data());
    expect_clean(g);
    EXPECT_LE(test_support::max_abs_error_bitrev(g.data(), want), tol);
  }
}

struct TreeCase {
  int k;
  int flag;   // the kind of the blocks that end with leaf k
  int levels; // s: the largest of them is 4^s * L doubles long
};

class TreeStage : public testing::TestWithParam<TreeCase> {};

// fft_tree_stage runs the stages of the blocks that end with leaf k, from the
// largest (4^s * L doubles) down to the leaf itself, all of one kind, and
// returns that kind. The array after it equals the array after those stages
// run directly, and nothing before the largest block changes.
TEST_P(TreeStage, RunsTheStagesOfTheBlocksEndingWithTheLeafAndReturnsTheirKind) {
  const TreeCase &c = GetParam();
  for (const int L : {256, 512}) {
    SCOPED_TRACE(L);
    const int n = 64 * L;
    const int j = n - L;
    const std::vector<double> x = test_support::random_doubles(n, 70 + static_cast<unsigned>(c.k));
    Guarded tree = filled(x);
    Guarded direct = filled(x);
    EXPECT_EQ(fft_internal::fft_tree_stage(L, j, c.k, tree.data()), c.flag);
    int len = L;
    for (int s = 0; s < c.levels; ++s) {
      len *= 4;
    }
    for (; len >= L; len /= 4) {
      if (c.flag != 0) {
        fft_internal::fft_stage(len, direct.data() + (j - len));
      } else {
        fft_internal::fft_stage_odd(len, direct.data() + (j - len));
      }
    }
    expect_clean(tree);
    EXPECT_TRUE(test_support::bitwise_equal(tree.data(), direct.data(), n));
  }
}

INSTANTIATE_TEST_SUITE_P(LeafIndices, TreeStage,
                         testing::Values(TreeCase{1, 1, 0}, TreeCase{3, 1, 0}, TreeCase{4, 1, 1},
                                         TreeCase{5, 1, 0}, TreeCase{7, 1, 0}, TreeCase{12, 1, 1},
                                         TreeCase{13, 1, 0}, TreeCase{16, 1, 2}, TreeCase{2, 0, 0},
                                         TreeCase{6, 0, 0}, TreeCase{8, 0, 1}, TreeCase{10, 0, 0},
                                         TreeCase{14, 0, 0}, TreeCase{32, 0, 2}),
                         [](const testing::TestParamInfo<TreeCase> &p) {
                           std::string name = "k";
                           name += std::to_string(p.param.k);
                           return name;
                         });

} // namespace
