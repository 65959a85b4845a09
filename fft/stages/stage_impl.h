// The radix-4 stages, written once over the value types of a path (lanes.h).
// Included by each instruction set's translation unit; everything here has
// internal linkage.
//
// Plain stage over a block of N = n/2 points, q = N/4 points to a quarter. For
// j = 0 ... q - 1, with
//   x0 = x[j] + x[j+2q], x1 = x[j] - x[j+2q], x2 = x[j+q] + x[j+3q],
//   x3 = x[j+q] - x[j+3q],
// it writes y[j] = x0 + x2, y[j+q] = x0 - x2, y[j+2q] = (x1 + i·x3)·w^j and
// y[j+3q] = (x1 - i·x3)·w^(3j), w = exp(+2·pi·i/N). Quarters 0, 2 and 3 are
// then plain blocks, quarter 1 an odd block (it lacks the factors w^(2j)).
// The factors of j and of its mirror q - j come from one generated set:
// w^(q-j) = i·conj(w^j) and w^(3(q-j)) = -i·conj(w^(3j)). The index N/8 uses
// w^(N/8) = (1 + i)·h and w^(3N/8) = (-1 + i)·h with h = cos(pi/4).
//
// Odd-block stage over N = n/2 points, M = N/4 to a quarter, θ = pi/N and
// w = exp(+i·θ). For p = 0 ... M - 1, with u0 = z[p], u1 = z[p+M],
// u2 = z[p+2M], u3 = z[p+3M],
//   x0 = u0 + i·u2, x1 = u0 - i·u2, x2 = u1 + i·u3, x3 = u1 - i·u3,
// it writes z[p] = W1·x0 + D1·x2, z[p+M] = W1·x0 - D1·x2,
// z[p+2M] = W3·x1 + D3·x3 and z[p+3M] = W3·x1 - D3·x3, where W1 = w^p,
// D1 = w^(p+M), W3 = w^(3p) and D3 = w^(3(p+M)). Quarters 0 and 2 are then
// plain blocks, quarters 1 and 3 odd blocks.
//
// Both stages run the generator of twiddle.h. Its steps fall into segments:
// the steps of anchor P = 64·r (segment r) serve the front indices P + 1 to
// P + 64 and need nothing from another segment but the constants of the call,
// so two segments run side by side, which hides the latency of the
// recurrence. A step handles the front points j, j + 1 as one pair of points
// and their mirrors q - j - 1, q - j as another.
#ifndef FFT_STAGES_STAGE_IMPL_H
#define FFT_STAGES_STAGE_IMPL_H

#include "fft/stages/twiddle.h"
#include "fft/stages/twiddle_lanes.h"

namespace fft_internal {
namespace {

constexpr double h = 0.7071067811865476;
constexpr double minus_h = -0.7071067811865476;
constexpr double c8 = 0.9238795325112867; // cos(pi/8)
constexpr double s8 = 0.3826834323650898; // sin(pi/8)

// Segments of a stage with `eighth` = N/8 front indices: one up to N/8 = 64
// (1024 doubles), N/8 / 64 above.
inline int segment_count(int eighth) {
  return eighth <= 64 ? 1 : eighth / 64;
}

// Steps of the segment starting at anchor P: the odd j from P + 1 below
// min(P + 64, limit).
inline int segment_steps(int P, int limit) {
  const int end = P + 64 < limit ? P + 64 : limit;
  return end > P + 1 ? (end - P) / 2 : 0;
}

// The per-double angle e (θ = e + e) of the plain stage, (pi/2)/(n/4), and of
// the odd-block stage, (pi/2)/(4·(n/8)), half of it.
inline double plain_angle(int n) {
  return 1.5707963267948966 / static_cast<double>(n / 4);
}
inline double odd_angle(int n) {
  return 1.5707963267948966 / static_cast<double>(4 * (n / 8));
}

// The factors of a pair of butterflies, each broadcast over its point:
// y[j+2q] = sub_add(u·f1, swap(u)·f2) and y[j+3q] = sub_add(v·g1, swap(v)·ng2),
// that is (u.re·f1 - u.im·f2, u.im·f1 + u.re·f2) and the same for v.
template <typename Pair> struct pair_factors {
  Pair f1;
  Pair f2;
  Pair g1;
  Pair ng2;
};

// The generator's factors of the two points of a pair, each broadcast over its
// point: (c, s, c3, m3) of `first` for the first point and of `second` for the
// second.
template <typename Path> struct broadcast_factors {
  typename Path::pair c;
  typename Path::pair s;
  typename Path::pair c3;
  typename Path::pair m3;
};

template <typename Path>
inline broadcast_factors<Path> broadcast(const typename twiddle_lanes<Path>::state &first,
                                         const typename twiddle_lanes<Path>::state &second) {
  if constexpr (twiddle_lanes<Path>::vector_state) {
    const auto b = twiddle_lanes<Path>::broadcast(first.v, second.v);
    return {b.c, b.s, b.c3, b.m3};
  } else {
    return {Path::dup2(first.c, second.c), Path::dup2(first.s, second.s),
            Path::dup2(first.c3, second.c3), Path::dup2(first.m3, second.m3)};
  }
}

// Front form: y[j+2q] = (u.re·c - u.im·s, u.im·c + u.re·s) and
// y[j+3q] = (v.im·m3 + v.re·c3, v.im·c3 - v.re·m3), the latter as
// (v.re·c3 - v.im·(-m3), v.im·c3 + v.re·(-m3)).
template <typename Path>
inline pair_factors<typename Path::pair> front(const broadcast_factors<Path> &b) {
  return {b.c, b.s, b.c3, negate(b.m3)};
}

// Mirrored form, with the factors of the front index: y[j'+2q] =
// (u.re·s - u.im·c, u.im·s + u.re·c) and y[j'+3q] = (v.im·c3 + v.re·m3,
// v.im·m3 - v.re·c3).
template <typename Path>
inline pair_factors<typename Path::pair> mirrored(const broadcast_factors<Path> &b) {
  return {b.s, b.c, b.m3, negate(b.c3)};
}

// ---------------------------------------------------------------------------
// Plain stage.

// The sums of a pair of butterflies whose points start at p0 (quarter apart):
// writes y[j], y[j+q] and leaves u = x1 + i·x3 and v = x1 - i·x3. With
// `conjugated` every point is read as its conjugate, which gives the bits of
// the definition's x0.im = -x[j].im - x[j+2q].im and x1.im = x[j+2q].im -
// x[j].im (a - b and a + (-b) are the same IEEE operation).
template <typename Path, bool conjugated, typename Pair>
inline void pair_sums(Pair p0, Pair p1, Pair p2, Pair p3, Pair &y0, Pair &y1, Pair &u, Pair &v) {
  if constexpr (conjugated) {
    p0 = conjugate(p0);
    p1 = conjugate(p1);
    p2 = conjugate(p2);
    p3 = conjugate(p3);
  }
  const Pair x0 = p0 + p2;
  const Pair x1 = p0 - p2;
  const Pair x2 = p1 + p3;
  const Pair x3 = p1 - p3;
  y0 = x0 + x2;
  y1 = x0 - x2;
  // x1 + i·x3 = (x1.re - x3.im, x1.im + x3.re); x1 - i·x3 = (x1.re + x3.im,
  // x1.im - x3.re), as x1.re - (-x3.im) and x1.im + (-x3.re).
  const Pair x3_swapped = swap_parts(x3);
  u = sub_add(x1, x3_swapped);
  v = sub_add(x1, negate(x3_swapped));
}

template <typename Pair> inline Pair twiddled(Pair u, Pair f1, Pair f2) {
  return sub_add(u * f1, swap_parts(u) * f2);
}

// The sums of the butterflies of the consecutive points at p0 and of their
// partners a quarter, two and three quarters on: writes y[j] and y[j+q], and
// leaves u and v.
template <typename Path, bool conjugated>
[[gnu::always_inline]] inline void sums_at(double *p0, int quarter, typename Path::pair &u,
                                           typename Path::pair &v) {
  typename Path::pair y0, y1;
  pair_sums<Path, conjugated>(Path::load(p0), Path::load(p0 + quarter),
                              Path::load(p0 + 2 * quarter), Path::load(p0 + 3 * quarter), y0, y1, u,
                              v);
  Path::store(p0, y0);
  Path::store(p0 + quarter, y1);
}

// The butterflies of the two consecutive points at double index k.
template <typename Path, bool conjugated>
inline void butterfly_pair(double *a, int k, int quarter,
                           const pair_factors<typename Path::pair> &f) {
  typename Path::pair u, v;
  sums_at<Path, conjugated>(a + k, quarter, u, v);
  Path::store(a + k + 2 * quarter, twiddled(u, f.f1, f.f2));
  Path::store(a + k + 3 * quarter, twiddled(v, f.g1, f.ng2));
}

// The butterflies of the points at double indices k and l.
template <typename Path, bool conjugated>
inline void butterfly_pair_apart(double *a, int k, int l, int quarter,
                                 const pair_factors<typename Path::pair> &f) {
  using Pair = typename Path::pair;
  double *p0 = a + k;
  double *r0 = a + l;
  Pair y0, y1, u, v;
  pair_sums<Path, conjugated>(Path::load_apart(p0, r0),
                              Path::load_apart(p0 + quarter, r0 + quarter),
                              Path::load_apart(p0 + 2 * quarter, r0 + 2 * quarter),
                              Path::load_apart(p0 + 3 * quarter, r0 + 3 * quarter), y0, y1, u, v);
  Path::store_apart(p0, r0, y0);
  Path::store_apart(p0 + quarter, r0 + quarter, y1);
  Path::store_apart(p0 + 2 * quarter, r0 + 2 * quarter, twiddled(u, f.f1, f.f2));
  Path::store_apart(p0 + 3 * quarter, r0 + 3 * quarter, twiddled(v, f.g1, f.ng2));
}

// One butterfly on plain doubles: the sums, y[j] and y[j+q] written, u and v
// returned in (ur, ui, vr, vi).
template <bool conjugated> inline void single_sums(double *a, int k, int quarter, double *uv) {
  double *p0 = a + k;
  double *p1 = p0 + quarter;
  double *p2 = p1 + quarter;
  double *p3 = p2 + quarter;
  const double x0r = p0[0] + p2[0];
  const double x1r = p0[0] - p2[0];
  const double x2r = p1[0] + p3[0];
  const double x3r = p1[0] - p3[0];
  double x0i, x1i, x2i, x3i;
  if constexpr (conjugated) {
    x0i = -p0[1] - p2[1];
    x1i = p2[1] - p0[1];
    x2i = -p1[1] - p3[1];
    x3i = p3[1] - p1[1];
  } else {
    x0i = p0[1] + p2[1];
    x1i = p0[1] - p2[1];
    x2i = p1[1] + p3[1];
    x3i = p1[1] - p3[1];
  }
  p0[0] = x0r + x2r;
  p0[1] = x2i + x0i;
  p1[0] = x0r - x2r;
  p1[1] = x0i - x2i;
  uv[0] = x1r - x3i;
  uv[1] = x3r + x1i;
  uv[2] = x3i + x1r;
  uv[3] = x1i - x3r;
}

// j = 0: w^0 = 1, no multiplication.
template <bool conjugated> inline void butterfly_first(double *a, int quarter) {
  double uv[4];
  single_sums<conjugated>(a, 0, quarter, uv);
  double *p2 = a + 2 * quarter;
  double *p3 = p2 + quarter;
  p2[0] = uv[0];
  p2[1] = uv[1];
  p3[0] = uv[2];
  p3[1] = uv[3];
}

// j = N/8 (k its double index).
template <bool conjugated> inline void butterfly_middle(double *a, int k, int quarter) {
  double uv[4];
  single_sums<conjugated>(a, k, quarter, uv);
  double *p2 = a + k + 2 * quarter;
  double *p3 = p2 + quarter;
  p2[0] = (uv[0] - uv[1]) * h;
  p2[1] = (uv[0] + uv[1]) * h;
  p3[0] = (uv[3] + uv[2]) * minus_h;
  p3[1] = (uv[3] - uv[2]) * minus_h;
}

// The generator's two sets for one segment.
template <typename Path> struct segment_sets {
  typename twiddle_lanes<Path>::state even;
  typename twiddle_lanes<Path>::state odd;
};

// The recurrence's constants as the path uses them: vectors made once per
// call where the sets are vectors, the constants themselves otherwise.
template <typename Path> inline auto recurrence_of(const twiddle_constants &k) {
  if constexpr (twiddle_lanes<Path>::vector_state) {
    return twiddle_lanes<Path>::recurrence_of(k);
  } else {
    return k;
  }
}

// Advances the set f from index j - 1 to j + 1 with g of index j.
template <typename Path, typename State, typename Recurrence>
inline void advance(State &f, const State &g, const Recurrence &r) {
  if constexpr (twiddle_lanes<Path>::vector_state) {
    twiddle_lanes<Path>::advance(f, g, r);
  } else {
    twiddle_advance(f, g, r);
  }
}

template <typename Path, typename Factors> inline auto held(const Factors &f) {
  if constexpr (twiddle_lanes<Path>::vector_state) {
    return twiddle_lanes<Path>::make(f);
  } else {
    return f;
  }
}

template <typename Path, typename State> inline auto scalar_of(const State &s) {
  if constexpr (twiddle_lanes<Path>::vector_state) {
    return twiddle_lanes<Path>::scalar(s);
  } else {
    return s;
  }
}

// The steps i to steps - 1 of the segment at anchor P, one at a time: step(j,
// sets) for the odd front index j once the even set holds the factors of
// j + 1 and the odd set those of j.
template <typename Path, typename Sets, typename Step, typename Recurrence>
[[gnu::always_inline]] inline void segment_rest(Sets &sa, int P, int i, int steps,
                                                const Recurrence &rec, Step &step) {
  for (; i < steps; ++i) {
    advance<Path>(sa.even, sa.odd, rec);
    step(P + 1 + 2 * i, sa);
    advance<Path>(sa.odd, sa.even, rec);
  }
}

// Runs the steps of the segments [first, end) of a stage whose front indices
// stop below `limit`: start(r) gives the sets at the start of segment r, and
// step(j, sets) runs the butterflies of the odd front index j. Two segments
// run side by side, the second with at most as many steps. Returns the sets of
// the last segment as its last step left them.
template <typename Path, typename Start, typename Step, typename Recurrence>
inline auto walk_segments(int first, int end, int limit, const Recurrence &rec, Start start,
                          Step step) {
  decltype(start(first)) last{};
  for (int r = first; r < end;) {
    if (r + 1 < end) {
      auto sa = start(r);
      auto sb = start(r + 1);
      const int steps_a = segment_steps(64 * r, limit);
      const int steps_b = segment_steps(64 * (r + 1), limit);
      int i = 0;
      for (; i < steps_b; ++i) {
        const int ja = 64 * r + 1 + 2 * i;
        advance<Path>(sa.even, sa.odd, rec);
        advance<Path>(sb.even, sb.odd, rec);
        step(ja, sa);
        step(ja + 64, sb);
        advance<Path>(sa.odd, sa.even, rec);
        advance<Path>(sb.odd, sb.even, rec);
      }
      segment_rest<Path>(sa, 64 * r, i, steps_a, rec, step);
      last = sb;
      r += 2;
    } else {
      auto sa = start(r);
      segment_rest<Path>(sa, 64 * r, 0, segment_steps(64 * r, limit), rec, step);
      last = sa;
      r += 1;
    }
  }
  return last;
}

// walk_segments for paths with the four-point form: two steps of a segment at
// a time, step_two(j, at_j, at_j2) running the butterflies of the odd front
// indices j and j + 2 once the sets of both are known (at_j as step j sees
// them, at_j2 as step j + 2 does); a segment's last step, when its count is
// odd, is a plain step. Every set takes the same advances in the same order as
// in walk_segments, so the factors are the same; the butterflies of the two
// steps touch disjoint points, so their order changes no bit.
// The steps i to steps - 1 of the segment at anchor P, two at a time.
template <typename Path, typename Sets, typename Step, typename StepTwo, typename Recurrence>
[[gnu::always_inline]] inline void segment_rest_two(Sets &sa, int P, int i, int steps,
                                                    const Recurrence &rec, Step &step,
                                                    StepTwo &step_two) {
  for (; i + 1 < steps; i += 2) {
    advance<Path>(sa.even, sa.odd, rec);
    const Sets at_j = sa;
    advance<Path>(sa.odd, sa.even, rec);
    advance<Path>(sa.even, sa.odd, rec);
    step_two(P + 1 + 2 * i, at_j, sa);
    advance<Path>(sa.odd, sa.even, rec);
  }
  segment_rest<Path>(sa, P, i, steps, rec, step);
}

template <typename Path, typename Start, typename Step, typename StepTwo, typename Recurrence>
inline auto walk_segments_two(int first, int end, int limit, const Recurrence &rec, Start start,
                              Step step, StepTwo step_two) {
  decltype(start(first)) last{};
  for (int r = first; r < end;) {
    if (r + 1 < end) {
      auto sa = start(r);
      auto sb = start(r + 1);
      const int steps_a = segment_steps(64 * r, limit);
      const int steps_b = segment_steps(64 * (r + 1), limit);
      int i = 0;
      if constexpr (requires { twiddle_lanes<Path>::two_segments; }) {
        // Both segments' sets in one vector per part (twiddle_lanes.h).
        using lanes = twiddle_lanes<Path>;
        using Sets = decltype(sa);
        const auto rec2 = lanes::both(rec);
        auto even = lanes::both(sa.even, sb.even);
        auto odd = lanes::both(sa.odd, sb.odd);
        for (; i + 1 < steps_b; i += 2) {
          const int ja = 64 * r + 1 + 2 * i;
          lanes::advance(even, odd, rec2);
          const auto even_j = even;
          const auto odd_j = odd;
          lanes::advance(odd, even, rec2);
          lanes::advance(even, odd, rec2);
          step_two(ja, Sets{lanes::first_of(even_j), lanes::first_of(odd_j)},
                   Sets{lanes::first_of(even), lanes::first_of(odd)});
          step_two(ja + 64, Sets{lanes::second_of(even_j), lanes::second_of(odd_j)},
                   Sets{lanes::second_of(even), lanes::second_of(odd)});
          lanes::advance(odd, even, rec2);
        }
        sa = {lanes::first_of(even), lanes::first_of(odd)};
        sb = {lanes::second_of(even), lanes::second_of(odd)};
      } else {
        for (; i + 1 < steps_b; i += 2) {
          const int ja = 64 * r + 1 + 2 * i;
          advance<Path>(sa.even, sa.odd, rec);
          advance<Path>(sb.even, sb.odd, rec);
          const auto a_j = sa;
          const auto b_j = sb;
          advance<Path>(sa.odd, sa.even, rec);
          advance<Path>(sb.odd, sb.even, rec);
          advance<Path>(sa.even, sa.odd, rec);
          advance<Path>(sb.even, sb.odd, rec);
          step_two(ja, a_j, sa);
          step_two(ja + 64, b_j, sb);
          advance<Path>(sa.odd, sa.even, rec);
          advance<Path>(sb.odd, sb.even, rec);
        }
      }
      segment_rest_two<Path>(sb, 64 * (r + 1), i, steps_b, rec, step, step_two);
      segment_rest_two<Path>(sa, 64 * r, i, steps_a, rec, step, step_two);
      last = sb;
      r += 2;
    } else {
      auto sa = start(r);
      segment_rest_two<Path>(sa, 64 * r, 0, segment_steps(64 * r, limit), rec, step, step_two);
      last = sa;
      r += 1;
    }
  }
  return last;
}

// The walk of the path: in steps of two where it has the four-point form.
template <typename Path, typename Start, typename Step, typename StepTwo, typename Recurrence>
inline auto walk_path_segments(int first, int end, int limit, const Recurrence &rec, Start start,
                               Step step, StepTwo step_two) {
  if constexpr (Path::four_points) {
    return walk_segments_two<Path>(first, end, limit, rec, start, step, step_two);
  } else {
    (void)step_two;
    return walk_segments<Path>(first, end, limit, rec, start, step);
  }
}

// The sets at the start of segment r: index 0 and 1 for r = 0, fresh platform
// values at the anchor 64·r otherwise.
template <typename Path> inline segment_sets<Path> plain_segment_start(int r, const stage_trig &t) {
  const twiddle_constants &k = t.k;
  if (r == 0) {
    return {held<Path>(twiddle_factors{1.0, 0.0, 1.0, 0.0}),
            held<Path>(twiddle_factors{k.c1, k.s1, k.A1, k.B1})};
  }
  twiddle_factors even;
  twiddle_factors odd;
  twiddle_anchor(anchor_of(t, r), k, even, odd);
  return {held<Path>(even), held<Path>(odd)};
}

// One step of a segment at the odd front index j: the even set from j - 1 to
// j + 1, the front pair j, j + 1 and the mirrored pair q - j - 1, q - j, the
// odd set from j to j + 2.
template <typename Path, bool conjugated>
inline void plain_step_butterflies(double *a, int quarter, int j, const segment_sets<Path> &s) {
  butterfly_pair<Path, conjugated>(a, 2 * j, quarter, front(broadcast<Path>(s.odd, s.even)));
  butterfly_pair<Path, conjugated>(a, quarter - 2 * j - 2, quarter,
                                   mirrored(broadcast<Path>(s.even, s.odd)));
}

// The four-point form of two steps, at the odd front indices j and j + 2:
// the front points j to j + 3 in one vector and their mirrors q - j - 3 to
// q - j in another, with the factors of j + 3, j + 2, j + 1 and j.
template <typename Path, bool conjugated>
inline void plain_two_steps_butterflies(double *a, int quarter, int j, const segment_sets<Path> &s,
                                        const segment_sets<Path> &s2) {
  using lanes = twiddle_lanes<Path>;
  using Quad = typename Path::quad::pair;
  const auto sets = lanes::four_sets(s.odd.v, s.even.v, s2.odd.v, s2.even.v);
  const auto f = lanes::front(sets);
  const auto m = lanes::reversed(sets);
  butterfly_pair<typename Path::quad, conjugated>(a, 2 * j, quarter,
                                                  pair_factors<Quad>{f.c, f.s, f.c3, negate(f.m3)});
  butterfly_pair<typename Path::quad, conjugated>(a, quarter - 2 * j - 6, quarter,
                                                  pair_factors<Quad>{m.s, m.c, m.m3, negate(m.c3)});
}

// The plain stage's segments [first, end) of a block of n doubles, with the
// first butterfly when first is 0 and the last ones (N/8 - 1, N/8, N/8 + 1)
// when end is the last segment.
// trig holds the platform's values at the stage's angle plain_angle(n).
template <typename Path, bool conjugated>
void plain_stage_segments(int n, double *a, int first, int end, const stage_trig &trig) {
  // Local copies: the stores into the block cannot change them.
  const stage_trig t = trig;
  const twiddle_constants k = t.k;
  const auto rec = recurrence_of<Path>(k);
  const int quarter = n / 4; // q points, in doubles
  const int eighth = n / 16; // N/8, in points
  const int limit = eighth - 2;
  const int segments = segment_count(eighth);

  if (first == 0) {
    butterfly_first<conjugated>(a, quarter);
  }
  const segment_sets<Path> last = walk_path_segments<Path>(
      first, end, limit, rec, [&](int r) { return plain_segment_start<Path>(r, t); },
      [&](int j, const segment_sets<Path> &sets) {
        plain_step_butterflies<Path, conjugated>(a, quarter, j, sets);
      },
      [&](int j, const segment_sets<Path> &sets, const segment_sets<Path> &sets2) {
        if constexpr (Path::four_points) {
          plain_two_steps_butterflies<Path, conjugated>(a, quarter, j, sets, sets2);
        }
      });
  if (end == segments) {
    // The odd set now holds the factors of N/8 - 1; N/8 - 1 and its mirror
    // N/8 + 1, 4 doubles further, run as one pair.
    // Front factors (c, s, c3, -m3) for the first point, mirrored ones
    // (s, c, m3, -c3) for the second.
    const twiddle_factors f = scalar_of<Path>(last.odd);
    const pair_factors<typename Path::pair> both = {Path::dup2(f.c, f.s), Path::dup2(f.s, f.c),
                                                    Path::dup2(f.c3, f.m3),
                                                    Path::dup2(-f.m3, -f.c3)};
    butterfly_pair_apart<Path, conjugated>(a, 2 * (eighth - 1), 2 * (eighth + 1), quarter, both);
    butterfly_middle<conjugated>(a, 2 * eighth, quarter);
  }
}

// Blocks below 32 doubles are left untouched: the index ranges need N/8 >= 2.
// With trig, the platform's values as a caller keeps them for this length.
template <typename Path, bool conjugated>
void plain_stage(int n, double *a, const stage_trig &trig) {
  if (n < 32) {
    return;
  }
  plain_stage_segments<Path, conjugated>(n, a, 0, segment_count(n / 16), trig);
}
template <typename Path, bool conjugated> void plain_stage(int n, double *a) {
  if (n < 32) {
    return;
  }
  plain_stage<Path, conjugated>(n, a, platform_stage_trig(plain_angle(n)));
}

// ---------------------------------------------------------------------------
// Odd-block stage.

// The four factors of a pair of point groups as (real, imaginary) parts, each
// broadcast over its point.
template <typename Pair> struct odd_pair_factors {
  Pair w1_re;
  Pair w1_im;
  Pair d1_re;
  Pair d1_im;
  Pair w3_re;
  Pair w3_im;
  Pair d3_re;
  Pair d3_im;
};

// W1 = (c, s), W3 = (c3, -m3), D1 and D3 of `first` for the first point of a
// pair and of `second` for the second.
template <typename Path>
inline odd_pair_factors<typename Path::pair>
odd_front(const typename twiddle_lanes<Path>::odd_state &first,
          const typename twiddle_lanes<Path>::odd_state &second) {
  if constexpr (twiddle_lanes<Path>::vector_state) {
    const auto w = twiddle_lanes<Path>::broadcast(first.w, second.w);
    const auto d = twiddle_lanes<Path>::broadcast(first.d, second.d);
    return {w.c, w.s, d.c, d.s, w.c3, negate(w.m3), d.c3, d.m3};
  } else {
    return {Path::dup2(first.w.c, second.w.c),     Path::dup2(first.w.s, second.w.s),
            Path::dup2(first.d1_re, second.d1_re), Path::dup2(first.d1_im, second.d1_im),
            Path::dup2(first.w.c3, second.w.c3),   Path::dup2(-first.w.m3, -second.w.m3),
            Path::dup2(first.d3_re, second.d3_re), Path::dup2(first.d3_im, second.d3_im)};
  }
}

// The factors of M - p from those of p: W1(M - p) = (Im D1, Re D1),
// D1(M - p) = (Im W1, Re W1), W3(M - p) = (-Im D3, -Re D3) and
// D3(M - p) = (-Im W3, -Re W3).
template <typename Pair>
inline odd_pair_factors<Pair> odd_mirrored(const odd_pair_factors<Pair> &f) {
  return {f.d1_im,         f.d1_re,         f.w1_im,         f.w1_re,
          negate(f.d3_im), negate(f.d3_re), negate(f.w3_im), negate(f.w3_re)};
}

// x0 = u0 + i·u2 = (u0.re - u2.im, u0.im + u2.re) and x1 = u0 - i·u2 =
// (u0.re + u2.im, u0.im - u2.re), and the same for x2, x3 from u1, u3.
template <typename Pair> struct odd_folded {
  Pair x0;
  Pair x1;
  Pair x2;
  Pair x3;
};

template <typename Pair> inline odd_folded<Pair> odd_fold_pair(Pair u0, Pair u1, Pair u2, Pair u3) {
  const Pair u2_swapped = swap_parts(u2);
  const Pair u3_swapped = swap_parts(u3);
  return {sub_add(u0, u2_swapped), sub_add(u0, negate(u2_swapped)), sub_add(u1, u3_swapped),
          sub_add(u1, negate(u3_swapped))};
}

// The products of a pair of point groups; every product is the
// four-multiplication product (a·e - b·f, a·f + b·e) of (a, b) and (e, f).
template <typename Pair>
inline void odd_products(const odd_folded<Pair> &x, const odd_pair_factors<Pair> &f, Pair *z) {
  const Pair w1x0 = twiddled(x.x0, f.w1_re, f.w1_im);
  const Pair d1x2 = twiddled(x.x2, f.d1_re, f.d1_im);
  const Pair w3x1 = twiddled(x.x1, f.w3_re, f.w3_im);
  const Pair d3x3 = twiddled(x.x3, f.d3_re, f.d3_im);
  z[0] = w1x0 + d1x2;
  z[1] = w1x0 - d1x2;
  z[2] = w3x1 + d3x3;
  z[3] = w3x1 - d3x3;
}

template <typename Path>
inline void odd_group_pair(typename Path::pair u0, typename Path::pair u1, typename Path::pair u2,
                           typename Path::pair u3, const odd_pair_factors<typename Path::pair> &f,
                           typename Path::pair *z) {
  odd_products(odd_fold_pair(u0, u1, u2, u3), f, z);
}

template <typename Path>
inline void odd_pair(double *a, int k, int quarter,
                     const odd_pair_factors<typename Path::pair> &f) {
  double *z0 = a + k;
  typename Path::pair z[4];
  odd_group_pair<Path>(Path::load(z0), Path::load(z0 + quarter), Path::load(z0 + 2 * quarter),
                       Path::load(z0 + 3 * quarter), f, z);
  for (int r = 0; r < 4; ++r) {
    Path::store(z0 + r * quarter, z[r]);
  }
}

template <typename Path>
inline void odd_pair_apart(double *a, int k, int l, int quarter,
                           const odd_pair_factors<typename Path::pair> &f) {
  double *z0 = a + k;
  double *r0 = a + l;
  typename Path::pair z[4];
  odd_group_pair<Path>(Path::load_apart(z0, r0), Path::load_apart(z0 + quarter, r0 + quarter),
                       Path::load_apart(z0 + 2 * quarter, r0 + 2 * quarter),
                       Path::load_apart(z0 + 3 * quarter, r0 + 3 * quarter), f, z);
  for (int r = 0; r < 4; ++r) {
    Path::store_apart(z0 + r * quarter, r0 + r * quarter, z[r]);
  }
}

// The fold of one point of the odd-block stage on plain doubles: x0 = u0 + i·u2,
// x1 = u0 - i·u2, x2 = u1 + i·u3 and x3 = u1 - i·u3.
struct odd_fold {
  double x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
};

inline odd_fold fold_point(const double *z0, const double *z1, const double *z2, const double *z3) {
  return {z0[0] - z2[1], z0[1] + z2[0], z0[0] + z2[1], z0[1] - z2[0],
          z1[0] - z3[1], z1[1] + z3[0], z1[0] + z3[1], z1[1] - z3[0]};
}

// Point 0: W1 = W3 = 1, D1(0)·x2 = ((x2r - x2i)·c4, (x2r + x2i)·c4) and
// D3(0)·x3 = i·y with y = ((x3r - x3i)·c4, (x3r + x3i)·c4).
inline void odd_group_zero(double *a, int quarter) {
  double *z0 = a;
  double *z1 = z0 + quarter;
  double *z2 = z1 + quarter;
  double *z3 = z2 + quarter;
  const odd_fold f = fold_point(z0, z1, z2, z3);
  const double d1x2_re = (f.x2r - f.x2i) * c4;
  const double d1x2_im = (f.x2r + f.x2i) * c4;
  const double y_re = (f.x3r - f.x3i) * c4;
  const double y_im = (f.x3r + f.x3i) * c4;
  z0[0] = f.x0r + d1x2_re;
  z0[1] = f.x0i + d1x2_im;
  z1[0] = f.x0r - d1x2_re;
  z1[1] = f.x0i - d1x2_im;
  z2[0] = f.x1r - y_im;
  z2[1] = f.x1i + y_re;
  z3[0] = f.x1r + y_im;
  z3[1] = f.x1i - y_re;
}

// Point M/2 with its factors W1 = exp(i·pi/8) = (c8, s8), D1 = exp(3i·pi/8) =
// (s8, c8), W3 = exp(3i·pi/8) = (s8, c8) and D3 = exp(9i·pi/8) = (-c8, -s8).
inline void odd_group_middle(double *a, int k, int quarter) {
  double *z0 = a + k;
  double *z1 = z0 + quarter;
  double *z2 = z1 + quarter;
  double *z3 = z2 + quarter;
  const odd_fold f = fold_point(z0, z1, z2, z3);
  const double w1x0_re = c8 * f.x0r - s8 * f.x0i;
  const double w1x0_im = c8 * f.x0i + s8 * f.x0r;
  const double d1x2_re = s8 * f.x2r - c8 * f.x2i;
  const double d1x2_im = s8 * f.x2i + c8 * f.x2r;
  const double w3x1_re = s8 * f.x1r - c8 * f.x1i;
  const double w3x1_im = s8 * f.x1i + c8 * f.x1r;
  const double d3x3_re = -c8 * f.x3r - -s8 * f.x3i;
  const double d3x3_im = -c8 * f.x3i + -s8 * f.x3r;
  z0[0] = w1x0_re + d1x2_re;
  z0[1] = w1x0_im + d1x2_im;
  z1[0] = w1x0_re - d1x2_re;
  z1[1] = w1x0_im - d1x2_im;
  z2[0] = w3x1_re + d3x3_re;
  z2[1] = w3x1_im + d3x3_im;
  z3[0] = w3x1_re - d3x3_re;
  z3[1] = w3x1_im - d3x3_im;
}

template <typename Path> struct odd_segment_sets {
  typename twiddle_lanes<Path>::odd_state even;
  typename twiddle_lanes<Path>::odd_state odd;
};

template <typename Path>
inline odd_segment_sets<Path> odd_segment_start(int r, const stage_trig &t) {
  const twiddle_constants &k = t.k;
  if (r == 0) {
    const odd_twiddle_factors even = {{1.0, 0.0, 1.0, 0.0}, c4, c4, -c4, c4};
    return {held<Path>(even), held<Path>(with_rotations({k.c1, k.s1, k.A1, k.B1}))};
  }
  odd_twiddle_factors even;
  odd_twiddle_factors odd;
  twiddle_anchor(anchor_of(t, r), k, even, odd);
  return {held<Path>(even), held<Path>(odd)};
}

// The groups p, p + 1 and M - p - 1, M - p of the step at the odd index p.
template <typename Path>
inline void odd_step_groups(double *a, int quarter, int p, const odd_segment_sets<Path> &s) {
  odd_pair<Path>(a, 2 * p, quarter, odd_front<Path>(s.odd, s.even));
  odd_pair<Path>(a, quarter - 2 * p - 2, quarter, odd_mirrored(odd_front<Path>(s.even, s.odd)));
}

// The four-point form of two steps at the odd indices p and p + 2: the groups
// p to p + 3 in one vector, M - p - 3 to M - p in another.
template <typename Path>
inline void odd_two_steps_groups(double *a, int quarter, int p, const odd_segment_sets<Path> &s,
                                 const odd_segment_sets<Path> &s2) {
  using lanes = twiddle_lanes<Path>;
  using Quad = typename Path::quad::pair;
  const auto w_sets = lanes::four_sets(s.odd.w, s.even.w, s2.odd.w, s2.even.w);
  const auto d_sets = lanes::four_sets(s.odd.d, s.even.d, s2.odd.d, s2.even.d);
  const auto factors = [](const auto &w, const auto &d) {
    return odd_pair_factors<Quad>{w.c, w.s, d.c, d.s, w.c3, negate(w.m3), d.c3, d.m3};
  };
  odd_pair<typename Path::quad>(a, 2 * p, quarter,
                                factors(lanes::front(w_sets), lanes::front(d_sets)));
  odd_pair<typename Path::quad>(
      a, quarter - 2 * p - 6, quarter,
      odd_mirrored(factors(lanes::reversed(w_sets), lanes::reversed(d_sets))));
}

// The odd-block stage's segments [first, end) of a block of n doubles, with
// point 0 when first is 0 and the middle ones (M/2 - 1, M/2, M/2 + 1) when end
// is the last segment: the parts of the stage as plain_stage_segments cuts the
// plain one. trig holds the platform's values at the angle odd_angle(n).
template <typename Path>
void odd_stage_segments(int n, double *a, int first, int end, const stage_trig &trig) {
  // Local copies: the stores into the block cannot change them.
  const stage_trig t = trig;
  const twiddle_constants k = t.k;
  const auto rec = recurrence_of<Path>(k);
  const int quarter = n / 4; // M points, in doubles
  const int half_m = n / 16; // M/2, in points
  const int limit = half_m - 2;
  const int segments = segment_count(half_m);

  if (first == 0) {
    odd_group_zero(a, quarter);
  }
  const odd_segment_sets<Path> last = walk_path_segments<Path>(
      first, end, limit, rec, [&](int r) { return odd_segment_start<Path>(r, t); },
      [&](int p, const odd_segment_sets<Path> &sets) {
        odd_step_groups<Path>(a, quarter, p, sets);
      },
      [&](int p, const odd_segment_sets<Path> &sets, const odd_segment_sets<Path> &sets2) {
        if constexpr (Path::four_points) {
          odd_two_steps_groups<Path>(a, quarter, p, sets, sets2);
        }
      });
  if (end != segments) {
    return;
  }
  // The middle: M/2 - 1 with the odd set as the last pair left it and M/2 + 1
  // with its mirror, 4 doubles further, as one pair; M/2 with the constants.
  const odd_twiddle_factors f = scalar_of<Path>(last.odd);
  const odd_pair_factors<typename Path::pair> front_f = {
      Path::dup2(f.w.c, f.d1_im),      Path::dup2(f.w.s, f.d1_re),   Path::dup2(f.d1_re, f.w.s),
      Path::dup2(f.d1_im, f.w.c),      Path::dup2(f.w.c3, -f.d3_im), Path::dup2(-f.w.m3, -f.d3_re),
      Path::dup2(f.d3_re, -(-f.w.m3)), Path::dup2(f.d3_im, -f.w.c3)};
  odd_pair_apart<Path>(a, 2 * (half_m - 1), 2 * (half_m + 1), quarter, front_f);
  odd_group_middle(a, 2 * half_m, quarter);
}

// The odd-block stage of n >= 32 doubles with the platform's values at its
// angle odd_angle(n).
template <typename Path> void odd_stage_with(int n, double *a, const stage_trig &trig) {
  odd_stage_segments<Path>(n, a, 0, segment_count(n / 16), trig);
}

// Blocks below 32 doubles are left untouched: the index ranges need M >= 4.
template <typename Path> void odd_stage(int n, double *a) {
  if (n < 32) {
    return;
  }
  odd_stage_with<Path>(n, a, platform_stage_trig(odd_angle(n)));
}

} // namespace
} // namespace fft_internal

#endif
