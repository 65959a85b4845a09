// Twiddle factors made while a stage runs. No table: the platform's cosine and
// sine are called at the start and at an anchor every 64 indices (or their
// values reused from another block of the same length, trig_memo.h), and a
// three-term recurrence fills the indices in between. Two sets of running
// factors, one for an odd index and one for an even index, leapfrog over each
// other: each is advanced by two indices with the factors the other one holds.
//
// Every formula is evaluated exactly as written here; the last bits of every
// transform above 32 doubles depend on it.
#ifndef FFT_STAGES_TWIDDLE_H
#define FFT_STAGES_TWIDDLE_H

#include <cmath>

namespace fft_internal {
// Internal linkage: every instruction set's translation unit has its own copy.
namespace {

// cos(pi/4), also used negated by the stages.
inline constexpr double c4 = 0.7071067811865476;

// The factors of one index j: c = cos jθ, s = sin jθ, c3 = cos 3jθ and
// m3 = -sin 3jθ (the triple factor w^(3j) is carried with its sine negated).
struct twiddle_factors {
  double c;
  double s;
  double c3;
  double m3;
};

// Constants of one call: c1 = cos θ and s1 = sin θ from the platform,
// D = 2·sin θ, A1 = cos 3θ, B1 = -sin 3θ and E = -2·sin 3θ.
struct twiddle_constants {
  double c1;
  double s1;
  double D;
  double A1;
  double B1;
  double E;
};

// Triple-angle rule on (cx, sx) = (cos x, sin x): the factors of the angle x.
inline twiddle_factors with_triple_angle(double cx, double sx) {
  const double t = (4.0 * sx) * cx;
  return {cx, sx, cx - t * sx, sx - t * cx};
}

// The constants for the per-double angle e (θ = e + e). The cosine is called
// before the sine.
inline twiddle_constants twiddle_start(double e) {
  const double theta = e + e;
  twiddle_constants k;
  k.c1 = std::cos(theta);
  k.s1 = std::sin(theta);
  k.D = k.s1 * 2.0;
  const double t1 = (k.D * 2.0) * k.c1;
  k.A1 = k.c1 - t1 * k.s1;
  k.B1 = k.s1 - t1 * k.c1;
  k.E = 2.0 * k.B1;
  return k;
}

// Advances f from index j - 1 to j + 1; g holds the factors of index j.
// cos((j+1)θ) = cos((j-1)θ) - 2·sin θ·sin jθ, sin((j+1)θ) = sin((j-1)θ) +
// 2·sin θ·cos jθ, and the same with 3θ for the triple factors.
inline void twiddle_advance(twiddle_factors &f, const twiddle_factors &g,
                            const twiddle_constants &k) {
  f.c = f.c - k.D * g.s;
  f.s = f.s + k.D * g.c;
  f.c3 = f.c3 - k.E * g.m3;
  f.m3 = f.m3 + k.E * g.c3;
}

// The platform's values at the anchor index P: cx = cos x and sx = sin x at
// x = (2·P)·e, the cosine called before the sine.
struct anchor_values {
  double cx;
  double sx;
};

inline anchor_values platform_anchor(int P, double e) {
  const double x = static_cast<double>(2 * P) * e;
  const double cx = std::cos(x);
  const double sx = std::sin(x);
  return {cx, sx};
}

// Fresh factors at an anchor from its platform values: the even set from
// (cx, sx), the odd set (index P + 1) by angle addition with (c1, s1).
inline void twiddle_anchor(const anchor_values &v, const twiddle_constants &k,
                           twiddle_factors &even, twiddle_factors &odd) {
  even = with_triple_angle(v.cx, v.sx);
  odd = with_triple_angle(k.c1 * v.cx - k.s1 * v.sx, k.c1 * v.sx + k.s1 * v.cx);
}

// The platform's values of one stage: the constants of its angle and, where a
// caller keeps them, those of its anchors (anchors[r - 1] for the anchor of
// segment r >= 1, the anchor index P = 64·r); without them the platform is
// called at each anchor as the stage reaches it. e is the stage's per-double
// angle.
struct stage_trig {
  twiddle_constants k;
  const anchor_values *anchors;
  double e;
};

inline stage_trig platform_stage_trig(double e) {
  return {twiddle_start(e), nullptr, e};
}

inline anchor_values anchor_of(const stage_trig &t, int r) {
  return t.anchors != nullptr ? t.anchors[r - 1] : platform_anchor(64 * r, t.e);
}

// The factors of one index for the odd-block stage: W1 = (w.c, w.s) and
// W3 = (w.c3, -w.m3) as above, and D1 = exp(+i·pi/4)·W1, D3 = exp(+3i·pi/4)·W3,
// which are carried along by the same recurrence.
struct odd_twiddle_factors {
  twiddle_factors w;
  double d1_re;
  double d1_im;
  double d3_re;
  double d3_im;
};

// Rotation rule, for factors that are set directly rather than by the
// recurrence: D1 = ((a - b)·c4, (a + b)·c4) from W1 = (a, b) and
// D3 = (-(a3 + b3)·c4, (a3 - b3)·c4) from W3 = (a3, b3).
inline odd_twiddle_factors with_rotations(const twiddle_factors &w) {
  const double a = w.c;
  const double b = w.s;
  const double a3 = w.c3;
  const double b3 = -w.m3;
  return {w, (a - b) * c4, (a + b) * c4, -(a3 + b3) * c4, (a3 - b3) * c4};
}

// Advances f from index j - 1 to j + 1 with g of index j: W1 and W3 as for the
// plain stage, D1 with σ = D and D3 with σ = -E (2·sin θ and 2·sin 3θ):
// Re T(j+1) = Re T(j-1) - σ·Im T(j), Im T(j+1) = Im T(j-1) + σ·Re T(j).
inline void twiddle_advance(odd_twiddle_factors &f, const odd_twiddle_factors &g,
                            const twiddle_constants &k) {
  twiddle_advance(f.w, g.w, k);
  const double sigma1 = k.D;
  const double sigma3 = -k.E;
  f.d1_re = f.d1_re - sigma1 * g.d1_im;
  f.d1_im = f.d1_im + sigma1 * g.d1_re;
  f.d3_re = f.d3_re - sigma3 * g.d3_im;
  f.d3_im = f.d3_im + sigma3 * g.d3_re;
}

// Fresh odd-block factors at an anchor, both sets with the rotation rule.
inline void twiddle_anchor(const anchor_values &v, const twiddle_constants &k,
                           odd_twiddle_factors &even, odd_twiddle_factors &odd) {
  twiddle_factors fresh_even;
  twiddle_factors fresh_odd;
  twiddle_anchor(v, k, fresh_even, fresh_odd);
  even = with_rotations(fresh_even);
  odd = with_rotations(fresh_odd);
}

} // namespace
} // namespace fft_internal

#endif
