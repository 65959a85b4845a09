// Radix-4 decimation-in-frequency stage over an odd block of N = n/2 points,
// M = N/4 points to a quarter, θ = pi/N and w = exp(+i·θ). For p = 0 ... M - 1,
// with u0 = z[p], u1 = z[p+M], u2 = z[p+2M], u3 = z[p+3M],
//   x0 = u0 + i·u2, x1 = u0 - i·u2, x2 = u1 + i·u3, x3 = u1 - i·u3,
// it writes z[p] = W1·x0 + D1·x2, z[p+M] = W1·x0 - D1·x2,
// z[p+2M] = W3·x1 + D3·x3 and z[p+3M] = W3·x1 - D3·x3, where W1 = w^p,
// D1 = w^(p+M), W3 = w^(3p) and D3 = w^(3(p+M)). Quarters 0 and 2 are then
// plain blocks, quarters 1 and 3 odd blocks.
//
// The generator serves the points 1 ... M/2 - 1; the mirrored points M - p take
// the factors of p by exchange of parts and change of sign, and the point M/2
// uses constants.
#include "fft/stages/lanes.h"
#include "fft/stages/stages.h"
#include "fft/stages/twiddle.h"

namespace fft_internal {

namespace {

constexpr double c8 = 0.9238795325112867; // cos(pi/8)
constexpr double s8 = 0.3826834323650898; // sin(pi/8)

// x0 ... x3 of one point group, or of two in lanes.
template <typename T> struct group_sums {
  T x0r;
  T x0i;
  T x1r;
  T x1i;
  T x2r;
  T x2i;
  T x3r;
  T x3i;
};

// The four factors of one point group, as (real part, imaginary part), or of
// two in lanes.
template <typename T> struct group_factors {
  T w1_re;
  T w1_im;
  T d1_re;
  T d1_im;
  T w3_re;
  T w3_im;
  T d3_re;
  T d3_im;
};

// Reads the points p, p + M, p + 2M and p + 3M (k = 2p is the double index of
// point p, quarter = n/4 the distance between the points in doubles); with
// T = lane_pair the same for point p in lane 0 and the point `next` doubles
// further in lane 1. Multiplication by ±i is an exchange of parts with one sign
// change.
template <typename T> inline group_sums<T> odd_sums(const double *a, int k, int quarter, int next) {
  const double *u0 = a + k;
  const double *u1 = u0 + quarter;
  const double *u2 = u1 + quarter;
  const double *u3 = u2 + quarter;
  const T u0r = load<T>(u0, next);
  const T u0i = load<T>(u0 + 1, next);
  const T u1r = load<T>(u1, next);
  const T u1i = load<T>(u1 + 1, next);
  const T u2r = load<T>(u2, next);
  const T u2i = load<T>(u2 + 1, next);
  const T u3r = load<T>(u3, next);
  const T u3i = load<T>(u3 + 1, next);
  return {u0r - u2i, u0i + u2r, u0r + u2i, u0i - u2r, u1r - u3i, u1i + u3r, u1r + u3i, u1i - u3r};
}

// Point 0: W1 = W3 = 1, D1(0)·x2 = ((x2r - x2i)·c4, (x2r + x2i)·c4) and
// D3(0)·x3 = i·y with y = ((x3r - x3i)·c4, (x3r + x3i)·c4).
inline void odd_group_zero(double *a, int quarter) {
  const group_sums<double> x = odd_sums<double>(a, 0, quarter, 0);
  const double d1x2_re = (x.x2r - x.x2i) * c4;
  const double d1x2_im = (x.x2r + x.x2i) * c4;
  const double y_re = (x.x3r - x.x3i) * c4;
  const double y_im = (x.x3r + x.x3i) * c4;
  double *z0 = a;
  double *z1 = z0 + quarter;
  double *z2 = z1 + quarter;
  double *z3 = z2 + quarter;
  z0[0] = x.x0r + d1x2_re;
  z0[1] = x.x0i + d1x2_im;
  z1[0] = x.x0r - d1x2_re;
  z1[1] = x.x0i - d1x2_im;
  z2[0] = x.x1r - y_im;
  z2[1] = x.x1i + y_re;
  z3[0] = x.x1r + y_im;
  z3[1] = x.x1i - y_re;
}

// The point group p (k = 2p) with its factors f, or the groups p and the one
// `next` doubles further in lanes; every product is the four-multiplication
// product (a·e - b·f, a·f + b·e) of (a, b) and (e, f).
template <typename T>
inline void odd_group(double *a, int k, int quarter, int next, const group_factors<T> &f) {
  const group_sums<T> x = odd_sums<T>(a, k, quarter, next);
  const T w1x0_re = f.w1_re * x.x0r - f.w1_im * x.x0i;
  const T w1x0_im = f.w1_re * x.x0i + f.w1_im * x.x0r;
  const T d1x2_re = f.d1_re * x.x2r - f.d1_im * x.x2i;
  const T d1x2_im = f.d1_re * x.x2i + f.d1_im * x.x2r;
  const T w3x1_re = f.w3_re * x.x1r - f.w3_im * x.x1i;
  const T w3x1_im = f.w3_re * x.x1i + f.w3_im * x.x1r;
  const T d3x3_re = f.d3_re * x.x3r - f.d3_im * x.x3i;
  const T d3x3_im = f.d3_re * x.x3i + f.d3_im * x.x3r;
  double *z0 = a + k;
  double *z1 = z0 + quarter;
  double *z2 = z1 + quarter;
  double *z3 = z2 + quarter;
  store(z0, next, w1x0_re + d1x2_re);
  store(z0 + 1, next, w1x0_im + d1x2_im);
  store(z1, next, w1x0_re - d1x2_re);
  store(z1 + 1, next, w1x0_im - d1x2_im);
  store(z2, next, w3x1_re + d3x3_re);
  store(z2 + 1, next, w3x1_im + d3x3_im);
  store(z3, next, w3x1_re - d3x3_re);
  store(z3 + 1, next, w3x1_im - d3x3_im);
}

// The factors of a point p served by the generator: W1 = (c, s), W3 = (c3, -m3).
inline group_factors<double> front_factors(const odd_twiddle_factors &f) {
  return {f.w.c, f.w.s, f.d1_re, f.d1_im, f.w.c3, -f.w.m3, f.d3_re, f.d3_im};
}

// The factors of M - p from those of p: W1(M - p) = (Im D1, Re D1),
// D1(M - p) = (Im W1, Re W1), W3(M - p) = (-Im D3, -Re D3) and
// D3(M - p) = (-Im W3, -Re W3).
inline group_factors<double> mirrored_factors(const odd_twiddle_factors &f) {
  const double w3_re = f.w.c3;
  const double w3_im = -f.w.m3;
  return {f.d1_im, f.d1_re, f.w.s, f.w.c, -f.d3_im, -f.d3_re, -w3_im, -w3_re};
}

// The factors of two point groups in lanes: those of `first` in lane 0, those
// of `second` in lane 1.
inline group_factors<lane_pair> paired(const group_factors<double> &first,
                                       const group_factors<double> &second) {
  return {make_lanes(first.w1_re, second.w1_re), make_lanes(first.w1_im, second.w1_im),
          make_lanes(first.d1_re, second.d1_re), make_lanes(first.d1_im, second.d1_im),
          make_lanes(first.w3_re, second.w3_re), make_lanes(first.w3_im, second.w3_im),
          make_lanes(first.d3_re, second.d3_re), make_lanes(first.d3_im, second.d3_im)};
}

// The factors of M/2: W1 = exp(i·pi/8), D1 = exp(3i·pi/8), W3 = exp(3i·pi/8),
// D3 = exp(9i·pi/8).
constexpr group_factors<double> middle_factors = {c8, s8, s8, c8, s8, c8, -c8, -s8};

} // namespace

// Blocks below 32 doubles are left untouched: the index ranges need M >= 4.
void fft_stage_odd(int n, double *a) {
  if (n < 32) {
    return;
  }
  const int quarter = n / 4; // M points, in doubles
  const int half_m = n / 16; // M/2, in points
  const double e = 1.5707963267948966 / static_cast<double>(4 * (n / 8));

  odd_group_zero(a, quarter);

  const twiddle_constants k = twiddle_start(e);
  odd_twiddle_factors even = {{1.0, 0.0, 1.0, 0.0}, c4, c4, -c4, c4};
  odd_twiddle_factors odd = with_rotations({k.c1, k.s1, k.A1, k.B1});
  // Pairs p = 1, 3, ... up to M/2 - 3: the groups p, p + 1, M - p, M - p - 1.
  // The front groups p, p + 1 (ascending, 2 doubles apart) and the mirrored
  // groups M - p, M - p - 1 (descending) are each run as one group in two lanes.
  twiddle_steps(half_m - 2, e, k, even, odd, [&](int p) {
    odd_group(a, 2 * p, quarter, 2, paired(front_factors(odd), front_factors(even)));
    odd_group(a, quarter - 2 * p, quarter, -2,
              paired(mirrored_factors(odd), mirrored_factors(even)));
  });

  // The middle: M/2 - 1 with the odd set as the last pair left it and M/2 + 1
  // with its mirror, 4 doubles further, as one pair; M/2 with the constants.
  odd_group(a, 2 * (half_m - 1), quarter, 4, paired(front_factors(odd), mirrored_factors(odd)));
  odd_group(a, 2 * half_m, quarter, 0, middle_factors);
}

} // namespace fft_internal
