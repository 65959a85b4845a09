// Two levels of stages in one pass over memory: a block's stage and the
// stages of its four quarters, column group by column group, so that each
// group's doubles are read once from memory for both levels. Written once over
// a path (lanes.h); included by each instruction set's translation unit;
// internal linkage.
//
// Block of N points (n doubles), q = N/4 points to a quarter; its stage has
// S = n/1024 segments and each quarter's stage S/4 (stages.h). The stage's
// butterfly at front index j touches the column j of the four quarters (the
// points j + m·q) and its mirror q - j; the quarters' butterflies at their
// index i touch, in each quarter, the points i + m·q/4 and the mirror q/4 - i.
// So the quarters' segments [lo, hi), in all four quarters, read the block's
// columns of the block's segments [lo, hi) and [lo + S/2, hi + S/2) (their
// front indices i and i + q/4) and of the mirrored indices q/4 - i and
// q/2 - i. Those mirrored indices run from 64·(S/2 - hi) to 64·(S/2 - lo) - 1
// (and S/2 on): the block's segments [S/2 - hi, S/2 - lo) but for the last
// index of the highest one, plus the last index of segment S/2 - hi - 1. The
// column groups therefore run from the highest down, each running the block's
// segments it owns, [lo, hi), [lo + S/2, hi + S/2), [S/2 - hi, S/2 - lo) and
// [S - hi, S - lo), then the quarters' segments [lo, hi): the one index it
// needs beyond its own comes from the group above, which has run. Every
// butterfly of both levels runs once, with the factors its segment gives it,
// and every column sees the block's butterfly before the quarters' ones, so
// the bits are those of the block's stage followed by the quarters' stages.
//
// Ranges of quarter segments run at once (on threads) need the segments that
// the group above their lowest would have given them: at each cut between two
// ranges, the block's segments S/2 - cut - 1 and S - cut - 1 (stage_pair_cut)
// run before either range, and the range above the cut leaves them out.
#ifndef FFT_STAGES_STAGE_PAIR_H
#define FFT_STAGES_STAGE_PAIR_H

#include "fft/schedules/tree.h"
#include "fft/stages/stage_impl.h"
#include "fft/stages/stages.h"

namespace fft_internal {
namespace {

// Quarter segments to a column group: 8 groups of 128 indices in 16 quarter
// columns of 4 points, 256 KiB, which stay in a core's second-level cache
// between the two levels.
constexpr int kPairGroup = 8;

// The segments [first, end) of the stage of a block of n doubles of the form
// `form`, with the platform's values `trig` at its angle.
template <typename Path>
inline void form_segments(stage_form form, int n, double *a, int first, int end,
                          const stage_trig &trig) {
  if (first >= end) {
    return;
  }
  switch (form) {
  case stage_form::plain:
    plain_stage_segments<Path, false>(n, a, first, end, trig);
    break;
  case stage_form::plain_conj:
    plain_stage_segments<Path, true>(n, a, first, end, trig);
    break;
  case stage_form::odd:
    odd_stage_segments<Path>(n, a, first, end, trig);
    break;
  }
}

inline stage_trig form_trig(stage_form form, int n) {
  return platform_stage_trig(form == stage_form::odd ? odd_angle(n) : plain_angle(n));
}

// The segments first/64 to (first + count)/64 - 1 of an odd block's stage, cut
// at the last one, as plain_stage_part cuts the plain stage.
template <typename Path> void odd_stage_part(int n, double *a, int first, int count) {
  if (n < 32) {
    return;
  }
  const int segments = segment_count(n / 16);
  const int begin = first / 64;
  const int end = (first + count) / 64 < segments ? (first + count) / 64 : segments;
  form_segments<Path>(stage_form::odd, n, a, begin, end, form_trig(stage_form::odd, n));
}

// The block's segments on both sides of the cut at quarter segment `cut`.
template <typename Path> void stage_pair_cut(stage_form form, int n, double *a, int cut) {
  const int s = segment_count(n / 16);
  const stage_trig t = form_trig(form, n);
  form_segments<Path>(form, n, a, s / 2 - cut - 1, s / 2 - cut, t);
  form_segments<Path>(form, n, a, s - cut - 1, s - cut, t);
}

// The quarter segments [first, end) of both levels, first > 0 meaning that
// the cut at first has run.
template <typename Path>
void stage_pair_part(stage_form form, int n, double *a, int first, int end) {
  const int s = segment_count(n / 16);
  const int half = s / 2;
  const int quarter = n / 4;
  const stage_trig t = form_trig(form, n);
  const stage_trig plain_t = form_trig(stage_form::plain, quarter);
  const stage_trig odd_t = form_trig(stage_form::odd, quarter);
  const block_kind kind = form == stage_form::odd ? block_kind::odd : block_kind::plain;
  for (int hi = end; hi > first;) {
    const int lo = hi - kPairGroup > first ? hi - kPairGroup : first;
    const int cut = lo == first && first > 0 ? 1 : 0;
    form_segments<Path>(form, n, a, lo, hi, t);
    form_segments<Path>(form, n, a, lo + half, hi + half, t);
    form_segments<Path>(form, n, a, half - hi, half - lo - cut, t);
    form_segments<Path>(form, n, a, s - hi, s - lo - cut, t);
    for (int m = 0; m < 4; ++m) {
      const bool odd = quarter_kind(kind, m) == block_kind::odd;
      form_segments<Path>(odd ? stage_form::odd : stage_form::plain, quarter, a + m * quarter, lo,
                          hi, odd ? odd_t : plain_t);
    }
    hi = lo;
  }
}

} // namespace
} // namespace fft_internal

#endif
