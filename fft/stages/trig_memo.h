// The platform's values of the stages of one schedule call, kept by stage kind
// and length. Every block of one length and kind calls the platform at the
// same angles and gets the same values, so a schedule that runs many such
// blocks asks once and hands the values to all of them: at the first stage of
// a kind and length the calls are exactly those of one stage (cosine and sine
// at θ, then at every anchor in order, the cosine first), and later stages of
// that kind and length make none.
//
// The memo lives on the caller's stack for that call and nothing outlives it.
// It keeps the anchors of the lengths up to 2^20 doubles, of both kinds, in a
// fixed local array (42.5 KiB, well within the 256 KiB of a pool worker's
// stack); longer lengths keep only their constants, and their blocks call the
// platform at their anchors as a lone stage does. Internal linkage.
#ifndef FFT_STAGES_TRIG_MEMO_H
#define FFT_STAGES_TRIG_MEMO_H

#include <bit>
#include <cassert>

#include "fft/schedules/tree.h"
#include "fft/stages/stage_impl.h"
#include "fft/stages/stage_table.h"
#include "fft/stages/twiddle.h"

namespace fft_internal {
namespace {

// The factor tables of the stages of one schedule call (stage_table.h), for
// the lengths up to longest[0] doubles of plain blocks and longest[1] of odd
// ones (at most 2048) that the call meets: one parity of lengths, 2048, 512,
// 128 or 1024, 256, 64, both kinds, 3·n doubles for a length n, so at most
// 3·(2048 + 512 + 128) doubles (63 KiB). A table costs about what the
// generator of one stage does, so it pays only for lengths that several
// blocks share; the schedules that have them keep it on their own stack.
struct stage_tables {
  stage_tables(int plain_up_to, int odd_up_to, double *storage, int doubles)
      : longest{plain_up_to < 2048 ? plain_up_to : 2048, odd_up_to < 2048 ? odd_up_to : 2048},
        pool(storage), capacity(doubles) {}
  stage_tables(const stage_tables &) = delete;
  stage_tables &operator=(const stage_tables &) = delete;

  double *take(int doubles) {
    assert(doubles <= capacity - used);
    double *t = pool + used;
    used += doubles;
    return t;
  }

  const int longest[2]; // plain, odd
  const double *table[2][12] = {};
  double *const pool;
  const int capacity;
  int used = 0;
};

// The tables with room for `doubles` doubles of them.
template <int doubles> struct stage_tables_with : stage_tables {
  stage_tables_with(int plain_up_to, int odd_up_to)
      : stage_tables(plain_up_to, odd_up_to, storage, doubles) {}
  alignas(64) double storage[doubles];
};

// Room for every table a walk keeps.
constexpr int walk_table_doubles = 3 * (2048 + 512 + 128);

class trig_memo {
public:
  trig_memo() = default;
  trig_memo(const trig_memo &) = delete;
  trig_memo &operator=(const trig_memo &) = delete;

  // The values of the stage of a block of n >= 32 doubles (a power of two).
  const stage_trig &of(block_kind kind, int n) {
    const int k = kind == block_kind::plain ? 0 : 1;
    const int length = log2_of(n);
    if (!ready_[k][length]) {
      fill(trig_[k][length], kind == block_kind::plain ? plain_angle(n) : odd_angle(n), n);
      ready_[k][length] = true;
    }
    return trig_[k][length];
  }

  // Lets the blocks of up to tables.longest doubles take their factors from
  // tables kept in `tables`, which must outlive the memo's use.
  void keep_tables(stage_tables &tables) {
    tables_ = &tables;
  }

  // The factor table of the stage of a block of n >= 64 doubles
  // (stage_table.h), made at its first use, or null for a length that keeps
  // none.
  const double *table(block_kind kind, int n) {
    const int k = kind == block_kind::plain ? 0 : 1;
    if (tables_ == nullptr || n > tables_->longest[k]) {
      return nullptr;
    }
    const int length = log2_of(n);
    const double *&t = tables_->table[k][length];
    if (t == nullptr) {
      t = make_table(kind, n);
    }
    return t;
  }

private:
  // Made once per call, out of the stages' way.
  [[gnu::noinline]] const double *make_table(block_kind kind, int n) {
    double *made =
        tables_->take(kind == block_kind::plain ? plain_table_doubles(n) : odd_table_doubles(n));
    if (kind == block_kind::plain) {
      fill_plain_table(n, of(kind, n), made);
    } else {
      fill_odd_table(n, of(kind, n), made);
    }
    return made;
  }

  // log2 n of a power of two n >= 1 (below 32 for any int).
  static int log2_of(int n) {
    return std::countr_zero(static_cast<unsigned>(n)) & 31;
  }

  // The anchors of segments 1 to segment_count - 1, each called in turn.
  [[gnu::noinline]] void fill(stage_trig &t, double e, int n) {
    t = platform_stage_trig(e);
    const int anchors = segment_count(n / 16) - 1;
    if (anchors > 0 && n <= longest_kept) {
      assert(anchors <= capacity - used_);
      anchor_values *kept = pool_ + used_;
      for (int r = 1; r <= anchors; ++r) {
        kept[r - 1] = platform_anchor(64 * r, e);
      }
      used_ += anchors;
      t.anchors = kept;
    }
  }

  // Both kinds of every length up to 2^20 doubles that one call meets: the
  // lengths n/4, n/16, ... of one parity, at most 2·(1023 + 255 + 63 + 15 + 3)
  // anchors.
  static constexpr int longest_kept = 1 << 20;
  static constexpr int capacity = 2 * (1023 + 255 + 63 + 15 + 3);
  bool ready_[2][32] = {};
  stage_trig trig_[2][32];
  anchor_values pool_[capacity];
  int used_ = 0;

  stage_tables *tables_ = nullptr;
};

} // namespace
} // namespace fft_internal

#endif
