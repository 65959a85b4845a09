// The transform of a long array spread over threads, with the same bits as
// fft_complex on one thread.
//
// fft_complex runs the first stage over the whole array, then the stages and
// kernels of the blocks below it, then the bit reversal. Below the first stage
// the blocks are independent: a plain block's quarters are plain, odd, plain,
// plain and an odd block's plain, odd, plain, odd (tree.h), and each block's
// stage needs only its own doubles. Here the stages of the top levels run
// level by level over the threads, each block's stage in parts of whole
// twiddle segments (whose parts give the bits of the whole stage), until the
// blocks are short enough to stay in a core's cache and many enough to share
// out; each of those blocks is then finished on one thread (its stage, then
// fft_recursive, the one-thread walk, for its kind). The bit reversal runs the
// reordering's tiles in parts of their units, which share no point
// (reorder.h). Every double sees the same operations in the same order as on
// one thread.
//
// These phases (each pass of the top levels, the finished blocks, the bit
// reversal) run as one job of the pool (share_out_phases), whose threads go
// from one phase to the next as the phase before ends. Joining a job costs
// microseconds, as much as a short phase's work (doc/timings.md has the
// measurement against one job per phase).
//
// Above the caches a level costs a pass over memory, whatever its work: so
// the levels go two at a time where they can, a block's stage and its
// quarters' stages in one pass (fft_stage_pair_part, column group by column
// group), which halves the passes of the top levels.
#include <algorithm>
#include <cassert>
#include <cstddef>

#include "fft/entry/lengths.h"
#include "fft/fft.h"
#include "fft/reorder/reorder.h"
#include "fft/schedules/schedules.h"
#include "fft/schedules/tree.h"
#include "fft/stages/stages.h"
#include "fft/threads/share_out.h"
#include "fft/threads/thread_count.h"
#include "fft/threads/threaded.h"

namespace fft_internal {

namespace {

// Blocks of at most this many doubles are finished on one thread: 2 MiB,
// whose own stage streams through a core's second-level cache once, after
// which its quarters stay there.
constexpr int kFinishedDoubles = 1 << 18;
// And never shorter than this, whatever the threads.
constexpr int kShortestShared = 1 << 12;
// Finished blocks to a thread, at least: enough that a thread slowed down by
// other work leaves its share to the others. With 8 threads at 2^18 and 2^19
// doubles, 16 blocks took 0.85 to 0.9 of the time of 64 blocks, whose extra
// level costs one more exchange of the array between cores (medians of
// interleaved runs in one process); 15 threads take 64 blocks either way.
constexpr std::size_t kFinishedPerThread = 2;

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

// The form of a block's stage: the first stage of the backward transform
// conjugates.
stage_form form_of(const Block &b, bool conj) {
  if (b.kind == block_kind::odd) {
    return stage_form::odd;
  }
  return conj ? stage_form::plain_conj : stage_form::plain;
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

// Parts to cut each of `blocks` blocks into, so that there are about 4 parts
// to a thread, and no more than `most`.
std::size_t parts_per_block(int threads, std::size_t blocks, std::size_t most) {
  const std::size_t wanted = 4 * static_cast<std::size_t>(threads);
  return std::clamp((wanted + blocks - 1) / blocks, std::size_t{1}, most);
}

// One phase of the threaded transform: its tasks run at once, each on
// whichever thread takes it, and all of them before any task of the next
// phase.
struct phase {
  enum class op {
    level,     // the stages of the blocks of `depth`, each in `parts` parts of whole segments
    pair_cut,  // the cuts between the `parts` ranges of each block's pair of levels
    pair_part, // the pair of levels of each block of `depth`, in `parts` ranges
    finish,    // the blocks of `depth`, each finished on one thread
    reverse,   // the bit reversal, in `parts` parts of whole units
  };
  op what;
  int depth;
  bool conj; // the stage is the first one of the backward transform
  std::size_t parts;
  std::size_t count; // tasks
};

// The threaded transform of n doubles: its phases, and task i of each.
class schedule {
public:
  schedule(int n, double *a, bool conj, int threads) : n_(n), a_(a), conj_(conj) {
    // The levels above the finished blocks, two at a time from the top; the
    // level left over, if any, alone at the bottom, where its blocks are
    // shortest. The first stage is the only one that conjugates.
    const int last = finished_depth(n, threads);
    int depth = 0;
    for (; depth + 1 < last; depth += 2) {
      add_pair(depth, threads);
    }
    if (depth < last) {
      add_level(depth, threads);
      ++depth;
    }
    add({phase::op::finish, depth, false, 1, std::size_t{1} << (2 * depth)});
    const std::ptrdiff_t units = fft_bitrev_tile_units(n);
    const std::ptrdiff_t parts =
        std::min(units, static_cast<std::ptrdiff_t>(threads) * std::ptrdiff_t{8});
    add({phase::op::reverse, 0, conj, static_cast<std::size_t>(parts),
         static_cast<std::size_t>(parts)});
  }

  int phases() const {
    return phases_;
  }
  const std::size_t *counts() const {
    return counts_;
  }

  void run(int k, std::size_t i) const {
    const phase &p = phase_[k];
    switch (p.what) {
    case phase::op::level:
      level_part(p, i);
      break;
    case phase::op::pair_cut: {
      const Block b = block_at(n_, a_, p.depth, i / (p.parts - 1));
      fft_stage_pair_cut(form_of(b, p.conj), b.len, b.a, edge(p, i % (p.parts - 1) + 1));
      break;
    }
    case phase::op::pair_part: {
      const Block b = block_at(n_, a_, p.depth, i / p.parts);
      const std::size_t c = i % p.parts;
      fft_stage_pair_part(form_of(b, p.conj), b.len, b.a, edge(p, c), edge(p, c + 1));
      break;
    }
    case phase::op::finish: {
      const Block b = block_at(n_, a_, p.depth, i);
      block_stage(b);
      finish(b);
      break;
    }
    case phase::op::reverse: {
      const std::ptrdiff_t units = fft_bitrev_tile_units(n_);
      const std::ptrdiff_t parts = static_cast<std::ptrdiff_t>(p.parts);
      const std::ptrdiff_t q = static_cast<std::ptrdiff_t>(i);
      fft_bitrev_tiles(n_, a_, p.conj, q * units / parts, (q + 1) * units / parts);
      break;
    }
    }
  }

private:
  void add(const phase &p) {
    assert(phases_ < kMostPhases);
    phase_[phases_] = p;
    counts_[phases_] = p.count;
    ++phases_;
  }

  std::size_t blocks(int depth) const {
    return std::size_t{1} << (2 * depth);
  }
  int len(int depth) const {
    return n_ >> (2 * depth);
  }

  // The stages of the blocks of level `depth` and of their quarters, in one
  // pass: each block's quarter segments in ranges, the cuts between them
  // first.
  void add_pair(int depth, int threads) {
    const std::size_t segments = static_cast<std::size_t>(fft_stage_segments(len(depth) / 4));
    const std::size_t ranges = parts_per_block(threads, blocks(depth), segments);
    const bool conj = conj_ && depth == 0;
    if (ranges > 1) {
      add({phase::op::pair_cut, depth, conj, ranges, blocks(depth) * (ranges - 1)});
    }
    add({phase::op::pair_part, depth, conj, ranges, blocks(depth) * ranges});
  }

  // The edge of range c of the quarter segments of a pair of levels.
  int edge(const phase &p, std::size_t c) const {
    const std::size_t segments = static_cast<std::size_t>(fft_stage_segments(len(p.depth) / 4));
    return static_cast<int>(c * segments / p.parts);
  }

  // The stages of the blocks of level `depth`, each in parts of whole
  // segments.
  void add_level(int depth, int threads) {
    const std::size_t segments = static_cast<std::size_t>(fft_stage_segments(len(depth)));
    const std::size_t cut = parts_per_block(threads, blocks(depth), segments);
    add({phase::op::level, depth, conj_ && depth == 0, cut, blocks(depth) * cut});
  }

  void level_part(const phase &p, std::size_t i) const {
    const Block b = block_at(n_, a_, p.depth, i / p.parts);
    const std::size_t segments = static_cast<std::size_t>(fft_stage_segments(b.len));
    const std::size_t c = i % p.parts;
    const int from = static_cast<int>(64 * (c * segments / p.parts));
    const int count = static_cast<int>(64 * ((c + 1) * segments / p.parts)) - from;
    switch (form_of(b, p.conj)) {
    case stage_form::plain:
      fft_stage_part(b.len, b.a, from, count);
      break;
    case stage_form::plain_conj:
      fft_stage_first_conj_part(b.len, b.a, from, count);
      break;
    case stage_form::odd:
      fft_stage_odd_part(b.len, b.a, from, count);
      break;
    }
  }

  // The level whose blocks are finished on one thread each: short enough for
  // a core's cache and at least kFinishedPerThread to a thread, but none
  // shorter than kShortestShared. A pass over memory costs about as much for a pair of
  // levels as for one, so an odd number of levels above goes one level
  // further where it can, and all of them run in pairs.
  static int finished_depth(int n, int threads) {
    const auto len = [n](int depth) { return n >> (2 * depth); };
    int depth = 0;
    while (len(depth) / 4 >= kShortestShared &&
           (len(depth) > kFinishedDoubles ||
            (std::size_t{1} << (2 * depth)) <
                kFinishedPerThread * static_cast<std::size_t>(threads))) {
      ++depth;
    }
    if (depth % 2 == 1 && len(depth) / 4 >= kShortestShared) {
      ++depth;
    }
    return depth;
  }

  int n_;
  double *a_;
  bool conj_;
  phase phase_[kMostPhases] = {};
  std::size_t counts_[kMostPhases] = {};
  int phases_ = 0;
};

} // namespace

void fft_threaded(int n, int direction, double *a, int threads) {
  // fft_complex refuses the lengths it does not serve, leaving the array as
  // it is; the threaded stages below assume a power of two. Below 2^16
  // doubles there is no level to share (finished_depth).
  if (threads <= 1 || n < (1 << 16) || !fft_length_served(n)) {
    fft_complex(n, direction, a);
    return;
  }
  threads = std::min(threads, static_cast<int>(fft_pool_capacity()));
  const schedule plan(n, a, direction < 0, threads);
  share_out_phases(static_cast<std::size_t>(threads), plan.counts(), plan.phases(),
                   [&](int k, std::size_t i) { plan.run(k, i); });
}

} // namespace fft_internal

extern "C" void fft_complex_threads(int n, int direction, double *a, int threads) {
  fft_internal::fft_threaded(n, direction, a, fft_internal::threads_for_length(n, threads));
}
