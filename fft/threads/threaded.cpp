// The transform of a long array spread over threads, with the same bits as
// fft_complex on one thread.
//
// fft_complex runs the first stage over the whole array, then the stages and
// kernels of the blocks below it, then the bit reversal. Below the first stage
// the blocks are independent: a plain block's quarters are plain, odd, plain,
// plain and an odd block's plain, odd, plain, odd, and each block's stage
// needs only its own doubles. Here the first stage runs in parts of whole
// twiddle segments over the threads (fft_stage_part, whose parts give the
// bits of the whole stage); the stages of the next levels run level by level
// over the threads, plain blocks in parts too, until there are enough blocks
// to share out, and each of those blocks is then finished on one thread (its
// stage, then fft_recursive, the one-thread walk, for its kind). The bit
// reversal runs the reordering's tiles in parts of their units, which share
// no point (reorder.h). Every double sees the same operations in the same
// order as on one thread.
#include <algorithm>
#include <cstddef>

#include "fft/entry/lengths.h"
#include "fft/fft.h"
#include "fft/reorder/reorder.h"
#include "fft/schedules/schedules.h"
#include "fft/schedules/tree.h"
#include "fft/stages/stages.h"
#include "fft/threads/share_out.h"
#include "fft/threads/thread_count.h"

namespace fft_internal {

namespace {

// Shorter arrays are transformed on the calling thread alone.
constexpr int kMinThreadedLength = 1 << 16;

// Block i of the level `depth` of the array's tree (tree.h): n / 4^depth
// doubles at i times that.
struct Block {
  block_kind kind;
  int len;
  double *a;
};

Block block_at(int n, double *a, int depth, std::size_t i) {
  const int len = n >> (2 * depth);
  return {block_kind_at(block_kind::plain, depth, i), len,
          a + static_cast<std::ptrdiff_t>(i) * len};
}

void block_stage(const Block &b) {
  if (b.kind == block_kind::plain) {
    fft_stage(b.len, b.a);
  } else {
    fft_stage_odd(b.len, b.a);
  }
}

// Finishes a block whose own stage has run, leaving its transform in
// bit-reversed order: the one-thread walk of its kind.
void finish(const Block &b) {
  if (b.len <= 512) {
    fft_leaf(b.len, split_of(b.kind), b.a);
  } else {
    fft_recursive(b.len, b.a, split_of(b.kind));
  }
}

// The reordering's tiles in parts of whole units, which share no point.
void reverse_threaded(int n, double *a, bool conj, int threads) {
  const std::ptrdiff_t units = fft_bitrev_tile_units(n);
  const std::ptrdiff_t parts =
      std::min(units, static_cast<std::ptrdiff_t>(threads) * std::ptrdiff_t{8});
  share_out(static_cast<std::size_t>(threads), static_cast<std::size_t>(parts), [&](std::size_t i) {
    const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(i);
    fft_bitrev_tiles(n, a, conj, p * units / parts, (p + 1) * units / parts);
  });
}

} // namespace

} // namespace fft_internal

extern "C" void fft_complex_threads(int n, int direction, double *a, int threads) {
  using namespace fft_internal;
  threads = threads_for_length(n, threads);
  // fft_complex refuses the lengths it does not serve, leaving the array as
  // it is; the threaded stages below assume a power of two.
  if (threads <= 1 || n < kMinThreadedLength || !fft_length_served(n)) {
    fft_complex(n, direction, a);
    return;
  }
  // The first stage in parts of whole twiddle segments, which give the bits
  // of the whole stage in any order.
  const std::size_t top_segments = static_cast<std::size_t>(fft_stage_segments(n));
  const std::size_t top_parts = std::min(top_segments, static_cast<std::size_t>(threads) * 4);
  share_out(static_cast<std::size_t>(threads), top_parts, [&](std::size_t i) {
    const std::size_t first = i * top_segments / top_parts;
    const std::size_t last = (i + 1) * top_segments / top_parts;
    const int from = static_cast<int>(64 * first);
    const int count = static_cast<int>(64 * (last - first));
    if (direction < 0) {
      fft_stage_first_conj_part(n, a, from, count);
    } else {
      fft_stage_part(n, a, from, count);
    }
  });
  // Levels of blocks whose stage is due, until there are enough to share:
  // each block's plain stage in `cut` parts of its twiddle segments, an odd
  // block's whole in its first part.
  const std::size_t enough = static_cast<std::size_t>(threads) * 4;
  int depth = 1;
  for (; (std::size_t{1} << (2 * depth)) < enough && (n >> (2 * depth)) / 4 > 4096; ++depth) {
    const std::size_t blocks = std::size_t{1} << (2 * depth);
    const int len = n >> (2 * depth);
    const std::size_t segments = static_cast<std::size_t>(fft_stage_segments(len));
    const std::size_t per_block = (2 * static_cast<std::size_t>(threads) + blocks - 1) / blocks;
    const std::size_t cut = std::min(per_block, segments);
    share_out(static_cast<std::size_t>(threads), blocks * cut, [&](std::size_t p) {
      const Block b = block_at(n, a, depth, p / cut);
      const std::size_t c = p % cut;
      if (b.kind == block_kind::odd) {
        if (c == 0) {
          fft_stage_odd(b.len, b.a);
        }
        return;
      }
      const std::size_t first = c * segments / cut;
      const std::size_t last = (c + 1) * segments / cut;
      fft_stage_part(b.len, b.a, static_cast<int>(64 * first),
                     static_cast<int>(64 * (last - first)));
    });
  }
  share_out(static_cast<std::size_t>(threads), std::size_t{1} << (2 * depth), [&](std::size_t i) {
    const Block b = block_at(n, a, depth, i);
    block_stage(b);
    finish(b);
  });
  reverse_threaded(n, a, direction < 0, threads);
}
