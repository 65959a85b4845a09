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
// stage, then fft_recursive or the same walk for an odd block). The bit reversal exchanges tiles of
// points: position p = (hi, mid, lo) receives br(p) = (br(lo), br(mid), br(hi)), so the tiles of
// mid and br(mid) exchange with each other only, and distinct pairs of tiles
// go to distinct threads. Every double sees the same operations in the same
// order as on one thread.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "fft/entry/lengths.h"
#include "fft/fft.h"
#include "fft/schedules/schedules.h"
#include "fft/stages/stages.h"
#include "fft/threads/share_out.h"
#include "fft/threads/thread_count.h"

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

// The reversal of the low `bits` bits of v.
std::size_t reverse_bits(std::size_t v, int bits) {
  std::size_t r = 0;
  for (int i = 0; i < bits; ++i) {
    r = (r << 1) | ((v >> i) & 1);
  }
  return r;
}

// Tiles of 2^kTileBits by 2^kTileBits points: the rows of a tile lie a
// power of two apart, so each is read and written whole, through a buffer on
// the stack, and the transposition happens there.
constexpr int kTileBits = 4;

// Position p of the N = 2^bits points receives point br(p), for the tiles of
// one `mid` value and of its mirror br(mid) >= mid (the same tile when they
// are equal); Conj also negates every imaginary part.
template <bool Conj> void reverse_tiles(int bits, std::size_t mid, double *a) {
  constexpr std::size_t side = std::size_t{1} << kTileBits;
  constexpr std::size_t row = 2 * side; // doubles in a row of a tile
  const int mid_bits = bits - 2 * kTileBits;
  const std::size_t rmid = reverse_bits(mid, mid_bits);
  const int hi_shift = bits - kTileBits;
  std::size_t rev[side];
  for (std::size_t i = 0; i < side; ++i) {
    rev[i] = reverse_bits(i, kTileBits);
  }
  const auto row_of = [&](std::size_t hi, std::size_t m) {
    return a + 2 * ((hi << hi_shift) | (m << kTileBits));
  };
  double tile[side * row];
  double mirror[side * row];
  for (std::size_t hi = 0; hi < side; ++hi) {
    std::memcpy(tile + hi * row, row_of(hi, mid), row * sizeof(double));
  }
  if (rmid != mid) {
    for (std::size_t hi = 0; hi < side; ++hi) {
      std::memcpy(mirror + hi * row, row_of(hi, rmid), row * sizeof(double));
    }
  }
  // Position (hi, m, lo) receives point (br(lo), br(m), br(hi)): from the
  // other tile's buffer, row br(lo) and column br(hi).
  const auto fill = [&](std::size_t m, const double *from) {
    for (std::size_t hi = 0; hi < side; ++hi) {
      double *out = row_of(hi, m);
      for (std::size_t lo = 0; lo < side; ++lo) {
        const double *p = from + rev[lo] * row + 2 * rev[hi];
        out[2 * lo] = p[0];
        out[2 * lo + 1] = Conj ? -p[1] : p[1];
      }
    }
  };
  if (rmid != mid) {
    fill(mid, mirror);
    fill(rmid, tile);
  } else {
    fill(mid, tile);
  }
}

template <bool Conj> void reverse_threaded(int n, double *a, int threads) {
  const int bits = std::countr_zero(static_cast<unsigned>(n)) - 1;
  const int mid_bits = bits - 2 * kTileBits;
  const std::size_t mids = std::size_t{1} << mid_bits;
  // The mid values that lead their pair, in chunks of consecutive values.
  constexpr std::size_t kChunk = 64;
  const std::size_t chunks = (mids + kChunk - 1) / kChunk;
  share_out(static_cast<std::size_t>(threads), chunks, [&](std::size_t c) {
    const std::size_t end = (c + 1) * kChunk < mids ? (c + 1) * kChunk : mids;
    for (std::size_t mid = c * kChunk; mid < end; ++mid) {
      if (mid <= reverse_bits(mid, mid_bits)) {
        reverse_tiles<Conj>(bits, mid, a);
      }
    }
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
  // Levels of blocks whose stage is due, until there are enough to share.
  // A level has fewer than 16 * threads blocks (the first power of 4 from
  // 4 * threads up), and a level's parts fewer than its blocks and
  // 2 * threads more.
  constexpr std::size_t kMaxBlocks = 16 * kMaxTransformThreads;
  Block level_blocks[kMaxBlocks];
  Block next_blocks[kMaxBlocks];
  Block *level = level_blocks;
  Block *next = next_blocks;
  std::size_t level_size = 4;
  quarters({Kind::plain, n, a}, level);
  const std::size_t enough = static_cast<std::size_t>(threads) * 4;
  while (level_size < enough && level[0].len / 4 > 4096) {
    // A plain block's stage in parts of its twiddle segments, an odd block's
    // whole.
    struct Part {
      std::size_t block;
      int first;
      int count;
    };
    Part parts[kMaxBlocks + 2 * kMaxTransformThreads];
    std::size_t part_count = 0;
    const std::size_t per_block =
        (2 * static_cast<std::size_t>(threads) + level_size - 1) / level_size;
    for (std::size_t i = 0; i < level_size; ++i) {
      const std::size_t segments = static_cast<std::size_t>(fft_stage_segments(level[i].len));
      const std::size_t cut = level[i].kind == Kind::plain ? std::min(per_block, segments) : 1;
      for (std::size_t c = 0; c < cut; ++c) {
        const std::size_t first = c * segments / cut;
        const std::size_t last = (c + 1) * segments / cut;
        parts[part_count++] = {i, static_cast<int>(64 * first),
                               static_cast<int>(64 * (last - first))};
      }
    }
    share_out(static_cast<std::size_t>(threads), part_count, [&](std::size_t p) {
      const Block &b = level[parts[p].block];
      if (b.kind == Kind::plain) {
        fft_stage_part(b.len, b.a, parts[p].first, parts[p].count);
      } else {
        fft_stage_odd(b.len, b.a);
      }
    });
    for (std::size_t i = 0; i < level_size; ++i) {
      quarters(level[i], next + 4 * i);
    }
    level_size *= 4;
    std::swap(level, next);
  }
  share_out(static_cast<std::size_t>(threads), level_size, [&](std::size_t i) {
    block_stage(level[i]);
    finish(level[i]);
  });
  if (direction < 0) {
    reverse_threaded<true>(n, a, threads);
  } else {
    reverse_threaded<false>(n, a, threads);
  }
}
