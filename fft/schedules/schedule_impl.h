// The schedules, written once over a path (lanes.h): the same stages and
// kernels on the same blocks as schedules.h describes, with the kernels of a
// block run in groups of the path's lanes. Each kernel and each stage touches
// only its own block, so the order in which disjoint blocks are finished
// changes no bit. Within one call of a schedule, the stages of every kind and
// length take their platform values from one memo (trig_memo.h). Included by
// each instruction set's translation unit; internal linkage.
#ifndef FFT_SCHEDULES_SCHEDULE_IMPL_H
#define FFT_SCHEDULES_SCHEDULE_IMPL_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fft/kernels/kernel_impl.h"
#include "fft/schedules/tree.h"
#include "fft/stages/stage_impl.h"
#include "fft/stages/trig_memo.h"

namespace fft_internal {
namespace {

template <typename Path> inline void kernels8(double *const *blocks, int count) {
  run_kernel<Path, kernel8_plain>(blocks, count);
}
template <typename Path> inline void kernels8_odd(double *const *blocks, int count) {
  run_kernel<Path, kernel8_odd>(blocks, count);
}
template <typename Path> inline void kernels16(double *const *blocks, int count) {
  run_kernel<Path, kernel16_plain>(blocks, count);
}
template <typename Path> inline void kernels16_odd(double *const *blocks, int count) {
  run_kernel<Path, kernel16_odd>(blocks, count);
}

// Finishes an array of 64 or 128 doubles after its first stage: the quarters
// of the plain array (tree.h), quarter 1 the odd one, take the kernels. Each quarter
// is left in bit-reversed order, which makes the whole array bit-reversed.
// Every length other than 128 is served as 64. The kernels are inlined whole,
// as in leaf_kernels.
template <typename Path> [[gnu::flatten]] void blocks_small(int n, double *a) {
  const int quarter = n == 128 ? 32 : 16;
  double *plain[3] = {a, a + 2 * quarter, a + 3 * quarter};
  double *odd[1] = {a + quarter};
  if (n == 128) {
    kernels16<Path>(plain, 3);
    kernels16_odd<Path>(odd, 1);
  } else {
    kernels8<Path>(plain, 3);
    kernels8_odd<Path>(odd, 1);
  }
}

// The stage of a block of len doubles of the given kind, with the platform's
// values that the call's memo keeps for that kind and length.
template <typename Path>
inline void block_stage(block_kind kind, int len, double *block, trig_memo &memo) {
  if (len < 32) {
    return;
  }
  if (const double *table = memo.table(kind, len); table != nullptr) {
    if (kind == block_kind::plain) {
      plain_stage_table<Path, false>(len, block, table);
    } else {
      odd_stage_table<Path>(len, block, table);
    }
  } else if (kind == block_kind::plain) {
    plain_stage<Path, false>(len, block, memo.of(kind, len));
  } else {
    odd_stage_with<Path>(len, block, memo.of(kind, len));
  }
}

// The kernels of a leaf: the sub-quarters that take the plain kernel and those
// that take the odd one, added to the two lists.
struct kernel_lists {
  double *plain[44];
  double *odd[24];
  int plain_count = 0;
  int odd_count = 0;
};

// Finishing a leaf of 256 or 512 doubles whose own stage has already run: one
// more stage on each quarter, then the straight-line kernels on the sixteen
// sub-quarters, leaving the leaf's transform in bit-reversed order.
//
// The quarters and their sub-quarters follow tree.h from the leaf's kind
// (split non-zero: plain), so only quarter 3 and its last sub-quarter depend
// on it. The four stages run first, and the kernels are gathered by kind, to
// run in groups.
template <block_kind leaf> inline void gather_kernels(int n, double *a, kernel_lists &lists) {
  const int s = n == 512 ? 32 : 16; // a sub-quarter, in doubles
  [&]<int... sub>(std::integer_sequence<int, sub...>) {
    ((quarter_kind(quarter_kind(leaf, sub / 4), sub % 4) == block_kind::plain
          ? lists.plain[lists.plain_count++] = a + sub * s
          : lists.odd[lists.odd_count++] = a + sub * s),
     ...);
  }
  (std::make_integer_sequence<int, 16>{});
}

template <typename Path, block_kind leaf>
inline void leaf_stages_of(int n, double *a, kernel_lists &lists, trig_memo &memo) {
  const int q = n == 512 ? 128 : 64; // a quarter, in doubles
  // Unrolled, so that every kind is a constant.
  [&]<int... quarter>(std::integer_sequence<int, quarter...>) {
    (block_stage<Path>(quarter_kind(leaf, quarter), q, a + quarter * q, memo), ...);
  }
  (std::make_integer_sequence<int, 4>{});
  gather_kernels<leaf>(n, a, lists);
}

// A leaf of 256 or 512 doubles whose own stage is still due: its stage and its
// quarters' stages, its kernels added to the lists. A leaf of 256 doubles
// runs the two levels in one pass where the memo has tables for all three
// (stage_pair_table); one of 512 doubles runs them one after the other, which
// measured faster for it (doc/engine.md).
template <typename Path, block_kind leaf>
inline void leaf_with_stage_of(int n, double *a, kernel_lists &lists, trig_memo &memo) {
  if (n != 512) {
    if (const double *self = memo.table(leaf, 256); self != nullptr) {
      const double *plain_q = memo.table(block_kind::plain, 64);
      const double *odd_q = memo.table(block_kind::odd, 64);
      if (plain_q != nullptr && odd_q != nullptr) {
        stage_pair_table<Path, leaf, 256>(a, self, plain_q, odd_q);
        gather_kernels<leaf>(256, a, lists);
        return;
      }
    }
  }
  const int length = n == 512 ? 512 : 256;
  block_stage<Path>(leaf, length, a, memo);
  leaf_stages_of<Path, leaf>(length, a, lists, memo);
}

template <typename Path>
void leaf_with_stage(int n, int split, double *a, kernel_lists &lists, trig_memo &memo) {
  if (split != 0) {
    leaf_with_stage_of<Path, block_kind::plain>(n, a, lists, memo);
  } else {
    leaf_with_stage_of<Path, block_kind::odd>(n, a, lists, memo);
  }
}

template <typename Path>
void leaf_stages(int n, int split, double *a, kernel_lists &lists, trig_memo &memo) {
  if (split != 0) {
    leaf_stages_of<Path, block_kind::plain>(n, a, lists, memo);
  } else {
    leaf_stages_of<Path, block_kind::odd>(n, a, lists, memo);
  }
}

// The gathered kernels, in groups of the path's lanes (a rest of up to half a
// group on the narrower path). The kernels and their groups are inlined here
// whole (flatten), so that how much stage code the schedules inline around
// them does not decide whether the straight-line networks become calls.
template <typename Path> [[gnu::flatten]] void leaf_kernels(int n, const kernel_lists &lists) {
  if (n == 512) {
    kernels16<Path>(lists.plain, lists.plain_count);
    kernels16_odd<Path>(lists.odd, lists.odd_count);
  } else {
    kernels8<Path>(lists.plain, lists.plain_count);
    kernels8_odd<Path>(lists.odd, lists.odd_count);
  }
}

// Finishes a leaf of 256 or 512 doubles whose own stage has already run.
// Every length other than 512 is served as 256.
template <typename Path> void leaf(int n, int split, double *a) {
  kernel_lists lists;
  trig_memo memo;
  // Three of the four quarters are plain and share a table.
  stage_tables_with<plain_table_doubles(128)> tables(n / 4, 0);
  memo.keep_tables(tables);
  leaf_stages<Path>(n, split, a, lists, memo);
  leaf_kernels<Path>(n, lists);
}

// ---------------------------------------------------------------------------
// The schedule of 64 doubles with the final reordering folded into the
// kernels' stores, on paths of four blocks to a value.
//
// After the schedule, position Q of the array holds X[br(Q)], and the
// reordering moves it to position br(Q) (negating its imaginary part on the
// backward path). With the array cut into blocks of P kernel points, Q = b·P +
// m lands at br(Q) = br(m)·(N/P) + br(b). So if a group's four lanes hold
// blocks whose br(b) are four consecutive values, the four lanes' outputs for
// one m go to four consecutive points, and the kernels' stores put everything
// in place: the same values in the same places, only moved, so the same bits
// as the schedule followed by the reordering.

// Runs the plain kernel on lanes 0, 1 and 3 of `group` and the odd one on
// lane 2, and stores output m of lane i at point br(m)·stride + i of `out`.
// Every block is read before anything is stored, so `out` may overlap the
// group.
template <typename Path, typename Plain, typename Odd, bool conjugated>
inline void run_group_reordered(double *const *group, double *out, int stride) {
  using T = typename Path::block_lanes;
  constexpr int points = Plain::points;
  constexpr int bits = points == 16 ? 4 : 3;
  T x[2 * points];
  for (int d = 0; d < 2 * points; d += 4) {
    Path::load_blocks(group, d, x + d);
  }
  T y[2 * points];
  for (int d = 0; d < 2 * points; ++d) {
    y[d] = x[d];
  }
  Plain::template run<T>(x);
  Odd::template run<T>(y);
  for (int m = 0; m < points; ++m) {
    Path::template store_points<conjugated>(out + 2 * stride * bit_reversed(m, bits),
                                            Path::lane2_from(x[2 * m], y[2 * m]),
                                            Path::lane2_from(x[2 * m + 1], y[2 * m + 1]));
  }
}

// blocks_small followed by the reordering, for 64 doubles whose own stage has
// run (forward: fft_stage; backward: fft_stage_first_conj, and then the
// conjugating reordering): the four quarters (plain, odd, plain, plain) in
// one group, lane i holding quarter br(i), so that quarter 1, the odd one, is
// lane 2. (At 128 doubles the two 16-point kernels side by side spill more
// than the reordering costs, so that length keeps the two steps.)
template <typename Path, bool conjugated> [[gnu::flatten]] void blocks64_reordered(double *a) {
  double *group[4] = {a, a + 32, a + 16, a + 48};
  run_group_reordered<Path, kernel8_plain, kernel8_odd, conjugated>(group, a, 4);
}

// The kind of the block whose index from the end among its siblings is the
// low base-4 digit of i (non-zero): 1, 2 and 3 are quarters 2, 1 and 0.
constexpr block_kind leaf_digit_kind(int i) {
  return quarter_kind(block_kind::plain, 3 - (i & 3));
}

// Stages due before leaf k (k >= 1), whose last double is a[j - 1].
//
// Write k = 4^s * i with i mod 4 != 0. The blocks that end with leaf k are the
// leaf itself and its enclosing blocks up to level s, 4^s * L doubles long;
// none of them has had its stage yet, and all share one kind: the level-s
// block is quarter 2 (i mod 4 = 1, plain), quarter 1 (2, odd) or quarter 0
// (3, plain) of its parent, and the blocks below it are last quarters, which
// take the kind of their parent. Their stages run from the largest down to
// the leaf itself; the leaf's quarters get theirs inside fft_leaf.
//
// Lengths: within the walk 4^s * L <= k * L < n and n / L is a power of 4, so
// the largest block is at most n / 4 doubles and every value fits an int. len
// is still held in 64 bits: a positive int k has s <= 15, so 4^s * L stays
// below 2^62 for any int L, and the repeated 4 * len cannot overflow on its
// way up even for an index the walk does not produce (n may be 2^30).
//
// With leaf_too false the leaf's own stage is left to the caller.
template <typename Path>
int tree_stage(int L, int j, int k, double *a, trig_memo &memo, bool leaf_too = true) {
  assert(k >= 1);
  if ((k & 3) != 0) {
    const block_kind kind = leaf_digit_kind(k);
    if (leaf_too) {
      block_stage<Path>(kind, L, a + (j - L), memo);
    }
    return split_of(kind);
  }
  std::int64_t len = L;
  int i = k;
  do {
    len = 4 * len;
    i = i >> 2;
  } while ((i & 3) == 0);
  const block_kind kind = leaf_digit_kind(i);
  assert(len <= j);
  const std::int64_t stop = leaf_too ? 128 : L;
  while (len > stop) {
    block_stage<Path>(kind, static_cast<int>(len), a + (static_cast<std::ptrdiff_t>(j) - len),
                      memo);
    len = len / 4;
  }
  return split_of(kind);
}

// tree_stage on its own, for callers outside a walk.
template <typename Path> int tree_stage_alone(int L, int j, int k, double *a) {
  trig_memo memo;
  return tree_stage<Path>(L, j, k, a, memo);
}

// Finishes a block of n > 512 doubles whose own stage has already run, plain
// (split non-zero) or odd.
//
// The array is a tree of blocks: each block of more than L doubles splits into
// four quarters, down to leaves of L = 256 or 512 doubles (n divided by 4 until
// at most 512). The walk visits the leaves from the end of the array to its
// start, depth first, and keeps only the leaf index k (counted from the end)
// and j, the double index just past leaf k. A block's stage is due when its
// last leaf is reached, which is the first of its leaves the walk meets; the
// base-4 digits of k tell fft_tree_stage which blocks those are and their kind.
//
// All indices stay below n <= 2^30 and k below n / 256, so ints suffice here.
template <typename Path> void recursive(int n, int split, double *a) {
  assert(n > 512);
  // Leaf 0 ends the block, and so do the blocks of every level above it, last
  // quarters of the kind of the block: their stages run largest first, the
  // block's own stage having run already.
  const block_kind top = kind_of(split);
  trig_memo memo;
  // The blocks of n/16 doubles and less come 16 times or more, of both kinds,
  // and share tables; those of n/4 come four times, only one of them odd, and
  // the three plain ones repay a table up to 1024 doubles (measured: 4% at
  // 4096 doubles; at 2048 doubles, for 8192, no gain).
  stage_tables_with<walk_table_doubles> tables(n / 4 <= 1024 ? n / 4 : n / 16, n / 16);
  memo.keep_tables(tables);
  int m = n;
  while (m > 512) {
    m = m / 4;
  }
  for (int len = n / 4; len > m; len = len / 4) {
    block_stage<Path>(top, len, a + (n - len), memo);
  }

  // Leaves go four at a time: the leaves 4i to 4i + 3 (from the end) are the
  // quarters of one block, and once the stages that tree_stage runs before
  // leaf 4i, down to that block's, have run, the four touch only their own
  // doubles. So each runs its own stage with its quarters' stages, and their
  // 64 kernels run after, in full groups; no bit changes, since disjoint
  // blocks are independent.
  for (int k = 0; k < n / m; k += 4) {
    const int j = n - k * m; // just past leaf k, the last of the four
    const int leaf_split = k == 0 ? split : tree_stage<Path>(m, j, k, a, memo, false);
    kernel_lists lists;
    leaf_with_stage<Path>(m, leaf_split, a + (j - m), lists, memo);
    // Leaves k + 1, k + 2 and k + 3 before it (quarters 2, 1 and 0 of their
    // block), whose only due stage is their own.
    for (int r = 1; r < 4; ++r) {
      leaf_with_stage<Path>(m, split_of(leaf_digit_kind(r)), a + (j - (r + 1) * m), lists, memo);
    }
    leaf_kernels<Path>(m, lists);
  }
}

} // namespace
} // namespace fft_internal

#endif
