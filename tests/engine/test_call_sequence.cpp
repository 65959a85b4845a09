// The order in which the schedules run stages and leaves, observed by
// link-time wrapping of fft_stage, fft_stage_odd and fft_leaf (see
// CMakeLists.txt). Calls that cross the engine's translation units go through
// the wrapped symbols: entry -> stage and leaf, leaf -> stages, walk -> stages
// and leaf. The kernels and fft_stage_first_conj are not wrapped.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fft/fft.h"
#include "fft/schedules/schedules.h"
#include "fft/stages/stages.h"
#include "support.h"

namespace {

enum class Routine { stage, stage_odd, leaf };

struct Call {
  Routine routine;
  int length;
  std::ptrdiff_t offset; // doubles from the start of the array
  int flag;              // the leaf's split flag; 0 for stages
  int depth;             // 0: called by the schedule, 1: inside a leaf

  bool operator==(const Call &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Call &c) {
  static const char *const names[] = {"fft_stage", "fft_stage_odd", "fft_leaf"};
  os << names[static_cast<int>(c.routine)] << "(" << c.length << ") at " << c.offset;
  if (c.routine == Routine::leaf) {
    os << " flag " << c.flag;
  }
  return os << " depth " << c.depth;
}

// Recorder state, set up by each test through Recording.
const double *g_base = nullptr;
std::vector<Call> g_calls;
int g_depth = 0;
// When set, every stage call inside a leaf saves a copy of the leaf as it is
// at that moment (before the stage runs).
const double *g_leaf_start = nullptr;
int g_leaf_length = 0;
std::vector<std::vector<double>> g_snapshots;

void record(Routine r, int n, const double *a, int flag) {
  if (g_base == nullptr) {
    return;
  }
  g_calls.push_back(Call{r, n, a - g_base, flag, g_depth});
  if (g_leaf_start != nullptr && r != Routine::leaf) {
    g_snapshots.emplace_back(g_leaf_start, g_leaf_start + g_leaf_length);
  }
}

class Recording {
public:
  explicit Recording(const double *base) {
    g_base = base;
    g_calls.clear();
    g_depth = 0;
    g_leaf_start = nullptr;
    g_snapshots.clear();
  }
  ~Recording() {
    g_base = nullptr;
  }
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;
};

} // namespace

extern "C" {

void __real__ZN12fft_internal9fft_stageEiPd(int n, double *a);
void __real__ZN12fft_internal13fft_stage_oddEiPd(int n, double *a);
void __real__ZN12fft_internal8fft_leafEiiPd(int n, int split, double *a);

void __wrap__ZN12fft_internal9fft_stageEiPd(int n, double *a) {
  record(Routine::stage, n, a, 0);
  __real__ZN12fft_internal9fft_stageEiPd(n, a);
}

void __wrap__ZN12fft_internal13fft_stage_oddEiPd(int n, double *a) {
  record(Routine::stage_odd, n, a, 0);
  __real__ZN12fft_internal13fft_stage_oddEiPd(n, a);
}

void __wrap__ZN12fft_internal8fft_leafEiiPd(int n, int split, double *a) {
  record(Routine::leaf, n, a, split);
  ++g_depth;
  __real__ZN12fft_internal8fft_leafEiiPd(n, split, a);
  --g_depth;
}

} // extern "C"

namespace {

using test_support::Guarded;

Guarded random_block(int n, std::uint64_t seed) {
  const std::vector<double> x = test_support::random_doubles(n, seed);
  Guarded g(n);
  for (int i = 0; i < n; ++i) {
    g[i] = x[static_cast<std::size_t>(i)];
  }
  return g;
}

Call S(int length, std::ptrdiff_t offset) {
  return Call{Routine::stage, length, offset, 0, 0};
}
Call O(int length, std::ptrdiff_t offset) {
  return Call{Routine::stage_odd, length, offset, 0, 0};
}
Call F(int length, std::ptrdiff_t offset, int flag) {
  return Call{Routine::leaf, length, offset, flag, 0};
}

std::vector<Call> at_depth(const std::vector<Call> &calls, int depth) {
  std::vector<Call> out;
  for (const Call &c : calls) {
    if (c.depth == depth) {
      out.push_back(c);
    }
  }
  return out;
}

// The four stages that a leaf of length L at `offset` runs on its quarters.
std::vector<Call> leaf_stages(int L, std::ptrdiff_t offset, int flag) {
  const int q = L / 4;
  std::vector<Call> out = {S(q, offset), O(q, offset + q), S(q, offset + 2 * q),
                           flag != 0 ? S(q, offset + 3 * q) : O(q, offset + 3 * q)};
  for (Call &c : out) {
    c.depth = 1;
  }
  return out;
}

// Every leaf call must be followed by exactly its own four quarter stages.
void expect_leaf_internals(const std::vector<Call> &calls) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].routine != Routine::leaf) {
      continue;
    }
    ASSERT_LT(i + 4, calls.size());
    const std::vector<Call> got(calls.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                calls.begin() + static_cast<std::ptrdiff_t>(i) + 5);
    EXPECT_EQ(got, leaf_stages(calls[i].length, calls[i].offset, calls[i].flag))
        << "inside " << calls[i];
  }
}

// --- fft_leaf: the twenty steps ------------------------------------------------

struct LeafCase {
  int n;
  int flag;
};

class LeafSteps : public testing::TestWithParam<LeafCase> {};

// Stages on the quarters in order 0, 1, 2, 3, with their kinds. The kernels
// are not wrapped, but what they have done is visible at each later stage:
// when the stage of quarter r starts, quarters 0 to r - 1 already hold their
// final values (their kernels ran before it) and quarters r to 3 still hold
// the input (nothing touched them yet). The one order the table fixes that
// this cannot see, the last sub-quarter's kernel before those of sub-quarters
// 12 to 14, works on disjoint doubles and cannot change the result.
TEST_P(LeafSteps, QuarterStagesInOrderEachAfterThePreviousQuarterIsFinished) {
  const auto [n, flag] = GetParam();
  Guarded g = random_block(n, 7);
  const std::vector<double> input(g.data(), g.data() + n);
  {
    Recording rec(g.data());
    g_leaf_start = g.data();
    g_leaf_length = n;
    fft_internal::fft_leaf(n, flag, g.data());
    g_leaf_start = nullptr;

    std::vector<Call> want = {F(n, 0, flag)};
    for (const Call &c : leaf_stages(n, 0, flag)) {
      want.push_back(c);
    }
    EXPECT_EQ(g_calls, want);
  }
  ASSERT_EQ(g_snapshots.size(), 4u);
  const int q = n / 4;
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const std::vector<double> &snap = g_snapshots[static_cast<std::size_t>(r)];
    EXPECT_TRUE(test_support::bitwise_equal(snap.data(), g.data(), r * q));
    EXPECT_TRUE(
        test_support::bitwise_equal(snap.data() + r * q, input.data() + r * q, (4 - r) * q));
  }
  EXPECT_TRUE(g.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(Cases, LeafSteps,
                         testing::Values(LeafCase{256, 1}, LeafCase{256, 0}, LeafCase{512, 1},
                                         LeafCase{512, 0}, LeafCase{512, 2}, LeafCase{256, -1},
                                         LeafCase{512, 65536}),
                         [](const testing::TestParamInfo<LeafCase> &p) {
                           std::string name = "n";
                           name += std::to_string(p.param.n);
                           name += p.param.flag < 0 ? "_flag_minus" : "_flag";
                           name += std::to_string(p.param.flag < 0 ? -p.param.flag : p.param.flag);
                           return name;
                         });

// --- dispatch by length ------------------------------------------------------------

// Which stages and leaves the entry runs itself. The backward first stage is
// not wrapped, so the backward path shows only what follows it.
TEST(Dispatch, EachLengthClassRunsItsSchedule) {
  struct Case {
    int n;
    std::vector<Call> forward; // at depth 0, without the walk for n > 512
  };
  const std::vector<Case> cases = {
      {4, {}},
      {8, {}},
      {16, {}},
      {32, {}},
      {64, {S(64, 0)}},
      {128, {S(128, 0)}},
      {256, {S(256, 0), F(256, 0, 1)}},
      {512, {S(512, 0), F(512, 0, 1)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    for (int direction : {1, -1}) {
      SCOPED_TRACE(direction);
      Guarded g = random_block(c.n, 3);
      Recording rec(g.data());
      fft_complex(c.n, direction, g.data());
      std::vector<Call> want = c.forward;
      if (direction < 0 && !want.empty()) {
        want.erase(want.begin());
      }
      EXPECT_EQ(at_depth(g_calls, 0), want);
      expect_leaf_internals(g_calls);
    }
  }
  // Above 512 doubles the first stage is followed by the walk, whose first
  // step is the stage of the last quarter.
  for (int n : {1024, 2048}) {
    SCOPED_TRACE(n);
    Guarded g = random_block(n, 3);
    Recording rec(g.data());
    fft_complex(n, 1, g.data());
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], S(n, 0));
    EXPECT_EQ(g_calls[1], S(n / 4, 3 * n / 4));
  }
}

// --- the walk ------------------------------------------------------------------------

struct WalkCase {
  int n;
  std::vector<Call> calls; // what fft_recursive runs itself, in order
};

const WalkCase kWalk1024 = {1024,
                            {S(256, 768), F(256, 768, 1), S(256, 512), F(256, 512, 1), O(256, 256),
                             F(256, 256, 0), S(256, 0), F(256, 0, 1)}};

const WalkCase kWalk2048 = {2048,
                            {S(512, 1536), F(512, 1536, 1), S(512, 1024), F(512, 1024, 1),
                             O(512, 512), F(512, 512, 0), S(512, 0), F(512, 0, 1)}};

const WalkCase kWalk4096 = {4096,
                            {
                                S(1024, 3072), S(256, 3840),    F(256, 3840, 1), // leaf 0
                                S(256, 3584),  F(256, 3584, 1),                  // leaf 1
                                O(256, 3328),  F(256, 3328, 0),                  // leaf 2
                                S(256, 3072),  F(256, 3072, 1),                  // leaf 3
                                S(1024, 2048), S(256, 2816),    F(256, 2816, 1), // leaf 4
                                S(256, 2560),  F(256, 2560, 1),                  // leaf 5
                                O(256, 2304),  F(256, 2304, 0),                  // leaf 6
                                S(256, 2048),  F(256, 2048, 1),                  // leaf 7
                                O(1024, 1024), O(256, 1792),    F(256, 1792, 0), // leaf 8
                                S(256, 1536),  F(256, 1536, 1),                  // leaf 9
                                O(256, 1280),  F(256, 1280, 0),                  // leaf 10
                                S(256, 1024),  F(256, 1024, 1),                  // leaf 11
                                S(1024, 0),    S(256, 768),     F(256, 768, 1),  // leaf 12
                                S(256, 512),   F(256, 512, 1),                   // leaf 13
                                O(256, 256),   F(256, 256, 0),                   // leaf 14
                                S(256, 0),     F(256, 0, 1),                     // leaf 15
                            }};

const WalkCase kWalk8192 = {8192,
                            {
                                S(2048, 6144), S(512, 7680),    F(512, 7680, 1), // leaf 0
                                S(512, 7168),  F(512, 7168, 1),                  // leaf 1
                                O(512, 6656),  F(512, 6656, 0),                  // leaf 2
                                S(512, 6144),  F(512, 6144, 1),                  // leaf 3
                                S(2048, 4096), S(512, 5632),    F(512, 5632, 1), // leaf 4
                                S(512, 5120),  F(512, 5120, 1),                  // leaf 5
                                O(512, 4608),  F(512, 4608, 0),                  // leaf 6
                                S(512, 4096),  F(512, 4096, 1),                  // leaf 7
                                O(2048, 2048), O(512, 3584),    F(512, 3584, 0), // leaf 8
                                S(512, 3072),  F(512, 3072, 1),                  // leaf 9
                                O(512, 2560),  F(512, 2560, 0),                  // leaf 10
                                S(512, 2048),  F(512, 2048, 1),                  // leaf 11
                                S(2048, 0),    S(512, 1536),    F(512, 1536, 1), // leaf 12
                                S(512, 1024),  F(512, 1024, 1),                  // leaf 13
                                O(512, 512),   F(512, 512, 0),                   // leaf 14
                                S(512, 0),     F(512, 0, 1),                     // leaf 15
                            }};

class Walk : public testing::TestWithParam<WalkCase> {};

// Through the public entry in both directions: the forward path starts with
// the whole array's stage, then both run the same walk, call for call, and
// every leaf runs its own four quarter stages.
TEST_P(Walk, FollowsTheTableCallForCall) {
  const WalkCase &c = GetParam();
  for (int direction : {1, -1}) {
    SCOPED_TRACE(direction);
    Guarded g = random_block(c.n, 5);
    Recording rec(g.data());
    fft_complex(c.n, direction, g.data());
    std::vector<Call> want;
    if (direction >= 0) {
      want.push_back(S(c.n, 0));
    }
    want.insert(want.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(at_depth(g_calls, 0), want);
    expect_leaf_internals(g_calls);
    EXPECT_TRUE(g.guards_intact());
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Walk, testing::Values(kWalk1024, kWalk2048, kWalk4096, kWalk8192),
                         [](const testing::TestParamInfo<WalkCase> &p) {
                           return std::to_string(p.param.n);
                         });

// The same walk, described recursively: a block runs its stage, then finishes
// its quarters from the last to the first; a leaf is finished once its own
// stage has run. Quarter kinds: plain -> plain, odd, plain, plain; odd ->
// plain, odd, plain, odd. The root's stage belongs to the caller.
void expected_walk(int L, std::ptrdiff_t offset, int length, bool plain, bool root,
                   std::vector<Call> &out) {
  if (!root) {
    out.push_back(plain ? S(length, offset) : O(length, offset));
  }
  if (length == L) {
    out.push_back(F(L, offset, plain ? 1 : 0));
    return;
  }
  const int q = length / 4;
  for (int r = 3; r >= 0; --r) {
    const bool quarter_plain = r == 0 || r == 2 || (r == 3 && plain);
    expected_walk(L, offset + r * q, q, quarter_plain, false, out);
  }
}

TEST(WalkModel, AgreesWithTheRecursiveDescriptionUpTo2To20) {
  for (int log2n = 10; log2n <= 20; ++log2n) {
    const int n = 1 << log2n;
    SCOPED_TRACE(n);
    const int L = log2n % 2 == 0 ? 256 : 512;
    std::vector<Call> want;
    expected_walk(L, 0, n, true, true, want);

    // Count check: every block of levels 0 to T - 1 gets exactly one stage.
    int blocks = 0;
    for (int len = n / 4; len >= L; len /= 4) {
      blocks += n / len;
    }
    int stages = 0;
    for (const Call &c : want) {
      stages += c.routine == Routine::leaf ? 0 : 1;
    }
    ASSERT_EQ(stages, blocks);

    Guarded g(n); // the walk's data do not matter here; zeros are fastest to check
    Recording rec(g.data());
    fft_internal::fft_recursive(n, g.data());
    EXPECT_EQ(at_depth(g_calls, 0), want);
    EXPECT_EQ(g_calls.size(), want.size() + 4 * static_cast<std::size_t>(n / L));
    EXPECT_TRUE(g.guards_intact());
  }
}

// For n = 8192: 4 stages of 2048 doubles and 16 of 512, one per block below
// the root, and 16 leaves.
TEST(WalkModel, StageCountFor8192) {
  Guarded g(8192);
  Recording rec(g.data());
  fft_internal::fft_recursive(8192, g.data());
  int stages_2048 = 0;
  int stages_512 = 0;
  int leaves = 0;
  for (const Call &c : at_depth(g_calls, 0)) {
    if (c.routine == Routine::leaf) {
      ++leaves;
    } else if (c.length == 2048) {
      ++stages_2048;
    } else if (c.length == 512) {
      ++stages_512;
    } else {
      ADD_FAILURE() << c;
    }
  }
  EXPECT_EQ(stages_2048 + stages_512, 20);
  EXPECT_EQ(stages_2048, 4);
  EXPECT_EQ(stages_512, 16);
  EXPECT_EQ(leaves, 16);
}

// --- fft_tree_stage ------------------------------------------------------------------

struct TreeCase {
  int k;
  int flag;   // expected split flag
  int levels; // s: the largest block that ends with leaf k is 4^s * L long
};

class TreeStage : public testing::TestWithParam<TreeCase> {};

// Stages of one kind from the largest block that ends with leaf k down to the
// leaf itself, all ending at j; the return value is that kind.
TEST_P(TreeStage, RunsTheBlocksEndingWithLeafAndReturnsTheirKind) {
  const TreeCase &c = GetParam();
  for (int L : {256, 512}) {
    SCOPED_TRACE(L);
    const int n = 64 * L;
    const int j = n - L; // any leaf end with room for 4^s * L doubles before it
    Guarded g(n);
    Recording rec(g.data());
    const int flag = fft_internal::fft_tree_stage(L, j, c.k, g.data());
    EXPECT_EQ(flag, c.flag);
    std::vector<Call> want;
    int len = L;
    for (int s = 0; s < c.levels; ++s) {
      len *= 4;
    }
    for (; len >= L; len /= 4) {
      want.push_back(c.flag != 0 ? S(len, j - len) : O(len, j - len));
    }
    EXPECT_EQ(g_calls, want);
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

// n = 4096 before leaf 8: the odd quarter 1 of the array and its last quarter.
TEST(TreeStageExample, Leaf8Of4096) {
  Guarded g(4096);
  Recording rec(g.data());
  EXPECT_EQ(fft_internal::fft_tree_stage(256, 2048, 8, g.data()), 0);
  EXPECT_EQ(g_calls, (std::vector<Call>{O(1024, 1024), O(256, 1792)}));
}

} // namespace
