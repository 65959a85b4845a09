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
// stage, then fft_recursive or the same walk for an odd block). The bit
// reversal runs the reordering's tiles in parts of their units, which share
// no point (reorder.h). Every double sees the same operations in the same
// order as on one thread.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "fft/entry/lengths.h"
#include "fft/fft.h"
#include "fft/reorder/reorder.h"
#include "fft/schedules/schedules.h"
#include "fft/stages/stages.h"
#include "fft/threads/share_out.h"

namespace fft_internal {

namespace {

// Shorter arrays are transformed on the calling thread alone.
constexpr int kMinThreadedLength = 1 << 16;

enum class Kind { plain, odd };

struct Block {
  Kind kind;
  int len;
  double *a;
};

void block_stage(const Block &b) {
  if (b.kind == Kind::plain) {
    fft_stage(b.len, b.a);
  } else {
    fft_stage_odd(b.len, b.a);
  }
}

// The four quarters of a block whose stage has run.
void quarters(const Block &b, Block out[4]) {
  const int q = b.len / 4;
  const Kind last = b.kind;
  out[0] = {Kind::plain, q, b.a};
  out[1] = {Kind::odd, q, b.a + q};
  out[2] = {Kind::plain, q, b.a + 2 * q};
  out[3] = {last, q, b.a + 3 * q};
}

// Finishes a block of more than 512 doubles whose own stage has run, leaving
// its transform in bit-reversed order, as the one-thread schedule does.
void finish(const Block &b) {
  if (b.len <= 512) {
    fft_leaf(b.len, b.kind == Kind::plain ? 1 : 0, b.a);
    return;
  }
  if (b.kind == Kind::plain) {
    fft_recursive(b.len, b.a);
    return;
  }
  Block q[4];
  quarters(b, q);
  for (const Block &child : q) {
    block_stage(child);
    finish(child);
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
  // Levels of blocks whose stage is due, until there are enough to share.
  std::vector<Block> level;
  {
    Block top[4];
    quarters({Kind::plain, n, a}, top);
    level.assign(top, top + 4);
  }
  const std::size_t enough = static_cast<std::size_t>(threads) * 4;
  while (level.size() < enough && level[0].len / 4 > 4096) {
    // A plain block's stage in parts of its twiddle segments, an odd block's
    // whole.
    struct Part {
      std::size_t block;
      int first;
      int count;
    };
    std::vector<Part> parts;
    const std::size_t per_block =
        (2 * static_cast<std::size_t>(threads) + level.size() - 1) / level.size();
    for (std::size_t i = 0; i < level.size(); ++i) {
      const std::size_t segments = static_cast<std::size_t>(fft_stage_segments(level[i].len));
      const std::size_t cut = level[i].kind == Kind::plain ? std::min(per_block, segments) : 1;
      for (std::size_t c = 0; c < cut; ++c) {
        const std::size_t first = c * segments / cut;
        const std::size_t last = (c + 1) * segments / cut;
        parts.push_back({i, static_cast<int>(64 * first), static_cast<int>(64 * (last - first))});
      }
    }
    share_out(static_cast<std::size_t>(threads), parts.size(), [&](std::size_t p) {
      const Block &b = level[parts[p].block];
      if (b.kind == Kind::plain) {
        fft_stage_part(b.len, b.a, parts[p].first, parts[p].count);
      } else {
        fft_stage_odd(b.len, b.a);
      }
    });
    std::vector<Block> next;
    next.reserve(level.size() * 4);
    for (const Block &b : level) {
      Block q[4];
      quarters(b, q);
      next.insert(next.end(), q, q + 4);
    }
    level.swap(next);
  }
  share_out(static_cast<std::size_t>(threads), level.size(), [&](std::size_t i) {
    block_stage(level[i]);
    finish(level[i]);
  });
  reverse_threaded(n, a, direction < 0, threads);
}
