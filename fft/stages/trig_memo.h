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
};

} // namespace
} // namespace fft_internal

#endif
