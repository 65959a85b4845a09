// Sixteen-point kernels: the forward transform of 16 points and its odd-block
// variant (half-integer frequencies), results in bit-reversed order.
//
// They are built like the eight-point kernels one level deeper, with their own
// network (the 8-point network below is the one of fft_kernel8, operation for
// operation, so positions 0 to 7 of fft_kernel16 equal fft_kernel8 applied to
// x_j + x_{j+8} to the last bit). Both kernels load the whole block into
// locals before the first store. Multiplication by +-i is an exchange of parts
// with a sign change; products by w = exp(+i*pi/4) and w^3 use the
// two-multiplication forms, every other twiddle product is a plain
// four-multiplication complex product with the sign of a negative factor
// folded into the arithmetic (negation is exact, so no negative constant is
// needed).
#include "fft/kernels/kernels.h"

namespace fft_internal {

namespace {

// Nearest doubles to cos and sin of pi/4, pi/8, pi/16 and 3*pi/16.
constexpr double c4 = 0.7071067811865476;
constexpr double c8 = 0.9238795325112867;
constexpr double s8 = 0.3826834323650898;
constexpr double c16 = 0.9807852804032304;
constexpr double s16 = 0.19509032201612828;
constexpr double c316 = 0.8314696123025452;
constexpr double s316 = 0.5555702330196022;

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

// 8-point network on the points y0..y7 (interleaved in y[0..15]): sums
// s_j = y_j + y_{j+4} through a 4-point step to outputs 0 to 3, differences
// d_j = y_j - y_{j+4} through g +- h and g' +- h' to outputs 4 to 7, where
// g = d0 + i*d2, h = (d1 + i*d3)*w, g' = d0 - i*d2, h' = (d1 - i*d3)*w^3.
// The outputs are the 8-point forward transform of y in bit-reversed order.
static inline void eight_point_network(const double *y, double *out) {
  const double s[8] = {y[0] + y[8],  y[1] + y[9],  y[2] + y[10], y[3] + y[11],
                       y[4] + y[12], y[5] + y[13], y[6] + y[14], y[7] + y[15]};
  const double d0r = y[0] - y[8];
  const double d0i = y[1] - y[9];
  const double d1r = y[2] - y[10];
  const double d1i = y[3] - y[11];
  const double d2r = y[4] - y[12];
  const double d2i = y[5] - y[13];
  const double d3r = y[6] - y[14];
  const double d3i = y[7] - y[15];

  const double gr = d0r - d2i;
  const double gi = d0i + d2r;
  const double tr = d1r - d3i;
  const double ti = d1i + d3r;
  const double hr = (tr - ti) * c4;
  const double hi = (tr + ti) * c4;

  const double gpr = d0r + d2i;
  const double gpi = d0i - d2r;
  const double tpr = d1r + d3i;
  const double tpi = d1i - d3r;
  const double hpr = -((tpr + tpi) * c4);
  const double hpi = (tpr - tpi) * c4;

  four_point_step(s, out);
  out[8] = gr + hr;
  out[9] = gi + hi;
  out[10] = gr - hr;
  out[11] = gi - hi;
  out[12] = gpr + hpr;
  out[13] = gpi + hpi;
  out[14] = gpr - hpr;
  out[15] = gpi - hpi;
}

// One split-radix decimation-in-frequency pass (s_j = x_j + x_{j+8},
// d_j = x_j - x_{j+8}), the 8-point network on the sums and a 4-point step on
// each of g_j = (d_j + i*d_{j+4})*omega^j and h_j = (d_j - i*d_{j+4})*omega^(3j),
// omega = exp(+i*pi/8). Position m holds X[br(m)]; 24 multiplications.
void fft_kernel16(double *a) {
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
  const double x8r = a[16];
  const double x8i = a[17];
  const double x9r = a[18];
  const double x9i = a[19];
  const double x10r = a[20];
  const double x10i = a[21];
  const double x11r = a[22];
  const double x11i = a[23];
  const double x12r = a[24];
  const double x12i = a[25];
  const double x13r = a[26];
  const double x13i = a[27];
  const double x14r = a[28];
  const double x14i = a[29];
  const double x15r = a[30];
  const double x15i = a[31];

  const double s[16] = {x0r + x8r,  x0i + x8i,  x1r + x9r,  x1i + x9i,  x2r + x10r, x2i + x10i,
                        x3r + x11r, x3i + x11i, x4r + x12r, x4i + x12i, x5r + x13r, x5i + x13i,
                        x6r + x14r, x6i + x14i, x7r + x15r, x7i + x15i};
  const double d0r = x0r - x8r;
  const double d0i = x0i - x8i;
  const double d1r = x1r - x9r;
  const double d1i = x1i - x9i;
  const double d2r = x2r - x10r;
  const double d2i = x2i - x10i;
  const double d3r = x3r - x11r;
  const double d3i = x3i - x11i;
  const double d4r = x4r - x12r;
  const double d4i = x4i - x12i;
  const double d5r = x5r - x13r;
  const double d5i = x5i - x13i;
  const double d6r = x6r - x14r;
  const double d6i = x6i - x14i;
  const double d7r = x7r - x15r;
  const double d7i = x7i - x15i;

  // d_j + i*d_{j+4} and d_j - i*d_{j+4}, before their twiddle factors.
  const double p0r = d0r - d4i;
  const double p0i = d0i + d4r;
  const double p1r = d1r - d5i;
  const double p1i = d1i + d5r;
  const double p2r = d2r - d6i;
  const double p2i = d2i + d6r;
  const double p3r = d3r - d7i;
  const double p3i = d3i + d7r;
  const double q0r = d0r + d4i;
  const double q0i = d0i - d4r;
  const double q1r = d1r + d5i;
  const double q1i = d1i - d5r;
  const double q2r = d2r + d6i;
  const double q2i = d2i - d6r;
  const double q3r = d3r + d7i;
  const double q3i = d3i - d7r;

  // g_0 .. g_3: factors 1, omega, omega^2 (= w), omega^3.
  const double g[8] = {p0r,
                       p0i,
                       p1r * c8 - p1i * s8,
                       p1r * s8 + p1i * c8,
                       (p2r - p2i) * c4,
                       (p2r + p2i) * c4,
                       p3r * s8 - p3i * c8,
                       p3r * c8 + p3i * s8};
  // h_0 .. h_3: factors 1, omega^3, omega^6 (= w^3), omega^9 (= -omega).
  const double h[8] = {q0r,
                       q0i,
                       q1r * s8 - q1i * c8,
                       q1r * c8 + q1i * s8,
                       -((q2r + q2i) * c4),
                       (q2r - q2i) * c4,
                       -(q3r * c8 - q3i * s8),
                       -(q3r * s8 + q3i * c8)};

  eight_point_network(s, a);  // X[0], X[8], X[4], X[12], X[2], X[10], X[6], X[14]
  four_point_step(g, a + 16); // X[1], X[9], X[5], X[13]
  four_point_step(h, a + 24); // X[3], X[11], X[7], X[15]
}

// Odd-block variant: Y[k] = sum_j x_j exp(+i*pi*j*(2k + 1)/16). Folds the
// block with +-i (u_j = x_j + i*x_{j+8}, v_j = x_j - i*x_{j+8}), multiplies
// u_j by psi^j and v_j by psi^(3j) with psi = exp(+i*pi/16), and finishes with
// the 8-point network on each half. Position m holds Y[br(m)];
// 60 multiplications.
void fft_kernel16_odd(double *a) {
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
  const double x8r = a[16];
  const double x8i = a[17];
  const double x9r = a[18];
  const double x9i = a[19];
  const double x10r = a[20];
  const double x10i = a[21];
  const double x11r = a[22];
  const double x11i = a[23];
  const double x12r = a[24];
  const double x12i = a[25];
  const double x13r = a[26];
  const double x13i = a[27];
  const double x14r = a[28];
  const double x14i = a[29];
  const double x15r = a[30];
  const double x15i = a[31];

  const double u0r = x0r - x8i;
  const double u0i = x0i + x8r;
  const double u1r = x1r - x9i;
  const double u1i = x1i + x9r;
  const double u2r = x2r - x10i;
  const double u2i = x2i + x10r;
  const double u3r = x3r - x11i;
  const double u3i = x3i + x11r;
  const double u4r = x4r - x12i;
  const double u4i = x4i + x12r;
  const double u5r = x5r - x13i;
  const double u5i = x5i + x13r;
  const double u6r = x6r - x14i;
  const double u6i = x6i + x14r;
  const double u7r = x7r - x15i;
  const double u7i = x7i + x15r;

  const double v0r = x0r + x8i;
  const double v0i = x0i - x8r;
  const double v1r = x1r + x9i;
  const double v1i = x1i - x9r;
  const double v2r = x2r + x10i;
  const double v2i = x2i - x10r;
  const double v3r = x3r + x11i;
  const double v3i = x3i - x11r;
  const double v4r = x4r + x12i;
  const double v4i = x4i - x12r;
  const double v5r = x5r + x13i;
  const double v5i = x5i - x13r;
  const double v6r = x6r + x14i;
  const double v6i = x6i - x14r;
  const double v7r = x7r + x15i;
  const double v7i = x7i - x15r;

  // u_j * psi^j: psi = (c16, s16), psi^2 = (c8, s8), psi^3 = (c316, s316),
  // psi^4 = w, psi^5 = (s316, c316), psi^6 = (s8, c8), psi^7 = (s16, c16).
  const double u[16] = {u0r,
                        u0i,
                        u1r * c16 - u1i * s16,
                        u1r * s16 + u1i * c16,
                        u2r * c8 - u2i * s8,
                        u2r * s8 + u2i * c8,
                        u3r * c316 - u3i * s316,
                        u3r * s316 + u3i * c316,
                        (u4r - u4i) * c4,
                        (u4r + u4i) * c4,
                        u5r * s316 - u5i * c316,
                        u5r * c316 + u5i * s316,
                        u6r * s8 - u6i * c8,
                        u6r * c8 + u6i * s8,
                        u7r * s16 - u7i * c16,
                        u7r * c16 + u7i * s16};
  // v_j * psi^(3j): psi^3 = (c316, s316), psi^6 = (s8, c8), psi^9 = (-s16, c16),
  // psi^12 = w^3, psi^15 = (-c16, s16), psi^18 = (-c8, -s8),
  // psi^21 = (-s316, -c316).
  const double v[16] = {v0r,
                        v0i,
                        v1r * c316 - v1i * s316,
                        v1r * s316 + v1i * c316,
                        v2r * s8 - v2i * c8,
                        v2r * c8 + v2i * s8,
                        -(v3r * s16 + v3i * c16),
                        v3r * c16 - v3i * s16,
                        -((v4r + v4i) * c4),
                        (v4r - v4i) * c4,
                        -(v5r * c16 + v5i * s16),
                        v5r * s16 - v5i * c16,
                        -(v6r * c8 - v6i * s8),
                        -(v6r * s8 + v6i * c8),
                        -(v7r * s316 - v7i * c316),
                        -(v7r * c316 + v7i * s316)};

  eight_point_network(u, a);      // Y[0], Y[8], Y[4], Y[12], Y[2], Y[10], Y[6], Y[14]
  eight_point_network(v, a + 16); // Y[1], Y[9], Y[5], Y[13], Y[3], Y[11], Y[7], Y[15]
}

} // namespace fft_internal
