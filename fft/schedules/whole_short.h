// The whole transforms of 64 to 512 doubles on the AVX-512 path, in
// registers as far as they go, with the same IEEE operations on every value
// as the first stage, the schedule and the reordering run one after the
// other (the steps of entry.cpp for these lengths), so the same bits.
//
// 64 and 128 doubles take one pass. The array is loaded once, four points to
// a vector. The stage is vertical in that layout: a vector of quarter 0 meets
// the vectors of the other quarters at the same place, and the vectors of
// factors hold the factors of its four points. A transpose of 128-bit lanes
// then gives vectors that hold point j of the four quarters, in the order 0,
// 2, 1, 3, and the kernels run on them as on one block, quarter 1 (lane 2)
// taking the odd kernel: the networks of the two kinds are one network in
// which a few values are chosen lane by lane (below). Output m of lane i then
// belongs at point br(m)·4 + i, so each output vector is four consecutive
// points of the natural order: the reordering is the kernels' stores.
//
// 256 and 512 doubles take three (whole_leaf): the first stage, then each
// quarter as a block of 64 or 128 doubles the same way (its own stage, plain
// or odd, and its kernels), then the reordering as transposes in place.
//
// Internal linkage; included by the AVX-512 translation unit only.
#ifndef FFT_SCHEDULES_WHOLE_SHORT_H
#define FFT_SCHEDULES_WHOLE_SHORT_H

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)

#include <immintrin.h>

#include <utility>

#include "fft/kernels/kernel_impl.h"
#include "fft/schedules/tree.h"
#include "fft/simd/bits.h"
#include "fft/stages/stage_impl.h"
#include "fft/stages/twiddle.h"
#include "fft/stages/twiddle_lanes.h"

namespace fft_internal {
namespace {

// ---------------------------------------------------------------------------
// Values chosen by lane. `odd` has a bit for each point of a vector (bit i for
// point i); the lanes with a bit set take their value from the odd network.

constexpr __mmask8 doubles_of(unsigned points) {
  unsigned mask = 0;
  for (int i = 0; i < 4; ++i) {
    if ((points >> i) & 1) {
      mask |= 3u << (2 * i);
    }
  }
  return static_cast<__mmask8>(mask);
}

template <unsigned odd>
[[gnu::always_inline]] inline double8 choose(double8 plain_value, double8 odd_value) {
  if constexpr (odd == 0) {
    return plain_value;
  } else if constexpr (odd == 0xf) {
    return odd_value;
  } else {
    return _mm512_mask_blend_pd(doubles_of(odd), plain_value, odd_value);
  }
}

// ---------------------------------------------------------------------------
// The 8-point kernels of four blocks at once, fft_kernel8 in the lanes whose
// bit in `odd` is clear and fft_kernel8_odd in the others.
//
// fft_kernel8 forms s_j = x_j + x_{j+4} and d_j = x_j - x_{j+4}, runs the
// 4-point step on s and finishes d with g = d0 + i·d2, h = (d1 + i·d3)·w,
// g' = d0 - i·d2, h' = (d1 - i·d3)·w³ into g ± h, g' ± h'. fft_kernel8_odd
// forms p_j = x_j + i·x_{j+4} and q_j = x_j - i·x_{j+4}, twiddles both and
// runs the 4-point step on each: a = q0 + q2', b = q1' + q3', e = q0 - q2',
// f = q1' - q3' into a ± b, e ± i·f. So both are: x_j ± P_j with P_j = x_{j+4}
// or i·x_{j+4}; the 4-point step on the sums, twiddled or not; and for the
// differences D_j, A = D0 + G, E = D0 - G with G = i·D2 or q2', B± = B ± H
// with B = D1 or q1' and H = i·D3 or q3', and the outputs A ± F1, E ± F2 with
// F1 = B+·w or B+, F2 = B-·w³ or i·B-. Each lane meets exactly the operations
// of its own kernel (i·z is an exchange of parts with a sign change, and
// a + i·b, a - i·b are one addition of a and i·b, the forms of
// kernel_complex.h), so the bits are those of the kernels.
template <unsigned odd, typename Out>
[[gnu::always_inline]] inline void kernel8_chosen(const double8 *x, Out &&out) {
  double8 s[4];
  double8 d[4];
  for (int j = 0; j < 4; ++j) {
    const double8 p = choose<odd>(x[j + 4], times_i(x[j + 4]));
    s[j] = x[j] + p;
    d[j] = x[j] - p;
  }
  // p_1·omega, p_2·omega^2 (= w), p_3·omega^3 = (s8, c8) in the odd lanes.
  s[1] = choose<odd>(s[1], product(s[1], k_c8, k_s8));
  s[2] = choose<odd>(s[2], times_w(s[2]));
  s[3] = choose<odd>(s[3], product(s[3], k_s8, k_c8));
  four_point_step(s, out);
  // q_1·omega^3, q_2·omega^6 (= w^3), q_3·omega^9 (= -omega).
  const double8 g = choose<odd>(times_i(d[2]), times_w3(d[2]));
  const double8 b = choose<odd>(d[1], product(d[1], k_s8, k_c8));
  const double8 hh = choose<odd>(times_i(d[3]), negate(product(d[3], k_c8, k_s8)));
  const double8 a_ = d[0] + g;
  const double8 e_ = d[0] - g;
  const double8 b_plus = b + hh;
  const double8 b_minus = b - hh;
  const double8 f1 = choose<odd>(times_w(b_plus), b_plus);
  const double8 f2 = choose<odd>(times_w3(b_minus), times_i(b_minus));
  out(4, a_ + f1);
  out(5, a_ - f1);
  out(6, e_ + f2);
  out(7, e_ - f2);
}

// The 16-point kernels of four blocks at once, fft_kernel16 in the lanes
// whose bit in `odd` is clear and fft_kernel16_odd in the others.
//
// fft_kernel16 forms s_j = x_j + x_{j+8} and d_j = x_j - x_{j+8} and runs the
// 8-point network on s and the folded halves (fft_kernel8_odd's network) on
// d; fft_kernel16_odd forms u_j = x_j + i·x_{j+8} and v_j = x_j - i·x_{j+8},
// twiddles them by psi^j and psi^(3j) and runs the 8-point network on each.
// So the sums go through fft_kernel8's network in every lane, twiddled first
// in the odd lanes, and the differences through kernel8_chosen with the
// kinds exchanged.
template <unsigned odd, typename Out>
[[gnu::always_inline]] inline void kernel16_chosen(const double8 *x, Out &&out) {
  double8 u[8];
  double8 v[8];
  for (int j = 0; j < 8; ++j) {
    const double8 p = choose<odd>(x[j + 8], times_i(x[j + 8]));
    u[j] = x[j] + p;
    v[j] = x[j] - p;
  }
  // u_j·psi^j: psi = (c16, s16), psi^2 = (c8, s8), psi^3 = (c316, s316),
  // psi^4 = w, psi^5 = (s316, c316), psi^6 = (s8, c8), psi^7 = (s16, c16).
  u[1] = choose<odd>(u[1], product(u[1], k_c16, k_s16));
  u[2] = choose<odd>(u[2], product(u[2], k_c8, k_s8));
  u[3] = choose<odd>(u[3], product(u[3], k_c316, k_s316));
  u[4] = choose<odd>(u[4], times_w(u[4]));
  u[5] = choose<odd>(u[5], product(u[5], k_s316, k_c316));
  u[6] = choose<odd>(u[6], product(u[6], k_s8, k_c8));
  u[7] = choose<odd>(u[7], product(u[7], k_s16, k_c16));
  eight_point_network(u, out);
  // v_j·psi^(3j): psi^3, psi^6 = (s8, c8), psi^9 = i·psi, psi^12 = w^3,
  // psi^15 = i·psi^7, psi^18 = -psi^2, psi^21 = -psi^5.
  v[1] = choose<odd>(v[1], product(v[1], k_c316, k_s316));
  v[2] = choose<odd>(v[2], product(v[2], k_s8, k_c8));
  v[3] = choose<odd>(v[3], times_i(product(v[3], k_c16, k_s16)));
  v[4] = choose<odd>(v[4], times_w3(v[4]));
  v[5] = choose<odd>(v[5], times_i(product(v[5], k_s16, k_c16)));
  v[6] = choose<odd>(v[6], negate(product(v[6], k_c8, k_s8)));
  v[7] = choose<odd>(v[7], negate(product(v[7], k_s316, k_c316)));
  kernel8_chosen<0xfu & ~odd>(v, shifted<8>(out));
}

// ---------------------------------------------------------------------------
// The first stage on four points to a vector.

// The factors of four consecutive points of the first quarter, each broadcast
// over its point: y[j+2q] = (u.re·f1 - u.im·f2, u.im·f1 + u.re·f2) and
// y[j+3q] = (v.re·g1 - v.im·ng2, v.im·g1 + v.re·ng2).
struct quad_factors {
  double8 f1;
  double8 f2;
  double8 g1;
  double8 ng2;
};

// Component k (0 to 3: c, s, c3, m3) of the four sets, each broadcast over
// its point: lanes from lo = (set 0, set 1) and hi = (set 2, set 3).
template <int k> inline double8 pick(double8 lo, double8 hi) {
  return _mm512_permutex2var_pd(
      lo, _mm512_set_epi64(12 + k, 12 + k, 8 + k, 8 + k, 4 + k, 4 + k, k, k), hi);
}

inline double8 joined(double4 low, double4 high) {
  return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The factors of the points j..j+3 from the generator's sets of their front
// indices, given in lane order: front points take (c, s, c3, -m3) of their
// own index, mirrored points (s, c, m3, -c3) of theirs (stage_impl.h).
template <bool mirrored>
inline quad_factors factors_of(double4 s0, double4 s1, double4 s2, double4 s3) {
  const double8 lo = joined(s0, s1);
  const double8 hi = joined(s2, s3);
  if constexpr (mirrored) {
    return {pick<1>(lo, hi), pick<0>(lo, hi), pick<3>(lo, hi), negate(pick<2>(lo, hi))};
  } else {
    return {pick<0>(lo, hi), pick<1>(lo, hi), pick<2>(lo, hi), negate(pick<3>(lo, hi))};
  }
}

// Which butterfly form point 0 of a vector takes: the general one, the first
// (j = 0: no factor) or the middle one (j = N/8).
enum class lead_form { general, first, middle };

// The stage's butterflies of four consecutive points j..j+3 of each quarter,
// z0..z3 (quarters 0 to 3), in place: the sums and differences, and the
// products of pair_sums and butterfly_pair; point 0 of the vector takes the
// first or the middle form where `lead` says so (butterfly_first,
// butterfly_middle), the general products being computed and dropped there.
// The conjugated stage reads every point as its conjugate.
template <bool conjugated, lead_form lead>
[[gnu::always_inline]] inline void stage_points(double8 &z0, double8 &z1, double8 &z2, double8 &z3,
                                                const quad_factors &f) {
  double8 y0, y1, u, v;
  pair_sums<avx512_path, conjugated>(z0, z1, z2, z3, y0, y1, u, v);
  double8 p2 = twiddled(u, f.f1, f.f2);
  double8 p3 = twiddled(v, f.g1, f.ng2);
  if constexpr (lead == lead_form::first) {
    p2 = _mm512_mask_blend_pd(0x03, p2, u);
    p3 = _mm512_mask_blend_pd(0x03, p3, v);
  } else if constexpr (lead == lead_form::middle) {
    // ((u.re - u.im)·h, (u.re + u.im)·h) and ((v.im + v.re)·(-h),
    // (v.im - v.re)·(-h)).
    const double8 m2 = sub_add(re_both(u), im_both(u)) * h;
    const double8 m3 = (im_both(v) + conjugate(re_both(v))) * minus_h;
    p2 = _mm512_mask_blend_pd(0x03, p2, m2);
    p3 = _mm512_mask_blend_pd(0x03, p3, m3);
  }
  z0 = y0;
  z1 = y1;
  z2 = p2;
  z3 = p3;
}

// The generator's sets of the front indices 0 to N/8 - 1 of a stage without
// anchors (N/8 <= 64), as twiddle.h makes them: index 0 exact, index 1 from
// the constants, and each next index by the recurrence from the two before,
// as the even and the odd set leapfrog.
template <int eighth> inline void front_sets(const twiddle_constants &k, double4 *sets) {
  using lanes = twiddle_lanes<avx2_path>;
  const auto rec = lanes::recurrence_of(k);
  sets[0] = lanes::make(twiddle_factors{1.0, 0.0, 1.0, 0.0}).v;
  sets[1] = lanes::make(twiddle_factors{k.c1, k.s1, k.A1, k.B1}).v;
  for (int j = 2; j < eighth; ++j) {
    avx2_set f{sets[j - 2]};
    lanes::advance(f, avx2_set{sets[j - 1]}, rec);
    sets[j] = f.v;
  }
}

// The generator's set that point j of the first quarter (of 2·eighth points)
// takes: its own below N/8 = eighth, that of q - j above. The middle point
// takes none (its lane takes the set of N/8 - 1 and drops its products).
constexpr int set_of(int eighth, int j) {
  return j < eighth ? j : j == eighth ? eighth - 1 : 2 * eighth - j;
}

// The factors of the plain stage of n doubles (64 to 256), four points of the
// first quarter to an entry: f[c] for the points 4c to 4c + 3. k holds the
// platform's values at the stage's angle.
template <int n> inline void plain_factors(const twiddle_constants &k, quad_factors *f) {
  constexpr int eighth = n / 16; // N/8
  double4 sets[eighth];
  front_sets<eighth>(k, sets);
  for (int c = 0; c < n / 32; ++c) {
    const int j = 4 * c;
    const double4 s0 = sets[set_of(eighth, j)];
    const double4 s1 = sets[set_of(eighth, j + 1)];
    const double4 s2 = sets[set_of(eighth, j + 2)];
    const double4 s3 = sets[set_of(eighth, j + 3)];
    f[c] = j >= eighth ? factors_of<true>(s0, s1, s2, s3) : factors_of<false>(s0, s1, s2, s3);
  }
}

// The butterflies of column c (points 4c to 4c + 3 of each quarter) of the
// plain stage of n doubles, with the first and the middle forms where they
// fall.
template <int n, bool conjugated, int c>
[[gnu::always_inline]] inline void plain_column(double8 &z0, double8 &z1, double8 &z2, double8 &z3,
                                                const quad_factors &f) {
  constexpr int j = 4 * c;
  constexpr lead_form lead = j == 0        ? lead_form::first
                             : j == n / 16 ? lead_form::middle
                                           : lead_form::general;
  stage_points<conjugated, lead>(z0, z1, z2, z3, f);
}

// ---------------------------------------------------------------------------
// The odd-block stage of 64 doubles on four points to a vector.

// The factors W1, D1, W3 and D3 of four point groups, (real, imaginary) each
// broadcast over its point.
struct odd_quad_factors {
  double8 w1_re, w1_im, d1_re, d1_im, w3_re, w3_im, d3_re, d3_im;
};

// From the odd generator's sets (w = (c, s, c3, m3), d = (D1.re, D1.im,
// D3.re, D3.im)) of four point groups in lane order: W1 = (c, s),
// W3 = (c3, -m3), D1 and D3 as held for front points; for mirrored ones
// (stage_impl.h, odd_mirrored) W1 = (Im D1, Re D1), D1 = (Im W1, Re W1),
// W3 = (-Im D3, -Re D3) and D3 = (-Im W3, -Re W3) = (m3, -c3) of the set
// of M - p.
template <bool mirrored>
inline odd_quad_factors odd_factors_of(const avx2_odd_set &s0, const avx2_odd_set &s1,
                                       const avx2_odd_set &s2, const avx2_odd_set &s3) {
  const double8 wlo = joined(s0.w, s1.w);
  const double8 whi = joined(s2.w, s3.w);
  const double8 dlo = joined(s0.d, s1.d);
  const double8 dhi = joined(s2.d, s3.d);
  if constexpr (mirrored) {
    return {pick<1>(dlo, dhi), pick<0>(dlo, dhi),         pick<1>(wlo, whi),
            pick<0>(wlo, whi), negate(pick<3>(dlo, dhi)), negate(pick<2>(dlo, dhi)),
            pick<3>(wlo, whi), negate(pick<2>(wlo, whi))};
  } else {
    return {pick<0>(wlo, whi), pick<1>(wlo, whi),         pick<0>(dlo, dhi), pick<1>(dlo, dhi),
            pick<2>(wlo, whi), negate(pick<3>(wlo, whi)), pick<2>(dlo, dhi), pick<3>(dlo, dhi)};
  }
}

// The factors of the odd-block stage of n doubles (64 or 128; M = n/8 point
// groups, no anchors): f[c] for the groups 4c to 4c + 3. Group 0 has a form
// of its own (its products are dropped); group M/2 takes the constants
// W1 = (c8, s8), D1 = (s8, c8), W3 = (s8, c8), D3 = (-c8, -s8), which read
// as a mirrored set are w = (c8, s8, s8, -c8) and d = (s8, c8, -c8, -s8); the
// groups 1 to M/2 - 1 take the sets of the generator, index 0 and 1 as it
// starts and each next one by the recurrence from the two before (the last,
// M/2 - 1, the odd set as the last step leaves it), and M/2 + 1 to M - 1
// mirror M/2 - 1 to 1.
template <int n> inline void odd_factors(const twiddle_constants &k, odd_quad_factors *f) {
  constexpr int half_m = n / 16; // M/2
  using lanes = twiddle_lanes<avx2_path>;
  const auto rec = lanes::recurrence_of(k);
  avx2_odd_set sets[half_m + 1];
  sets[0] = lanes::make(odd_twiddle_factors{{1.0, 0.0, 1.0, 0.0}, c4, c4, -c4, c4});
  sets[1] = lanes::make(with_rotations({k.c1, k.s1, k.A1, k.B1}));
  for (int j = 2; j < half_m; ++j) {
    sets[j] = sets[j - 2];
    lanes::advance(sets[j], sets[j - 1], rec);
  }
  sets[half_m] = {_mm256_set_pd(-c8, s8, s8, c8), _mm256_set_pd(-s8, -c8, c8, s8)};
  for (int c = 0; c < n / 32; ++c) {
    const int p = 4 * c;
    if (p < half_m) {
      f[c] = odd_factors_of<false>(sets[p], sets[p + 1], sets[p + 2], sets[p + 3]);
    } else {
      const auto set = [&](int q) { return q == half_m ? sets[half_m] : sets[2 * half_m - q]; };
      f[c] = odd_factors_of<true>(set(p), set(p + 1), set(p + 2), set(p + 3));
    }
  }
}

// The odd-block stage's point groups of four consecutive points p..p+3 of each
// quarter (odd_group_pair), u0..u3 in place; with `zero`, point 0 of the
// vector takes group 0's form (odd_group_zero): W1·x0 = x0, W3·x1 = x1,
// D1·x2 = ((x2r - x2i)·c4, (x2r + x2i)·c4) = x2·w and D3·x3 = i·(x3·w).
template <bool zero>
[[gnu::always_inline]] inline void odd_stage_points(double8 &u0, double8 &u1, double8 &u2,
                                                    double8 &u3, const odd_quad_factors &f) {
  const odd_folded<double8> x = odd_fold_pair(u0, u1, u2, u3);
  double8 w1x0 = twiddled(x.x0, f.w1_re, f.w1_im);
  double8 d1x2 = twiddled(x.x2, f.d1_re, f.d1_im);
  double8 w3x1 = twiddled(x.x1, f.w3_re, f.w3_im);
  double8 d3x3 = twiddled(x.x3, f.d3_re, f.d3_im);
  if constexpr (zero) {
    w1x0 = _mm512_mask_blend_pd(0x03, w1x0, x.x0);
    d1x2 = _mm512_mask_blend_pd(0x03, d1x2, times_w(x.x2));
    w3x1 = _mm512_mask_blend_pd(0x03, w3x1, x.x1);
    d3x3 = _mm512_mask_blend_pd(0x03, d3x3, times_i(times_w(x.x3)));
  }
  u0 = w1x0 + d1x2;
  u1 = w1x0 - d1x2;
  u2 = w3x1 + d3x3;
  u3 = w3x1 - d3x3;
}

// ---------------------------------------------------------------------------
// Blocks of 64 and 128 doubles, the quarters of the leaves.

// The factors of both kinds of stage of n doubles.
template <int n> struct block_factors {
  quad_factors plain[n / 32];
  odd_quad_factors odd[n / 32];
};

template <int n> inline void factors_of_blocks(block_factors<n> &f) {
  plain_factors<n>(twiddle_start(plain_angle(n)), f.plain);
  odd_factors<n>(twiddle_start(odd_angle(n)), f.odd);
}

// A block of n = 64 or 128 doubles at `in` whose stage is due, plain or odd:
// its stage, then the kernels of its four quarters (the kinds of tree.h) as
// in fft_leaf, in registers. out(m, value) receives output m of the kernels,
// whose lane i holds the quarter br(i) (0, 2, 1, 3).
template <int n, block_kind kind, typename Out>
[[gnu::always_inline]] inline void block_in_registers(const double *in, const block_factors<n> &f,
                                                      Out &&out) {
  constexpr int columns = n / 32;
  constexpr int points = n / 8; // of a quarter
  // Loaded column by column into the stage (a loop of loads alone may become
  // a copy onto the stack in narrower moves, which the wide loads after it
  // then wait for).
  double8 z[n / 8];
  [&]<int... c>(std::integer_sequence<int, c...>) {
    (
        [&] {
          double8 &z0 = z[c];
          double8 &z1 = z[columns + c];
          double8 &z2 = z[2 * columns + c];
          double8 &z3 = z[3 * columns + c];
          z0 = _mm512_loadu_pd(in + 8 * c);
          z1 = _mm512_loadu_pd(in + 8 * (columns + c));
          z2 = _mm512_loadu_pd(in + 8 * (2 * columns + c));
          z3 = _mm512_loadu_pd(in + 8 * (3 * columns + c));
          if constexpr (kind == block_kind::plain) {
            plain_column<n, false, c>(z0, z1, z2, z3, f.plain[c]);
          } else {
            odd_stage_points<c == 0>(z0, z1, z2, z3, f.odd[c]);
          }
        }(),
        ...);
  }
  (std::make_integer_sequence<int, columns>{});
  double8 x[points];
  for (int c = 0; c < columns; ++c) {
    points_form<double8>::transpose(z[c], z[2 * columns + c], z[columns + c], z[3 * columns + c],
                                    x + 4 * c);
  }
  // Quarter 1 is odd, and quarter 3 too in an odd block: lanes 2 and 3.
  constexpr unsigned odd = kind == block_kind::plain ? 0x4u : 0xcu;
  if constexpr (n == 64) {
    kernel8_chosen<odd>(x, out);
  } else {
    kernel16_chosen<odd>(x, out);
  }
}

// ---------------------------------------------------------------------------
// The whole transforms.

// fft_stage (or fft_stage_first_conj), fft_blocks_small and fft_bitrev (or
// fft_bitrev_conj) on n = 64 or 128 doubles.
template <int n, bool backward> [[gnu::flatten]] void whole_short(double *a) {
  constexpr int columns = n / 32;
  constexpr int points = n / 8; // of a quarter
  constexpr int bits = points == 16 ? 4 : 3;
  const twiddle_constants k = twiddle_start(plain_angle(n));
  quad_factors f[columns];
  plain_factors<n>(k, f);
  double8 z[n / 8];
  [&]<int... c>(std::integer_sequence<int, c...>) {
    ((z[c] = _mm512_loadu_pd(a + 8 * c), z[columns + c] = _mm512_loadu_pd(a + 8 * (columns + c)),
      z[2 * columns + c] = _mm512_loadu_pd(a + 8 * (2 * columns + c)),
      z[3 * columns + c] = _mm512_loadu_pd(a + 8 * (3 * columns + c)),
      plain_column<n, backward, c>(z[c], z[columns + c], z[2 * columns + c], z[3 * columns + c],
                                   f[c])),
     ...);
  }
  (std::make_integer_sequence<int, columns>{});
  // x[j]: point j of quarters 0, 2, 1 and 3.
  double8 x[points];
  for (int c = 0; c < columns; ++c) {
    points_form<double8>::transpose(z[c], z[2 * columns + c], z[columns + c], z[3 * columns + c],
                                    x + 4 * c);
  }
  const auto out = [a](int m, double8 value) {
    if constexpr (backward) {
      value = conjugate(value);
    }
    _mm512_storeu_pd(a + 8 * bit_reversed(m, bits), value);
  };
  if constexpr (n == 64) {
    kernel8_chosen<0x4>(x, out);
  } else {
    kernel16_chosen<0x4>(x, out);
  }
}

// The first stage of n doubles (256 to 1024, no anchors) in place, with the
// generator's sets as it makes them (front_sets) and each pair of columns run
// as soon as its sets are out: front column i takes the sets 4i to 4i + 3,
// the mirrored column columns - 1 - i the sets 4i + 1 to 4i + 4 (the middle
// one N/8 - 1 and below), so the butterflies fill the latency of the
// recurrence. k holds the platform's values at the stage's angle.
template <int n, bool backward>
[[gnu::always_inline]] inline void first_stage_interleaved(double *a, const twiddle_constants &k) {
  constexpr int quarter = n / 4;
  constexpr int columns = n / 32;
  constexpr int eighth = n / 16; // N/8
  using lanes = twiddle_lanes<avx2_path>;
  const auto rec = lanes::recurrence_of(k);
  double4 sets[eighth];
  sets[0] = lanes::make(twiddle_factors{1.0, 0.0, 1.0, 0.0}).v;
  sets[1] = lanes::make(twiddle_factors{k.c1, k.s1, k.A1, k.B1}).v;
  const auto column = [&]<int c, bool mirrored>() {
    constexpr int j = 4 * c;
    const quad_factors f =
        factors_of<mirrored>(sets[set_of(eighth, j)], sets[set_of(eighth, j + 1)],
                             sets[set_of(eighth, j + 2)], sets[set_of(eighth, j + 3)]);
    double8 z0 = _mm512_loadu_pd(a + 8 * c);
    double8 z1 = _mm512_loadu_pd(a + quarter + 8 * c);
    double8 z2 = _mm512_loadu_pd(a + 2 * quarter + 8 * c);
    double8 z3 = _mm512_loadu_pd(a + 3 * quarter + 8 * c);
    plain_column<n, backward, c>(z0, z1, z2, z3, f);
    _mm512_storeu_pd(a + 8 * c, z0);
    _mm512_storeu_pd(a + quarter + 8 * c, z1);
    _mm512_storeu_pd(a + 2 * quarter + 8 * c, z2);
    _mm512_storeu_pd(a + 3 * quarter + 8 * c, z3);
  };
  [&]<int... i>(std::integer_sequence<int, i...>) {
    (
        [&] {
          constexpr int from = i == 0 ? 2 : 4 * i + 1;
          constexpr int to = 4 * i + 4 < eighth - 1 ? 4 * i + 4 : eighth - 1;
          [&]<int... d>(std::integer_sequence<int, d...>) {
            (
                [&] {
                  avx2_set f{sets[from + d - 2]};
                  lanes::advance(f, avx2_set{sets[from + d - 1]}, rec);
                  sets[from + d] = f.v;
                }(),
                ...);
          }
          (std::make_integer_sequence<int, (to >= from ? to - from + 1 : 0)>{});
          column.template operator()<i, false>();
          column.template operator()<columns - 1 - i, true>();
        }(),
        ...);
  }
  (std::make_integer_sequence<int, columns / 2>{});
}

// The vector of its quarter at which whole_leaf keeps output m of the
// quarter's kernels (of `outputs`, 8 or 16): m, or for 16 outputs m with its
// bits 2 and 3 exchanged.
constexpr int leaf_slot(int outputs, int m) {
  return outputs == 16 ? (m & 3) | ((m & 4) << 1) | ((m & 8) >> 1) : m;
}

// The unrolled routines below are long: each kind of quarter is one routine,
// out of line, which both directions and every quarter of its kind share, so
// that a transform's code stays within the instruction cache.

// A quarter of n doubles of whole_leaf, its output m at its vector
// leaf_slot(n / 8, m).
template <int n, block_kind kind>
[[gnu::noinline, gnu::flatten]] void leaf_quarter(double *block, const block_factors<n> &f) {
  block_in_registers<n, kind>(block, f, [block](int m, double8 value) {
    _mm512_storeu_pd(block + 8 * leaf_slot(n / 8, m), value);
  });
}

// The same for n = 256 or 512 doubles (fft_stage, fft_leaf with the flag 1
// and fft_bitrev, or their backward forms), in three passes over the array:
// 1. the first stage, four points of each quarter at a time;
// 2. each quarter, a block of n/4 doubles, in registers
//    (block_in_registers), its output m stored in the quarter's own doubles,
//    at its vector leaf_slot(m);
// 3. the reordering: output m (of `outputs`, 8 or 16) of the kernel lane i of
//    quarter b belongs at point br(m)·16 + 4i + br(b), so a transpose of the
//    vectors of m of the four quarters gives four vectors of consecutive
//    points, 4·br(m) to 4·br(m) + 3. The outputs m whose bits 2 and above
//    are g (g = 0 or 1 for 256 doubles; for 512 g's two bits exchanged,
//    which leaf_slot undoes) are read from the vectors of the quarters whose
//    bits 2 and 3 are g, and go to the vectors 4·br(m) + i, which are the
//    same ones; so each group is read whole and then written in place.
template <int n, bool backward> [[gnu::flatten]] void whole_leaf(double *a) {
  constexpr int quarter = n / 4;
  constexpr int outputs = n / 32;
  constexpr int bits = outputs == 16 ? 4 : 3;
  // The platform's values of every stage first, in the order the steps call
  // them, while no vector is live across the calls; the quarters' short
  // chains of factors then run beside the first stage's long one.
  const twiddle_constants k = twiddle_start(plain_angle(n));
  const twiddle_constants k_plain = twiddle_start(plain_angle(quarter));
  const twiddle_constants k_odd = twiddle_start(odd_angle(quarter));
  block_factors<quarter> fq;
  plain_factors<quarter>(k_plain, fq.plain);
  odd_factors<quarter>(k_odd, fq.odd);

  first_stage_interleaved<n, backward>(a, k);

  [&]<int... b>(std::integer_sequence<int, b...>) {
    (leaf_quarter<quarter, quarter_kind(block_kind::plain, b)>(a + quarter * b, fq), ...);
  }
  (std::make_integer_sequence<int, 4>{});

  for (int g = 0; g < outputs / 4; ++g) {
    // r[m - 4·g][i]: the points br(m)·16 + 4i to br(m)·16 + 4i + 3, all
    // read before any is stored.
    double8 r[4][4];
    for (int m = 0; m < 4; ++m) {
      const double *v = a + 8 * leaf_slot(outputs, 4 * g + m); // output m of quarter 0
      points_form<double8>::transpose(_mm512_loadu_pd(v), _mm512_loadu_pd(v + 2 * quarter),
                                      _mm512_loadu_pd(v + quarter),
                                      _mm512_loadu_pd(v + 3 * quarter), r[m]);
    }
    for (int m = 0; m < 4; ++m) {
      const int first = 4 * bit_reversed(4 * g + m, bits);
      for (int i = 0; i < 4; ++i) {
        _mm512_storeu_pd(a + 8 * (first + i), backward ? conjugate(r[m][i]) : r[m][i]);
      }
    }
  }
}

// fft_bitrev (or fft_bitrev_conj) on 1024 doubles, 128 vectors of four
// points. Vector w of the natural order holds the values of positions
// br(4w + t) = 128·br(t) + br(w), t = 0 to 3, the lanes br(w) mod 4 of the
// vectors 32·br(t) + br(w)/4: for s = br(w)/4 (5 bits), a transpose of the
// vectors 32·t' + s (t' = 0, 2, 1, 3) gives the vectors 32·br(l) + br(s),
// l = 0 to 3. The vectors of s and of br(s) are thus each other's
// destinations, and each such pair is read whole before it is written.
template <bool conj> [[gnu::always_inline]] inline void reordered_1024(double *a) {
  [&]<int... s>(std::integer_sequence<int, s...>) {
    (
        [&] {
          constexpr int r = bit_reversed(s, 5);
          if constexpr (s <= r) {
            const auto transposed = [a](int from, double8 *out) {
              const double *v = a + 8 * from;
              points_form<double8>::transpose(_mm512_loadu_pd(v), _mm512_loadu_pd(v + 8 * 64),
                                              _mm512_loadu_pd(v + 8 * 32),
                                              _mm512_loadu_pd(v + 8 * 96), out);
            };
            const auto stored = [a](int to, const double8 *x) {
              for (int l = 0; l < 4; ++l) {
                _mm512_storeu_pd(a + 8 * (32 * bit_reversed(l, 2) + to),
                                 conj ? conjugate(x[l]) : x[l]);
              }
            };
            double8 x[4];
            transposed(s, x);
            if constexpr (s == r) {
              stored(r, x);
            } else {
              double8 y[4];
              transposed(r, y);
              stored(r, x);
              stored(s, y);
            }
          }
        }(),
        ...);
  }
  (std::make_integer_sequence<int, 32>{});
}

// The stage of a leaf of 256 doubles of whole_1024, plain or odd, in place,
// four points of each of its quarters at a time.
template <block_kind kind>
[[gnu::noinline, gnu::flatten]] void leaf256_stage(double *b, const quad_factors *plain,
                                                   const odd_quad_factors *odd) {
  constexpr int quarter = 64;
  [&]<int... c>(std::integer_sequence<int, c...>) {
    (
        [&] {
          double8 z0 = _mm512_loadu_pd(b + 8 * c);
          double8 z1 = _mm512_loadu_pd(b + quarter + 8 * c);
          double8 z2 = _mm512_loadu_pd(b + 2 * quarter + 8 * c);
          double8 z3 = _mm512_loadu_pd(b + 3 * quarter + 8 * c);
          if constexpr (kind == block_kind::plain) {
            plain_column<256, false, c>(z0, z1, z2, z3, plain[c]);
          } else {
            odd_stage_points<c == 0>(z0, z1, z2, z3, odd[c]);
          }
          _mm512_storeu_pd(b + 8 * c, z0);
          _mm512_storeu_pd(b + quarter + 8 * c, z1);
          _mm512_storeu_pd(b + 2 * quarter + 8 * c, z2);
          _mm512_storeu_pd(b + 3 * quarter + 8 * c, z3);
        }(),
        ...);
  }
  (std::make_integer_sequence<int, 256 / 32>{});
}

// A block of 64 doubles of whole_1024 in registers (block_in_registers), left
// as fft_leaf leaves it: its kernels' output m of the lane i, quarter br(i)
// of the block, at point 8·br(i) + m.
template <block_kind kind>
[[gnu::noinline, gnu::flatten]] void block64_as_leaf(double *block, const block_factors<64> &f) {
  double8 o[8];
  block_in_registers<64, kind>(block, f, [&o](int m, double8 value) { o[m] = value; });
  // Lanes 0 to 3 hold the quarters 0, 2, 1 and 3: the transposes give their
  // points 0 to 3 and 4 to 7.
  double8 t[8];
  points_form<double8>::transpose(o[0], o[1], o[2], o[3], t);
  points_form<double8>::transpose(o[4], o[5], o[6], o[7], t + 4);
  for (int i = 0; i < 4; ++i) {
    _mm512_storeu_pd(block + 16 * bit_reversed(i, 2), t[i]);
    _mm512_storeu_pd(block + 16 * bit_reversed(i, 2) + 8, t[4 + i]);
  }
}

// fft_stage (or fft_stage_first_conj), fft_recursive and fft_bitrev (or
// fft_bitrev_conj) on 1024 doubles: the first stage (first_stage_interleaved),
// then each leaf of 256 doubles, plain, odd, plain, plain: its stage
// (leaf256_stage) and its quarters of 64 doubles (block64_as_leaf); then the
// reordering (reordered_1024).
template <bool backward> [[gnu::flatten]] void whole_1024(double *a) {
  constexpr int n = 1024;
  constexpr int leaf = 256;
  constexpr int leaf_quarter = leaf / 4;
  // The platform's values of every stage first, as in whole_leaf.
  const twiddle_constants k = twiddle_start(plain_angle(n));
  quad_factors leaf_plain[leaf / 32];
  odd_quad_factors leaf_odd[leaf / 32];
  plain_factors<leaf>(twiddle_start(plain_angle(leaf)), leaf_plain);
  odd_factors<leaf>(twiddle_start(odd_angle(leaf)), leaf_odd);
  block_factors<leaf_quarter> fq;
  factors_of_blocks(fq);

  first_stage_interleaved<n, backward>(a, k);

  [&]<int... l>(std::integer_sequence<int, l...>) {
    (
        [&] {
          constexpr block_kind kind = quarter_kind(block_kind::plain, l);
          double *const b = a + leaf * l;
          leaf256_stage<kind>(b, leaf_plain, leaf_odd);
          [&]<int... q>(std::integer_sequence<int, q...>) {
            (block64_as_leaf<quarter_kind(kind, q)>(b + leaf_quarter * q, fq), ...);
          }
          (std::make_integer_sequence<int, 4>{});
        }(),
        ...);
  }
  (std::make_integer_sequence<int, 4>{});

  reordered_1024<backward>(a);
}

} // namespace
} // namespace fft_internal

#endif

#endif
