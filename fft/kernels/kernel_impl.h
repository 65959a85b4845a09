// The straight-line kernels of 8 and 16 points, written once over a lane type
// T: double for one block at a time, or a vector holding the same double of
// several blocks (lanes.h), so that one run of the network transforms 2 or 4
// blocks with, lane by lane, the bits of the scalar network. Each kernel reads
// its values a[0 .. 2N - 1] (the doubles of its blocks) and overwrites them.
// Included by each instruction set's translation unit; internal linkage.
//
// Multiplication by +-i is an exchange of parts with a sign change; products
// by w = exp(+i*pi/4) and w^3 use the two-multiplication forms
// ((p - q)*c4, (p + q)*c4) and (-(p + q)*c4, (p - q)*c4), which round
// differently from a full complex product and are part of the defined result;
// every other twiddle product is a plain four-multiplication complex product
// with the sign of a negative factor folded into the arithmetic (negation is
// exact, so no negative constant is needed). The 8-point network inside the
// 16-point kernels is the one of fft_kernel8, operation for operation, so
// positions 0 to 7 of fft_kernel16 equal fft_kernel8 applied to x_j + x_{j+8}
// to the last bit.
#ifndef FFT_KERNELS_KERNEL_IMPL_H
#define FFT_KERNELS_KERNEL_IMPL_H

#include <utility>

#include "fft/kernels/kernel_constants.h"
#include "fft/kernels/kernel_pairs.h"
#include "fft/simd/bits.h"

namespace fft_internal {
namespace {

// 4-point step on the points y0..y3 (interleaved in y[0..7]): with
// a = y0 + y2, b = y1 + y3, e = y0 - y2, f = y1 - y3 it stores a + b, a - b,
// e + i*f, e - i*f, the 4-point forward transform at k = 0, 2, 1, 3.
template <typename T> inline void four_point_step(const T *y, T *out) {
  const T ar = y[0] + y[4];
  const T ai = y[1] + y[5];
  const T br = y[2] + y[6];
  const T bi = y[3] + y[7];
  const T er = y[0] - y[4];
  const T ei = y[1] - y[5];
  const T fr = y[2] - y[6];
  const T fi = y[3] - y[7];
  out[0] = ar + br;
  out[1] = ai + bi;
  out[2] = ar - br;
  out[3] = ai - bi;
  out[4] = er - fi;
  out[5] = ei + fr;
  out[6] = er + fi;
  out[7] = ei - fr;
}

// 8-point network on the points y0..y7 (interleaved in y[0..15]), which it
// reads whole before it writes out[0..15], so out may be y: sums
// s_j = y_j + y_{j+4} through a 4-point step to outputs 0 to 3, differences
// d_j = y_j - y_{j+4} through g +- h and g' +- h' to outputs 4 to 7, where
// g = d0 + i*d2, h = (d1 + i*d3)*w, g' = d0 - i*d2, h' = (d1 - i*d3)*w^3.
// The outputs are the 8-point forward transform of y in bit-reversed order.
template <typename T> inline void eight_point_network(const T *y, T *out) {
  const T s[8] = {y[0] + y[8],  y[1] + y[9],  y[2] + y[10], y[3] + y[11],
                  y[4] + y[12], y[5] + y[13], y[6] + y[14], y[7] + y[15]};
  const T d0r = y[0] - y[8];
  const T d0i = y[1] - y[9];
  const T d1r = y[2] - y[10];
  const T d1i = y[3] - y[11];
  const T d2r = y[4] - y[12];
  const T d2i = y[5] - y[13];
  const T d3r = y[6] - y[14];
  const T d3i = y[7] - y[15];

  const T gr = d0r - d2i;
  const T gi = d0i + d2r;
  const T tr = d1r - d3i;
  const T ti = d1i + d3r;
  const T hr = (tr - ti) * k_c4;
  const T hi = (tr + ti) * k_c4;

  const T gpr = d0r + d2i;
  const T gpi = d0i - d2r;
  const T tpr = d1r + d3i;
  const T tpi = d1i - d3r;
  const T hpr = -((tpr + tpi) * k_c4);
  const T hpi = (tpr - tpi) * k_c4;

  four_point_step<T>(s, out);
  out[8] = gr + hr;
  out[9] = gi + hi;
  out[10] = gr - hr;
  out[11] = gi - hi;
  out[12] = gpr + hpr;
  out[13] = gpi + hpi;
  out[14] = gpr - hpr;
  out[15] = gpi - hpi;
}

// The 8-point kernel: the network above, one split-radix decimation-in-
// frequency pass (sums s_j and differences d_j of points j and j + 4), a
// 4-point step on the sums and two 2-point butterflies on the differences.
// Position m holds X[br(m)]; 4 multiplications.
template <typename T> [[gnu::always_inline]] inline void kernel8_lanes(const T *in, T *a) {
  eight_point_network<T>(in, a);
}

// In place: the network reads all its inputs before it writes an output.
template <typename T> inline void kernel8_lanes(T *a) {
  kernel8_lanes<T>(a, a);
}

// The folded halves of a block of 2K points (K = 4), from the values d_0 ..
// d_7 (interleaved in d[0..15]): p_j = d_j + i*d_{j+4} times omega^j and
// q_j = d_j - i*d_{j+4} times omega^(3j), omega = exp(+i*pi/8), each through a
// 4-point step, p to out[0..7] and q to out[8..15] (all of d read first, so
// out may be d). The differences' half of
// the 16-point kernel and the whole 8-point odd kernel; 20 multiplications.
template <typename T> [[gnu::always_inline]] inline void folded_halves(const T *d, T *out) {
  const T p0r = d[0] - d[9];
  const T p0i = d[1] + d[8];
  const T p1r = d[2] - d[11];
  const T p1i = d[3] + d[10];
  const T p2r = d[4] - d[13];
  const T p2i = d[5] + d[12];
  const T p3r = d[6] - d[15];
  const T p3i = d[7] + d[14];
  const T q0r = d[0] + d[9];
  const T q0i = d[1] - d[8];
  const T q1r = d[2] + d[11];
  const T q1i = d[3] - d[10];
  const T q2r = d[4] + d[13];
  const T q2i = d[5] - d[12];
  const T q3r = d[6] + d[15];
  const T q3i = d[7] - d[14];

  // p_1*omega, p_2*omega^2 (= w), p_3*omega^3.
  const T p[8] = {p0r,
                  p0i,
                  p1r * k_c8 - p1i * k_s8,
                  p1r * k_s8 + p1i * k_c8,
                  (p2r - p2i) * k_c4,
                  (p2r + p2i) * k_c4,
                  p3r * k_s8 - p3i * k_c8,
                  p3r * k_c8 + p3i * k_s8};
  // q_1*omega^3, q_2*omega^6 (= w^3), q_3*omega^9 (= -omega).
  const T q[8] = {q0r,
                  q0i,
                  q1r * k_s8 - q1i * k_c8,
                  q1r * k_c8 + q1i * k_s8,
                  -((q2r + q2i) * k_c4),
                  (q2r - q2i) * k_c4,
                  -(q3r * k_c8 - q3i * k_s8),
                  -(q3r * k_s8 + q3i * k_c8)};

  four_point_step<T>(p, out);
  four_point_step<T>(q, out + 8);
}

// Odd-block variant: Y[k] = sum_j x_j exp(+i*pi*j*(2k + 1)/8). Folds the block
// with +-i (u_j = x_j + i*x_{j+4}, v_j = x_j - i*x_{j+4}), multiplies u_j by
// omega^j and v_j by omega^(3j) with omega = exp(+i*pi/8), and finishes with a
// 4-point step on each half. Position m holds Y[br(m)]; 20 multiplications.
template <typename T> [[gnu::always_inline]] inline void kernel8_odd_lanes(T *a) {
  folded_halves<T>(a, a); // Y[0], Y[4], Y[2], Y[6] and Y[1], Y[5], Y[3], Y[7]
}

// One split-radix decimation-in-frequency pass (s_j = x_j + x_{j+8},
// d_j = x_j - x_{j+8}), the 8-point network on the sums and a 4-point step on
// each of g_j = (d_j + i*d_{j+4})*omega^j and h_j = (d_j - i*d_{j+4})*omega^(3j),
// omega = exp(+i*pi/8). Position m holds X[br(m)]; 24 multiplications.
template <typename T> [[gnu::always_inline]] inline void kernel16_lanes(const T *in, T *a) {
  const T x0r = in[0];
  const T x0i = in[1];
  const T x1r = in[2];
  const T x1i = in[3];
  const T x2r = in[4];
  const T x2i = in[5];
  const T x3r = in[6];
  const T x3i = in[7];
  const T x4r = in[8];
  const T x4i = in[9];
  const T x5r = in[10];
  const T x5i = in[11];
  const T x6r = in[12];
  const T x6i = in[13];
  const T x7r = in[14];
  const T x7i = in[15];
  const T x8r = in[16];
  const T x8i = in[17];
  const T x9r = in[18];
  const T x9i = in[19];
  const T x10r = in[20];
  const T x10i = in[21];
  const T x11r = in[22];
  const T x11i = in[23];
  const T x12r = in[24];
  const T x12i = in[25];
  const T x13r = in[26];
  const T x13i = in[27];
  const T x14r = in[28];
  const T x14i = in[29];
  const T x15r = in[30];
  const T x15i = in[31];

  const T s[16] = {x0r + x8r,  x0i + x8i,  x1r + x9r,  x1i + x9i,  x2r + x10r, x2i + x10i,
                   x3r + x11r, x3i + x11i, x4r + x12r, x4i + x12i, x5r + x13r, x5i + x13i,
                   x6r + x14r, x6i + x14i, x7r + x15r, x7i + x15i};
  const T d[16] = {x0r - x8r,  x0i - x8i,  x1r - x9r,  x1i - x9i,  x2r - x10r, x2i - x10i,
                   x3r - x11r, x3i - x11i, x4r - x12r, x4i - x12i, x5r - x13r, x5i - x13i,
                   x6r - x14r, x6i - x14i, x7r - x15r, x7i - x15i};

  eight_point_network<T>(s, a); // X[0], X[8], X[4], X[12], X[2], X[10], X[6], X[14]
  folded_halves<T>(d, a + 16);  // X[1], X[9], X[5], X[13] and X[3], X[11], X[7], X[15]
}

// In place: the network reads all its inputs before it writes an output.
template <typename T> inline void kernel16_lanes(T *a) {
  kernel16_lanes<T>(a, a);
}

// Odd-block variant: Y[k] = sum_j x_j exp(+i*pi*j*(2k + 1)/16). Folds the
// block with +-i (u_j = x_j + i*x_{j+8}, v_j = x_j - i*x_{j+8}), multiplies
// u_j by psi^j and v_j by psi^(3j) with psi = exp(+i*pi/16), and finishes with
// the 8-point network on each half. Position m holds Y[br(m)];
// 60 multiplications.
template <typename T> inline void kernel16_odd_lanes(T *a) {
  const T x0r = a[0];
  const T x0i = a[1];
  const T x1r = a[2];
  const T x1i = a[3];
  const T x2r = a[4];
  const T x2i = a[5];
  const T x3r = a[6];
  const T x3i = a[7];
  const T x4r = a[8];
  const T x4i = a[9];
  const T x5r = a[10];
  const T x5i = a[11];
  const T x6r = a[12];
  const T x6i = a[13];
  const T x7r = a[14];
  const T x7i = a[15];
  const T x8r = a[16];
  const T x8i = a[17];
  const T x9r = a[18];
  const T x9i = a[19];
  const T x10r = a[20];
  const T x10i = a[21];
  const T x11r = a[22];
  const T x11i = a[23];
  const T x12r = a[24];
  const T x12i = a[25];
  const T x13r = a[26];
  const T x13i = a[27];
  const T x14r = a[28];
  const T x14i = a[29];
  const T x15r = a[30];
  const T x15i = a[31];

  const T u0r = x0r - x8i;
  const T u0i = x0i + x8r;
  const T u1r = x1r - x9i;
  const T u1i = x1i + x9r;
  const T u2r = x2r - x10i;
  const T u2i = x2i + x10r;
  const T u3r = x3r - x11i;
  const T u3i = x3i + x11r;
  const T u4r = x4r - x12i;
  const T u4i = x4i + x12r;
  const T u5r = x5r - x13i;
  const T u5i = x5i + x13r;
  const T u6r = x6r - x14i;
  const T u6i = x6i + x14r;
  const T u7r = x7r - x15i;
  const T u7i = x7i + x15r;

  const T v0r = x0r + x8i;
  const T v0i = x0i - x8r;
  const T v1r = x1r + x9i;
  const T v1i = x1i - x9r;
  const T v2r = x2r + x10i;
  const T v2i = x2i - x10r;
  const T v3r = x3r + x11i;
  const T v3i = x3i - x11r;
  const T v4r = x4r + x12i;
  const T v4i = x4i - x12r;
  const T v5r = x5r + x13i;
  const T v5i = x5i - x13r;
  const T v6r = x6r + x14i;
  const T v6i = x6i - x14r;
  const T v7r = x7r + x15i;
  const T v7i = x7i - x15r;

  // u_j * psi^j: psi = (k_c16, k_s16), psi^2 = (k_c8, k_s8), psi^3 = (k_c316, k_s316),
  // psi^4 = w, psi^5 = (k_s316, k_c316), psi^6 = (k_s8, k_c8), psi^7 = (k_s16, k_c16).
  const T u[16] = {u0r,
                   u0i,
                   u1r * k_c16 - u1i * k_s16,
                   u1r * k_s16 + u1i * k_c16,
                   u2r * k_c8 - u2i * k_s8,
                   u2r * k_s8 + u2i * k_c8,
                   u3r * k_c316 - u3i * k_s316,
                   u3r * k_s316 + u3i * k_c316,
                   (u4r - u4i) * k_c4,
                   (u4r + u4i) * k_c4,
                   u5r * k_s316 - u5i * k_c316,
                   u5r * k_c316 + u5i * k_s316,
                   u6r * k_s8 - u6i * k_c8,
                   u6r * k_c8 + u6i * k_s8,
                   u7r * k_s16 - u7i * k_c16,
                   u7r * k_c16 + u7i * k_s16};
  // v_j * psi^(3j): psi^3 = (k_c316, k_s316), psi^6 = (k_s8, k_c8), psi^9 = (-k_s16, k_c16),
  // psi^12 = w^3, psi^15 = (-k_c16, k_s16), psi^18 = (-k_c8, -k_s8),
  // psi^21 = (-k_s316, -k_c316).
  const T v[16] = {v0r,
                   v0i,
                   v1r * k_c316 - v1i * k_s316,
                   v1r * k_s316 + v1i * k_c316,
                   v2r * k_s8 - v2i * k_c8,
                   v2r * k_c8 + v2i * k_s8,
                   -(v3r * k_s16 + v3i * k_c16),
                   v3r * k_c16 - v3i * k_s16,
                   -((v4r + v4i) * k_c4),
                   (v4r - v4i) * k_c4,
                   -(v5r * k_c16 + v5i * k_s16),
                   v5r * k_s16 - v5i * k_c16,
                   -(v6r * k_c8 - v6i * k_s8),
                   -(v6r * k_s8 + v6i * k_c8),
                   -(v7r * k_s316 - v7i * k_c316),
                   -(v7r * k_c316 + v7i * k_s316)};

  eight_point_network<T>(u, a);      // Y[0], Y[8], Y[4], Y[12], Y[2], Y[10], Y[6], Y[14]
  eight_point_network<T>(v, a + 16); // Y[1], Y[9], Y[5], Y[13], Y[3], Y[11], Y[7], Y[15]
}

// The kernels as types, so that one group runner serves every lane type.
struct kernel8_plain {
  static constexpr int points = 8;
  template <typename T> static void run(T *a) {
    kernel8_lanes<T>(a);
  }
  template <typename T> static void run(const T *in, T *out) {
    kernel8_lanes<T>(in, out);
  }
  template <typename Path> static void run_pairs(double *a) {
    kernel8_pairs<Path>(a);
  }
};
struct kernel8_odd {
  static constexpr int points = 8;
  template <typename T> static void run(T *a) {
    kernel8_odd_lanes<T>(a);
  }
  template <typename Path> static void run_pairs(double *a) {
    kernel8_odd_pairs<Path>(a);
  }
};
struct kernel16_plain {
  static constexpr int points = 16;
  template <typename T> static void run(T *a) {
    kernel16_lanes<T>(a);
  }
  template <typename T> static void run(const T *in, T *out) {
    kernel16_lanes<T>(in, out);
  }
  template <typename Path> static void run_pairs(double *a) {
    kernel16_pairs<Path>(a);
  }
};
struct kernel16_odd {
  static constexpr int points = 16;
  template <typename T> static void run(T *a) {
    kernel16_odd_lanes<T>(a);
  }
  template <typename Path> static void run_pairs(double *a) {
    kernel16_odd_pairs<Path>(a);
  }
};

// Kernel on one block followed by its fixed reordering, in one pass: the
// network writes its outputs into locals and position k of the block receives output
// br(k), or output br((-k) mod N) when `negated`. The outputs only move, so
// the bits are those of the kernel followed by fft_bitrev8/16 or their
// _negated variants.
// Flattened: with the network inlined its outputs go straight to their places.
template <typename Kernel, bool negated>
[[gnu::flatten]] inline void kernel_in_natural_order(double *a) {
  constexpr int points = Kernel::points;
  double x[2 * points];
  Kernel::template run<double>(a, x);
  // Unrolled, so that every index is a constant and x stays in registers.
  [&]<int... k>(std::integer_sequence<int, k...>) {
    ((a[2 * k] = x[2 * fixed_source(points, negated, k)],
      a[2 * k + 1] = x[2 * fixed_source(points, negated, k) + 1]),
     ...);
  }
  (std::make_integer_sequence<int, points>{});
}

// Runs Kernel on `group` (Path::blocks blocks) in the lanes of
// Path::block_lanes.
template <typename Path, typename Kernel> inline void run_group(double *const *group) {
  using T = typename Path::block_lanes;
  constexpr int lanes = Path::blocks;
  T x[2 * Kernel::points];
  for (int d = 0; d < 2 * Kernel::points; d += lanes) {
    Path::load_blocks(group, d, x + d);
  }
  Kernel::template run<T>(x);
  for (int d = 0; d < 2 * Kernel::points; d += lanes) {
    Path::store_blocks(group, d, x + d);
  }
}

// Whether Path runs Kernel one block at a time in its pairs (kernel_pairs.h)
// rather than on Path::blocks blocks at once. Measured: SSE2 gains so on
// every kernel (one point to a register, no unpacking between blocks), AVX2
// on the 16-point ones (no transposes, no spills) but not on the 8-point
// ones, which spill little across four blocks.
template <typename Path, typename Kernel> constexpr bool in_block() {
  return Path::blocks == 2 || (Path::blocks == 4 && Kernel::points == 16);
}

// Runs Kernel on `count` blocks, Path::blocks at a time. Up to half a group
// left over goes to the narrower path (Path::narrower); a larger rest runs as
// a full group that repeats its last block in the spare lanes, which compute
// the same values and store them over the same doubles.
template <typename Path, typename Kernel> inline void run_kernel(double *const *blocks, int count) {
  if constexpr (in_block<Path, Kernel>()) {
    for (int i = 0; i < count; ++i) {
      Kernel::template run_pairs<Path>(blocks[i]);
    }
    return;
  }
  constexpr int lanes = Path::blocks;
  int first = 0;
  for (; count - first >= lanes; first += lanes) {
    run_group<Path, Kernel>(blocks + first);
  }
  const int left = count - first;
  if (left == 0) {
    return;
  }
  if constexpr (lanes > 1) {
    if (2 * left <= lanes) {
      run_kernel<typename Path::narrower, Kernel>(blocks + first, left);
      return;
    }
  }
  double *group[lanes];
  for (int i = 0; i < lanes; ++i) {
    group[i] = blocks[first + (i < left ? i : left - 1)];
  }
  run_group<Path, Kernel>(group);
}

} // namespace
} // namespace fft_internal

#endif
