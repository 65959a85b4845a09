// The 8- and 16-point kernels on one block at a time, two complex points to a
// value: the pair type of a path (lanes.h), so that a block of 16 points is 8
// pairs and the sums and differences between points j and j + N/2 are
// operations between whole pairs. The last butterflies of each network, those
// between the two points of one pair, move the points within the pair first
// (exact moves and sign changes, no arithmetic). No transposes between blocks
// are needed, and one block is few enough values to stay in registers.
//
// Every value is computed with, part by part, the IEEE operations of the
// networks in kernel_impl.h, in the same order (an operation's operands at
// most commuted): the same bits. Where the two points of a pair need different
// formulas both are computed on the whole pair and `first_second` keeps the
// right one of each; the lanes thrown away never reach a result.
//
// Pair r of a block holds points 2r and 2r + 1, before and after a kernel.
// Included by kernel_impl.h; internal linkage.
#ifndef FFT_KERNELS_KERNEL_PAIRS_H
#define FFT_KERNELS_KERNEL_PAIRS_H

#include "fft/kernels/kernel_constants.h"
#include "fft/simd/lanes.h"

namespace fft_internal {
namespace {

// ---------------------------------------------------------------------------
// The arithmetic, once for every pair type P.

// d + i*e, point by point: (d.re - e.im, d.im + e.re).
template <typename P> inline P add_i(P d, P e) {
  return sub_add(d, swap_parts(e));
}
// d - i*e: (d.re + e.im, d.im - e.re), the second part as d.im + (-e.re).
template <typename P> inline P sub_i(P d, P e) {
  return d + conjugate(swap_parts(e));
}
// i*x: (-x.im, x.re).
template <typename P> inline P times_i(P x) {
  return swap_parts(conjugate(x));
}
// The plain complex product of each point p by (c, s) of its own
// (Path::dup2 of the two points' values): (p.re*c - p.im*s, p.im*c + p.re*s).
template <typename P> inline P product(P x, P c, P s) {
  return sub_add(x * c, swap_parts(x) * s);
}
// p*w by the two-multiplication form: ((p.re - p.im)*c4, (p.re + p.im)*c4).
template <typename Path> inline typename Path::pair times_w(typename Path::pair x) {
  return sub_add(re_both(x), im_both(x)) * Path::dup2(k_c4, k_c4);
}
// p*w^3: (-((p.re + p.im)*c4), (p.re - p.im)*c4), p.re - p.im as
// p.re + (-p.im).
template <typename Path> inline typename Path::pair times_w3(typename Path::pair x) {
  return negate(conjugate((re_both(x) + conjugate(im_both(x))) * Path::dup2(k_c4, k_c4)));
}

// (i*second, -i*second): the second point times i and times -i.
template <typename P> inline P second_times_i_and_minus_i(P x) {
  return negate_second(times_i(second_both(x)));
}
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
// The same moves and sign changes in one permute and one sign flip.
inline double4 second_times_i_and_minus_i(double4 x) {
  return _mm256_xor_pd(_mm256_permute4x64_pd(x, 0xbb), _mm256_set_pd(-0.0, 0.0, 0.0, -0.0));
}
#endif

// The 4-point step on y0, y1 (pair y01) and y2, y3 (pair y23): with
// (a, b) = y01 + y23 and (e, f) = y01 - y23 it gives (a + b, a - b) and
// (e + i*f, e - i*f), the subtractions as additions of negated values.
template <typename P> inline void four_point_pairs(P y01, P y23, P &out0, P &out1) {
  const P ab = y01 + y23;
  const P ef = y01 - y23;
  out0 = first_both(ab) + negate_second(second_both(ab));
  out1 = first_both(ef) + second_times_i_and_minus_i(ef);
}

// The 8-point network on the pairs y0..y3 (points 0 and 1 in y0, and so on):
// sums s_j = y_j + y_{j+4} through a 4-point step to out0 and out1,
// differences d_j through (g, t) = (d0 + i*d2, d1 + i*d3) and (g', t') =
// (d0 - i*d2, d1 - i*d3), h = t*w and h' = t'*w^3, to out2 = (g + h, g - h)
// and out3 = (g' + h', g' - h').
template <typename Path, typename P = typename Path::pair>
inline void eight_point_pairs(P y0, P y1, P y2, P y3, P &out0, P &out1, P &out2, P &out3) {
  const P s01 = y0 + y2;
  const P s23 = y1 + y3;
  const P d01 = y0 - y2;
  const P d23 = y1 - y3;
  const P gt = add_i(d01, d23);
  const P gtp = sub_i(d01, d23);
  const P h = times_w<Path>(gt);    // second point: h
  const P hp = times_w3<Path>(gtp); // second point: h'
  four_point_pairs(s01, s23, out0, out1);
  out2 = first_both(gt) + negate_second(second_both(h));
  out3 = first_both(gtp) + negate_second(second_both(hp));
}

// The differences' half of the 16-point network and the whole 8-point odd
// kernel: g_j = p_j*omega^j and h_j = q_j*omega^(3j) on the points p0..p3
// (pairs p01, p23) and q0..q3, omega = exp(+i*pi/8), each through a 4-point
// step, g to out0 and out1, h to out2 and out3.
template <typename Path, typename P = typename Path::pair>
inline void twiddled_halves(P p01, P p23, P q01, P q23, P &out0, P &out1, P &out2, P &out3) {
  const P c8 = Path::dup2(k_c8, k_c8);
  const P s8 = Path::dup2(k_s8, k_s8);
  // Factors 1, omega | omega^2 (= w), omega^3 = (s8, c8).
  const P g01 = first_second(p01, product(p01, c8, s8));
  const P g23 = first_second(times_w<Path>(p23), product(p23, s8, c8));
  // Factors 1, omega^3 | omega^6 (= w^3), omega^9 = -omega.
  const P h01 = first_second(q01, product(q01, s8, c8));
  const P h23 = first_second(times_w3<Path>(q23), negate(product(q23, c8, s8)));
  four_point_pairs(g01, g23, out0, out1);
  four_point_pairs(h01, h23, out2, out3);
}

// The kernels on the block at a (16 or 8 points), in place.

template <typename Path> inline void kernel8_pairs(double *a) {
  using P = typename Path::pair;
  const P x0 = Path::load(a);
  const P x1 = Path::load(a + 4);
  const P x2 = Path::load(a + 8);
  const P x3 = Path::load(a + 12);
  P out0, out1, out2, out3;
  eight_point_pairs<Path>(x0, x1, x2, x3, out0, out1, out2, out3);
  Path::store(a, out0);
  Path::store(a + 4, out1);
  Path::store(a + 8, out2);
  Path::store(a + 12, out3);
}

// u_j = x_j + i*x_{j+4} and v_j = x_j - i*x_{j+4} through the factors and
// 4-point steps of kernel8_odd_lanes.
template <typename Path> inline void kernel8_odd_pairs(double *a) {
  using P = typename Path::pair;
  const P x0 = Path::load(a);
  const P x1 = Path::load(a + 4);
  const P x2 = Path::load(a + 8);
  const P x3 = Path::load(a + 12);
  P out0, out1, out2, out3;
  twiddled_halves<Path>(add_i(x0, x2), add_i(x1, x3), sub_i(x0, x2), sub_i(x1, x3), out0, out1,
                        out2, out3);
  Path::store(a, out0);
  Path::store(a + 4, out1);
  Path::store(a + 8, out2);
  Path::store(a + 12, out3);
}

// s_j = x_j + x_{j+8} through the 8-point network; d_j = x_j - x_{j+8} folded
// into p_j = d_j + i*d_{j+4} and q_j = d_j - i*d_{j+4}, through their factors
// and 4-point steps.
template <typename Path> inline void kernel16_pairs(double *a) {
  using P = typename Path::pair;
  const P x0 = Path::load(a);
  const P x1 = Path::load(a + 4);
  const P x2 = Path::load(a + 8);
  const P x3 = Path::load(a + 12);
  const P x4 = Path::load(a + 16);
  const P x5 = Path::load(a + 20);
  const P x6 = Path::load(a + 24);
  const P x7 = Path::load(a + 28);
  const P d01 = x0 - x4;
  const P d23 = x1 - x5;
  const P d45 = x2 - x6;
  const P d67 = x3 - x7;
  P out0, out1, out2, out3, out4, out5, out6, out7;
  eight_point_pairs<Path>(x0 + x4, x1 + x5, x2 + x6, x3 + x7, out0, out1, out2, out3);
  twiddled_halves<Path>(add_i(d01, d45), add_i(d23, d67), sub_i(d01, d45), sub_i(d23, d67), out4,
                        out5, out6, out7);
  Path::store(a, out0);
  Path::store(a + 4, out1);
  Path::store(a + 8, out2);
  Path::store(a + 12, out3);
  Path::store(a + 16, out4);
  Path::store(a + 20, out5);
  Path::store(a + 24, out6);
  Path::store(a + 28, out7);
}

// u_j = x_j + i*x_{j+8} times psi^j and v_j = x_j - i*x_{j+8} times psi^(3j),
// psi = exp(+i*pi/16), each through the 8-point network. Where both points of
// a pair take a full product, one product with a factor per point serves both.
template <typename Path> inline void kernel16_odd_pairs(double *a) {
  using P = typename Path::pair;
  const P x0 = Path::load(a);
  const P x1 = Path::load(a + 4);
  const P x2 = Path::load(a + 8);
  const P x3 = Path::load(a + 12);
  const P x4 = Path::load(a + 16);
  const P x5 = Path::load(a + 20);
  const P x6 = Path::load(a + 24);
  const P x7 = Path::load(a + 28);
  const P u01 = add_i(x0, x4);
  const P u23 = add_i(x1, x5);
  const P u45 = add_i(x2, x6);
  const P u67 = add_i(x3, x7);
  const P v01 = sub_i(x0, x4);
  const P v23 = sub_i(x1, x5);
  const P v45 = sub_i(x2, x6);
  const P v67 = sub_i(x3, x7);
  // u_j * psi^j: 1, psi | psi^2, psi^3 | w, psi^5 | psi^6, psi^7.
  const P ut01 =
      first_second(u01, product(u01, Path::dup2(k_c16, k_c16), Path::dup2(k_s16, k_s16)));
  const P ut23 = product(u23, Path::dup2(k_c8, k_c316), Path::dup2(k_s8, k_s316));
  const P ut45 = first_second(times_w<Path>(u45),
                              product(u45, Path::dup2(k_s316, k_s316), Path::dup2(k_c316, k_c316)));
  const P ut67 = product(u67, Path::dup2(k_s8, k_s16), Path::dup2(k_c8, k_c16));
  // v_j * psi^(3j): 1, psi^3 | psi^6, psi^9 = i*psi | w^3, psi^15 = i*psi^7 |
  // psi^18 = -psi^2, psi^21 = -psi^5.
  const P vp23 = product(v23, Path::dup2(k_s8, k_c16), Path::dup2(k_c8, k_s16));
  const P vp45 = product(v45, Path::dup2(k_s16, k_s16), Path::dup2(k_c16, k_c16));
  const P vt01 =
      first_second(v01, product(v01, Path::dup2(k_c316, k_c316), Path::dup2(k_s316, k_s316)));
  const P vt23 = first_second(vp23, times_i(vp23));
  const P vt45 = first_second(times_w3<Path>(v45), times_i(vp45));
  const P vt67 = negate(product(v67, Path::dup2(k_c8, k_s316), Path::dup2(k_s8, k_c316)));
  P out0, out1, out2, out3, out4, out5, out6, out7;
  eight_point_pairs<Path>(ut01, ut23, ut45, ut67, out0, out1, out2, out3);
  eight_point_pairs<Path>(vt01, vt23, vt45, vt67, out4, out5, out6, out7);
  Path::store(a, out0);
  Path::store(a + 4, out1);
  Path::store(a + 8, out2);
  Path::store(a + 12, out3);
  Path::store(a + 16, out4);
  Path::store(a + 20, out5);
  Path::store(a + 24, out6);
  Path::store(a + 28, out7);
}

} // namespace
} // namespace fft_internal

#endif
