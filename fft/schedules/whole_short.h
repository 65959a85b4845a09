// The whole transforms of 64 and 128 doubles on the AVX-512 path, in
// registers: the first stage, the kernels of the four quarters and the
// reordering in one pass over the array, with the same IEEE operations on
// every value as the stage, fft_blocks_small and the reordering run one after
// the other (fft_entry's steps for these lengths), so the same bits.
//
// The array is loaded once, four points to a vector. The stage is vertical in
// that layout: a vector of quarter 0 meets the vectors of the other quarters
// at the same place, and the vectors of factors hold the factors of its four
// points. A transpose of 128-bit lanes then gives vectors that hold point j
// of the four quarters, in the order 0, 2, 1, 3, and the kernels run on them
// as on one block, quarter 1 (lane 2) taking the odd kernel: the networks of
// the two kinds are one network in which a few values are chosen lane by
// lane (below). Output m of lane i then belongs at point br(m)·4 + i, so
// each output vector is four consecutive points of the natural order: the
// reordering is the kernels' stores.
//
// Internal linkage; included by the AVX-512 translation unit only.
#ifndef FFT_SCHEDULES_WHOLE_SHORT_H
#define FFT_SCHEDULES_WHOLE_SHORT_H

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)

#include <immintrin.h>

#include <utility>

#include "fft/kernels/kernel_impl.h"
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

// The plain first stage of the n doubles (64 or 128) at a, into z, four points
// to a vector (z[r] the points 4r to 4r + 3); quarter b's column c is
// z[b·(n/32) + c]. k holds the platform's values at the stage's angle.
template <int n, bool conjugated>
[[gnu::always_inline]] inline void stage_in_registers(const double *a, double8 *z,
                                                      const twiddle_constants &k) {
  constexpr int eighth = n / 16;  // N/8
  constexpr int columns = n / 32; // vectors to a quarter
  double4 sets[eighth];
  front_sets<eighth>(k, sets);
  [&]<int... c>(std::integer_sequence<int, c...>) {
    (
        [&] {
          constexpr int j = 4 * c; // the first point of the column
          constexpr bool mirror = j >= eighth;
          constexpr lead_form lead = j == 0        ? lead_form::first
                                     : j == eighth ? lead_form::middle
                                                   : lead_form::general;
          const quad_factors f =
              factors_of<mirror>(sets[set_of(eighth, j)], sets[set_of(eighth, j + 1)],
                                 sets[set_of(eighth, j + 2)], sets[set_of(eighth, j + 3)]);
          double8 &z0 = z[c];
          double8 &z1 = z[columns + c];
          double8 &z2 = z[2 * columns + c];
          double8 &z3 = z[3 * columns + c];
          z0 = _mm512_loadu_pd(a + 8 * c);
          z1 = _mm512_loadu_pd(a + 8 * (columns + c));
          z2 = _mm512_loadu_pd(a + 8 * (2 * columns + c));
          z3 = _mm512_loadu_pd(a + 8 * (3 * columns + c));
          stage_points<conjugated, lead>(z0, z1, z2, z3, f);
        }(),
        ...);
  }
  (std::make_integer_sequence<int, columns>{});
}

// ---------------------------------------------------------------------------
// The whole transforms.

// fft_stage (or fft_stage_first_conj), fft_blocks_small and fft_bitrev (or
// fft_bitrev_conj) on n = 64 or 128 doubles.
template <int n, bool backward> [[gnu::flatten]] void whole_short(double *a) {
  constexpr int vectors = n / 8;
  constexpr int columns = n / 32;
  constexpr int points = n / 8; // of a quarter
  constexpr int bits = points == 16 ? 4 : 3;
  const twiddle_constants k = twiddle_start(plain_angle(n));
  double8 z[vectors];
  stage_in_registers<n, backward>(a, z, k);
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

} // namespace
} // namespace fft_internal

#endif

#endif
