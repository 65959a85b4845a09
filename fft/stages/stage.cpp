// Radix-4 decimation-in-frequency stage over a plain block of N = n/2 points,
// q = N/4 points to a quarter. For j = 0 ... q - 1, with
//   x0 = x[j] + x[j+2q], x1 = x[j] - x[j+2q], x2 = x[j+q] + x[j+3q],
//   x3 = x[j+q] - x[j+3q],
// it writes y[j] = x0 + x2, y[j+q] = x0 - x2, y[j+2q] = (x1 + i·x3)·w^j and
// y[j+3q] = (x1 - i·x3)·w^(3j), w = exp(+2·pi·i/N). Quarters 0, 2 and 3 are
// then plain blocks, quarter 1 an odd block (it lacks the factors w^(2j)).
//
// The factors of j and of its mirror q - j come from one generated set:
// w^(q-j) = i·conj(w^j) and w^(3(q-j)) = -i·conj(w^(3j)). The index N/8 uses
// w^(N/8) = (1 + i)·h and w^(3N/8) = (-1 + i)·h with h = cos(pi/4).
#include "fft/stages/lanes.h"
#include "fft/stages/stages.h"
#include "fft/stages/twiddle.h"

namespace fft_internal {

namespace {

constexpr double h = 0.7071067811865476;
constexpr double minus_h = -0.7071067811865476;

// u = x1 + i·x3 and v = x1 - i·x3 of one butterfly, or of two in lanes.
template <typename T> struct rotated_differences {
  T ur;
  T ui;
  T vr;
  T vi;
};

// The factors of one butterfly, or of two in lanes.
template <typename T> struct butterfly_factors {
  T c;
  T s;
  T c3;
  T m3;
};

// The factors of the front index j, as the generator holds them.
inline butterfly_factors<double> front(const twiddle_factors &f) {
  return {f.c, f.s, f.c3, f.m3};
}

// The factors of the mirrored index q - j from those of j: w^(q-j) =
// i·conj(w^j) and w^(3(q-j)) = -i·conj(w^(3j)) exchange c with s and c3 with
// m3, with no change of sign.
inline butterfly_factors<double> mirrored(const twiddle_factors &f) {
  return {f.s, f.c, f.m3, f.c3};
}

// The factors of two butterflies in lanes: `first` in lane 0, `second` in
// lane 1.
inline butterfly_factors<lane_pair> paired(const butterfly_factors<double> &first,
                                           const butterfly_factors<double> &second) {
  return {make_lanes(first.c, second.c), make_lanes(first.s, second.s),
          make_lanes(first.c3, second.c3), make_lanes(first.m3, second.m3)};
}

// Reads the points j, j + q, j + 2q and j + 3q (k = 2j is the double index of
// point j, quarter = n/4 the distance between the points in doubles), writes
// y[j] and y[j + q] and returns u and v for the form that writes the other two.
// With T = lane_pair the same for point j in lane 0 and the point `next`
// doubles further in lane 1.
// With `conjugated` every point is read as its conjugate: the imaginary parts
// enter the first sums and differences with the opposite sign.
template <bool conjugated, typename T>
inline rotated_differences<T> butterfly_sums(double *a, int k, int quarter, int next) {
  double *p0 = a + k;
  double *p1 = p0 + quarter;
  double *p2 = p1 + quarter;
  double *p3 = p2 + quarter;
  const T p0r = load<T>(p0, next);
  const T p0i = load<T>(p0 + 1, next);
  const T p1r = load<T>(p1, next);
  const T p1i = load<T>(p1 + 1, next);
  const T p2r = load<T>(p2, next);
  const T p2i = load<T>(p2 + 1, next);
  const T p3r = load<T>(p3, next);
  const T p3i = load<T>(p3 + 1, next);
  const T x0r = p0r + p2r;
  const T x1r = p0r - p2r;
  const T x2r = p1r + p3r;
  const T x3r = p1r - p3r;
  T x0i;
  T x1i;
  T x2i;
  T x3i;
  if constexpr (conjugated) {
    x0i = -p0i - p2i;
    x1i = p2i - p0i;
    x2i = -p1i - p3i;
    x3i = p3i - p1i;
  } else {
    x0i = p0i + p2i;
    x1i = p0i - p2i;
    x2i = p1i + p3i;
    x3i = p1i - p3i;
  }
  store(p0, next, x0r + x2r);
  store(p0 + 1, next, x2i + x0i);
  store(p1, next, x0r - x2r);
  store(p1 + 1, next, x0i - x2i);
  return {x1r - x3i, x3r + x1i, x3i + x1r, x1i - x3r};
}

// j = 0: w^0 = 1, no multiplication.
template <bool conjugated> inline void butterfly_first(double *a, int quarter) {
  const rotated_differences<double> d = butterfly_sums<conjugated, double>(a, 0, quarter, 0);
  double *p2 = a + 2 * quarter;
  double *p3 = p2 + quarter;
  p2[0] = d.ur;
  p2[1] = d.ui;
  p3[0] = d.vr;
  p3[1] = d.vi;
}

// 1 <= j <= q - 1, j != N/8, with the factors f of j (front(w) for j <= N/8 - 1,
// mirrored(w) of the front index for j >= N/8 + 1), and for a pair the same for
// the point `next` doubles further.
template <bool conjugated, typename T>
inline void butterfly_twiddled(double *a, int k, int quarter, int next,
                               const butterfly_factors<T> &f) {
  const rotated_differences<T> d = butterfly_sums<conjugated, T>(a, k, quarter, next);
  double *p2 = a + k + 2 * quarter;
  double *p3 = p2 + quarter;
  store(p2, next, d.ur * f.c - d.ui * f.s);
  store(p2 + 1, next, d.ui * f.c + d.ur * f.s);
  store(p3, next, d.vi * f.m3 + d.vr * f.c3);
  store(p3 + 1, next, d.vi * f.c3 - d.vr * f.m3);
}

// j = N/8 (k its double index).
template <bool conjugated> inline void butterfly_middle(double *a, int k, int quarter) {
  const rotated_differences<double> d = butterfly_sums<conjugated, double>(a, k, quarter, 0);
  double *p2 = a + k + 2 * quarter;
  double *p3 = p2 + quarter;
  p2[0] = (d.ur - d.ui) * h;
  p2[1] = (d.ur + d.ui) * h;
  p3[0] = (d.vi + d.vr) * minus_h;
  p3[1] = (d.vi - d.vr) * minus_h;
}

// The stage on x, or on the conjugate of x. Blocks below 32 doubles are left
// untouched: the index ranges need N/8 >= 2.
template <bool conjugated> void stage(int n, double *a) {
  if (n < 32) {
    return;
  }
  const int quarter = n / 4; // q points, in doubles
  const int eighth = n / 16; // N/8, in points
  const double e = 1.5707963267948966 / static_cast<double>(n / 4);

  butterfly_first<conjugated>(a, quarter);

  const twiddle_constants k = twiddle_start(e);
  twiddle_factors even = {1.0, 0.0, 1.0, 0.0};
  twiddle_factors odd = {k.c1, k.s1, k.A1, k.B1};
  // The front pair j, j + 1 (ascending, 2 doubles apart) and the mirrored pair
  // q - j, q - j - 1 (descending), each as one butterfly in two lanes.
  twiddle_steps(eighth - 2, e, k, even, odd, [&](int j) {
    butterfly_twiddled<conjugated>(a, 2 * j, quarter, 2, paired(front(odd), front(even)));
    butterfly_twiddled<conjugated>(a, quarter - 2 * j, quarter, -2,
                                   paired(mirrored(odd), mirrored(even)));
  });

  // The odd set now holds the factors of N/8 - 1; N/8 - 1 and its mirror
  // N/8 + 1, 4 doubles further, run as one pair.
  butterfly_twiddled<conjugated>(a, 2 * (eighth - 1), quarter, 4,
                                 paired(front(odd), mirrored(odd)));
  butterfly_middle<conjugated>(a, 2 * eighth, quarter);
}

} // namespace

void fft_stage(int n, double *a) {
  stage<false>(n, a);
}

void fft_stage_first_conj(int n, double *a) {
  stage<true>(n, a);
}

} // namespace fft_internal
