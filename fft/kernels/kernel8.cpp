// Eight-point kernels: the forward transform of 8 points and its odd-block
// variant (half-integer frequencies), results in bit-reversed order.
//
// Both kernels load the whole block into locals before the first store, so
// they work in place without a scratch area. Multiplication by +-i is an
// exchange of parts with a sign change; products by w = exp(+i*pi/4) and w^3
// use the two-multiplication forms ((p - q)*c4, (p + q)*c4) and
// (-(p + q)*c4, (p - q)*c4), which round differently from a full complex
// product and are part of the defined result.
#include "fft/kernels/kernels.h"

namespace fft_internal {

namespace {

// Nearest doubles to cos(pi/4), cos(pi/8) and sin(pi/8).
constexpr double c4 = 0.7071067811865476;
constexpr double c8 = 0.9238795325112867;
constexpr double s8 = 0.3826834323650898;

} // namespace

// 4-point step on the points y0..y3 (interleaved in y[0..7]): with
// a = y0 + y2, b = y1 + y3, e = y0 - y2, f = y1 - y3 it stores a + b, a - b,
// e + i*f, e - i*f, the 4-point forward transform at k = 0, 2, 1, 3.
static inline void four_point_step(const double *y, double *out) {
  const double ar = y[0] + y[4];
  const double ai = y[1] + y[5];
  const double br = y[2] + y[6];
  const double bi = y[3] + y[7];
  const double er = y[0] - y[4];
  const double ei = y[1] - y[5];
  const double fr = y[2] - y[6];
  const double fi = y[3] - y[7];
  out[0] = ar + br;
  out[1] = ai + bi;
  out[2] = ar - br;
  out[3] = ai - bi;
  out[4] = er - fi;
  out[5] = ei + fr;
  out[6] = er + fi;
  out[7] = ei - fr;
}

// One split-radix decimation-in-frequency pass (sums s_j and differences d_j
// of points j and j + 4), a 4-point step on the sums and two 2-point
// butterflies on the differences. Position m holds X[br(m)]; 4 multiplications.
void fft_kernel8(double *a) {
  const double x0r = a[0];
  const double x0i = a[1];
  const double x1r = a[2];
  const double x1i = a[3];
  const double x2r = a[4];
  const double x2i = a[5];
  const double x3r = a[6];
  const double x3i = a[7];
  const double x4r = a[8];
  const double x4i = a[9];
  const double x5r = a[10];
  const double x5i = a[11];
  const double x6r = a[12];
  const double x6i = a[13];
  const double x7r = a[14];
  const double x7i = a[15];

  const double s[8] = {x0r + x4r, x0i + x4i, x1r + x5r, x1i + x5i,
                       x2r + x6r, x2i + x6i, x3r + x7r, x3i + x7i};
  const double d0r = x0r - x4r;
  const double d0i = x0i - x4i;
  const double d1r = x1r - x5r;
  const double d1i = x1i - x5i;
  const double d2r = x2r - x6r;
  const double d2i = x2i - x6i;
  const double d3r = x3r - x7r;
  const double d3i = x3i - x7i;

  // g = d0 + i*d2, h = (d1 + i*d3)*w.
  const double gr = d0r - d2i;
  const double gi = d0i + d2r;
  const double tr = d1r - d3i;
  const double ti = d1i + d3r;
  const double hr = (tr - ti) * c4;
  const double hi = (tr + ti) * c4;

  // g' = d0 - i*d2, h' = (d1 - i*d3)*w^3.
  const double gpr = d0r + d2i;
  const double gpi = d0i - d2r;
  const double tpr = d1r + d3i;
  const double tpi = d1i - d3r;
  const double hpr = -((tpr + tpi) * c4);
  const double hpi = (tpr - tpi) * c4;

  four_point_step(s, a); // X[0], X[4], X[2], X[6]
  a[8] = gr + hr;        // X[1]
  a[9] = gi + hi;
  a[10] = gr - hr; // X[5]
  a[11] = gi - hi;
  a[12] = gpr + hpr; // X[3]
  a[13] = gpi + hpi;
  a[14] = gpr - hpr; // X[7]
  a[15] = gpi - hpi;
}

// Odd-block variant: Y[k] = sum_j x_j exp(+i*pi*j*(2k + 1)/8). Folds the block
// with +-i (u_j = x_j + i*x_{j+4}, v_j = x_j - i*x_{j+4}), multiplies u_j by
// omega^j and v_j by omega^(3j) with omega = exp(+i*pi/8), and finishes with a
// 4-point step on each half. Position m holds Y[br(m)]; 20 multiplications.
void fft_kernel8_odd(double *a) {
  const double x0r = a[0];
  const double x0i = a[1];
  const double x1r = a[2];
  const double x1i = a[3];
  const double x2r = a[4];
  const double x2i = a[5];
  const double x3r = a[6];
  const double x3i = a[7];
  const double x4r = a[8];
  const double x4i = a[9];
  const double x5r = a[10];
  const double x5i = a[11];
  const double x6r = a[12];
  const double x6i = a[13];
  const double x7r = a[14];
  const double x7i = a[15];

  const double u0r = x0r - x4i;
  const double u0i = x0i + x4r;
  const double u1r = x1r - x5i;
  const double u1i = x1i + x5r;
  const double u2r = x2r - x6i;
  const double u2i = x2i + x6r;
  const double u3r = x3r - x7i;
  const double u3i = x3i + x7r;

  const double v0r = x0r + x4i;
  const double v0i = x0i - x4r;
  const double v1r = x1r + x5i;
  const double v1i = x1i - x5r;
  const double v2r = x2r + x6i;
  const double v2i = x2i - x6r;
  const double v3r = x3r + x7i;
  const double v3i = x3i - x7r;

  // u_1*omega, u_2*omega^2 (= w), u_3*omega^3.
  const double u[8] = {u0r,
                       u0i,
                       u1r * c8 - u1i * s8,
                       u1r * s8 + u1i * c8,
                       (u2r - u2i) * c4,
                       (u2r + u2i) * c4,
                       u3r * s8 - u3i * c8,
                       u3r * c8 + u3i * s8};
  // v_1*omega^3, v_2*omega^6 (= w^3), v_3*omega^9 (= -omega).
  const double v[8] = {v0r,
                       v0i,
                       v1r * s8 - v1i * c8,
                       v1r * c8 + v1i * s8,
                       -((v2r + v2i) * c4),
                       (v2r - v2i) * c4,
                       -(v3r * c8 - v3i * s8),
                       -(v3r * s8 + v3i * c8)};

  four_point_step(u, a);     // Y[0], Y[4], Y[2], Y[6]
  four_point_step(v, a + 8); // Y[1], Y[5], Y[3], Y[7]
}

} // namespace fft_internal
