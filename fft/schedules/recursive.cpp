#include <cassert>
#include <cstddef>
#include <cstdint>

#include "fft/schedules/schedules.h"
#include "fft/stages/stages.h"

namespace fft_internal {

namespace {

// The stage of a block of len doubles: plain (split != 0) or odd (split == 0).
void block_stage(int split, int len, double *block) {
  if (split != 0) {
    fft_stage(len, block);
  } else {
    fft_stage_odd(len, block);
  }
}

} // namespace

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
int fft_tree_stage(int L, int j, int k, double *a) {
  assert(k >= 1);
  if ((k & 3) != 0) {
    const int split = k & 1;
    block_stage(split, L, a + (j - L));
    return split;
  }
  std::int64_t len = L;
  int i = k;
  do {
    len = 4 * len;
    i = i >> 2;
  } while ((i & 3) == 0);
  const int split = i & 1;
  assert(len <= j);
  while (len > 128) {
    block_stage(split, static_cast<int>(len), a + (static_cast<std::ptrdiff_t>(j) - len));
    len = len / 4;
  }
  return split;
}

// Finishes an array of n > 512 doubles whose own stage has already run.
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
void fft_recursive(int n, double *a) {
  assert(n > 512);
  // Leaf 0 ends the array, and so do the blocks of every level above it: their
  // stages run largest first, the whole array's own stage having run already.
  int m = n;
  while (m > 512) {
    m = m / 4;
    fft_stage(m, a + (n - m));
  }
  fft_leaf(m, 1, a + (n - m));

  int k = 0;
  int j = n - m;
  while (j > 0) {
    k = k + 1;
    const int split = fft_tree_stage(m, j, k, a);
    fft_leaf(m, split, a + (j - m));
    j = j - m;
  }
}

} // namespace fft_internal
