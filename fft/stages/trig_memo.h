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

class trig_memo {
public:
  trig_memo() = default;
  trig_memo(const trig_memo &) = delete;
  trig_memo &operator=(const trig_memo &) = delete;

  // The values of the stage of a block of n >= 32 doubles (a power of two).
  const stage_trig &of(block_kind kind, int n) {
    const int k = kind == block_kind::plain ? 0 : 1;
    const int length = std::countr_zero(static_cast<unsigned>(n));
    if (!ready_[k][length]) {
      fill(trig_[k][length], kind == block_kind::plain ? plain_angle(n) : odd_angle(n), n);
      ready_[k][length] = true;
    }
    return trig_[k][length];
  }

  // The factor table of the stage of a block of n >= 64 doubles
  // (stage_table.h), made at its first use, or null for a length that keeps
  // none (above longest_tabled).
  const double *table(block_kind kind, int n) {
    if (n > longest_tabled) {
      return nullptr;
    }
    const int k = kind == block_kind::plain ? 0 : 1;
    const int length = std::countr_zero(static_cast<unsigned>(n));
    if (table_[k][length] == nullptr) {
      const int doubles = kind == block_kind::plain ? plain_table_doubles(n) : odd_table_doubles(n);
      assert(doubles <= table_capacity - table_used_);
      double *t = table_pool_ + table_used_;
      table_used_ += doubles;
      if (kind == block_kind::plain) {
        fill_plain_table(n, of(kind, n), t);
      } else {
        fill_odd_table(n, of(kind, n), t);
      }
      table_[k][length] = t;
    }
    return table_[k][length];
  }

private:
  // The anchors of segments 1 to segment_count - 1, each called in turn.
  void fill(stage_trig &t, double e, int n) {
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
  bool ready_[2][31] = {};
  stage_trig trig_[2][31];
  anchor_values pool_[capacity];
  int used_ = 0;

  // The tables of both kinds of the lengths up to 2048 doubles that one call
  // meets (one parity: 2048, 512, 128 or 1024, 256, 64), 1.5·n doubles for a
  // length n: at most 1.5·(2048 + 512 + 128) doubles, 31.5 KiB.
  static constexpr int longest_tabled = 2048;
  static constexpr int table_capacity = 3 * (2048 + 512 + 128) / 2;
  const double *table_[2][12] = {};
  alignas(64) double table_pool_[table_capacity];
  int table_used_ = 0;
};

} // namespace
} // namespace fft_internal

#endif
