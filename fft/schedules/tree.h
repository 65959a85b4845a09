// The tree of blocks below the first stage, described once for the one-thread
// schedules and the threaded transform. A block of n doubles whose stage has
// run splits into four quarters of n/4 doubles: a plain block's quarters are
// plain, odd, plain, plain and an odd block's plain, odd, plain, odd (the
// stages in stages.h); each quarter's stage and everything below it needs only
// its own doubles. Nothing is kept: a block's kind and place follow from its
// parent's, or from a leaf's index (schedule_impl.h).
#ifndef FFT_SCHEDULES_TREE_H
#define FFT_SCHEDULES_TREE_H

namespace fft_internal {

enum class block_kind { plain, odd };

// The kind of quarter q (0 to 3) of a block of kind `parent`: quarter 1 is
// odd, quarter 3 takes its parent's kind, quarters 0 and 2 are plain.
constexpr block_kind quarter_kind(block_kind parent, int q) {
  return q == 1 ? block_kind::odd : q == 3 ? parent : block_kind::plain;
}

// The kind of block i (0 to 4^depth - 1, in array order) of the level
// `depth` below a block of kind `top`: its base-4 digits, from the highest,
// are the quarters taken on the way down.
constexpr block_kind block_kind_at(block_kind top, int depth, unsigned long long i) {
  block_kind kind = top;
  for (int d = depth - 1; d >= 0; --d) {
    kind = quarter_kind(kind, static_cast<int>((i >> (2 * d)) & 3));
  }
  return kind;
}

// The flag of the leaf and walk schedules: non-zero for a plain block.
constexpr int split_of(block_kind kind) {
  return kind == block_kind::plain ? 1 : 0;
}
constexpr block_kind kind_of(int split) {
  return split != 0 ? block_kind::plain : block_kind::odd;
}

} // namespace fft_internal

#endif
