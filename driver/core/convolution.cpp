#include "driver/core/convolution.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

#include "driver/core/clones.h"
#include "driver/core/parallel.h"
#include "fft/fft.h"

namespace fftmul {

std::size_t transform_length(std::size_t coefficients) {
  return coefficients <= 4 ? 4 : std::bit_ceil(coefficients);
}

namespace {

// Calls f(k, wr, wi) for k = begin ... end - 1 (k >= 1; begin a multiple of
// 64) with (wr, wi) = exp(i step k). The factors come from a table of the
// first 64 powers, taken from the platform's cosine and sine, times an anchor
// power computed the same way every 64 indices: every factor is within a few
// ulps, with 64 + count / 64 cosine and sine calls in all, and a factor has
// the same bits whatever range it is computed in.
template <class F>
void for_each_rotation_in(double step, std::size_t begin, std::size_t end, F &&f) {
  constexpr std::size_t kBlock = 64;
  assert(begin % kBlock == 0);
  double tr[kBlock];
  double ti[kBlock];
  const std::size_t table = end < kBlock ? end : kBlock;
  for (std::size_t r = 0; r < table; ++r) {
    const double angle = step * static_cast<double>(r);
    tr[r] = std::cos(angle);
    ti[r] = std::sin(angle);
  }
  for (std::size_t k0 = begin; k0 < end; k0 += kBlock) {
    const double angle = step * static_cast<double>(k0);
    const double br = std::cos(angle);
    const double bi = std::sin(angle);
    const std::size_t stop = end - k0 < kBlock ? end - k0 : kBlock;
    for (std::size_t r = (k0 == 0 ? 1 : 0); r < stop; ++r) {
      f(k0 + r, br * tr[r] - bi * ti[r], br * ti[r] + bi * tr[r]);
    }
  }
}

// for_each_rotation_in() with (wr, wi) = exp(2 pi i k / n).
template <class F>
void for_each_twiddle_in(std::size_t n, std::size_t begin, std::size_t end, F &&f) {
  for_each_rotation_in(2.0 * std::numbers::pi / static_cast<double>(n), begin, end, f);
}

// for_each_twiddle_in() over k = 1 ... count - 1.
template <class F> void for_each_twiddle(std::size_t n, std::size_t count, F &&f) {
  for_each_twiddle_in(n, 0, count, f);
}

} // namespace

void transform(std::size_t n, int direction, double *a, unsigned threads) {
  assert(n >= 4 && n <= kMaxTransformDoubles && std::has_single_bit(n));
  fft_complex_threads(static_cast<int>(n), direction, a, static_cast<int>(threads));
}

namespace {

// The real-input transforms of fft/real untangle the same algebra, but their
// twiddle factors come from blocks of their own size and from the symmetry of
// k and n/4 - k, and their spectrum takes n + 2 doubles; the factors here
// (for_each_twiddle_in()) fix the bits of every product, so they are not
// shared.

// Untangled point k of a packed real transform z, from points k and j = N - k:
// X_k = E_k + W^k O_k at xk and X_(N-k) at xj.
struct UntangledPair {
  double kr, ki, jr, ji;
};

inline UntangledPair untangle_pair(const double *zk, const double *zj, double wr, double wi) {
  const double er = 0.5 * (zk[0] + zj[0]);
  const double ei = 0.5 * (zk[1] - zj[1]);
  const double orr = 0.5 * (zk[1] + zj[1]);
  const double oi = -0.5 * (zk[0] - zj[0]);
  const double tr = wr * orr - wi * oi;
  const double ti = wr * oi + wi * orr;
  return {er + tr, ei + ti, er - tr, ti - ei};
}

// The retangled points k and N - k of the half spectrum y, written to yk, yj.
inline void retangle_pair(double ykr, double yki, double yjr, double yji, double wr, double wi,
                          double *yk, double *yj) {
  const double er = ykr + yjr;
  const double ei = yki - yji;
  const double dr = ykr - yjr;
  const double di = yki + yji;
  // O' = (dr + i di)(wr - i wi)
  const double orr = dr * wr + di * wi;
  const double oi = di * wr - dr * wi;
  // Z'_k = E' + i O', Z'_(N-k) = conj E' + i conj O'
  yk[0] = er - oi;
  yk[1] = ei + orr;
  yj[0] = er + oi;
  yj[1] = orr - ei;
}

// Points k and N - k, k = begin ... end - 1, of the packed transforms of a
// and b (b == a squares): untangled, multiplied and retangled into a, the
// same operations as untangle_real_spectrum(), multiply_spectra() and
// retangle_real_spectrum() one after the other.
void spectrum_product_range(std::size_t n, std::size_t begin, std::size_t end, double *a,
                            const double *b) {
  const std::size_t points = n / 2;
  for_each_twiddle_in(n, begin, end, [a, b, points](std::size_t k, double wr, double wi) {
    double *ak = a + 2 * k;
    double *aj = a + 2 * (points - k);
    const UntangledPair x = untangle_pair(ak, aj, wr, wi);
    UntangledPair y = x;
    if (b != a) {
      y = untangle_pair(b + 2 * k, b + 2 * (points - k), wr, wi);
    }
    const double pkr = x.kr * y.kr - x.ki * y.ki;
    const double pki = x.kr * y.ki + x.ki * y.kr;
    const double pjr = x.jr * y.jr - x.ji * y.ji;
    const double pji = x.jr * y.ji + x.ji * y.jr;
    retangle_pair(pkr, pki, pjr, pji, wr, wi, ak, aj);
  });
}

} // namespace

namespace {

// Calls f(k, wr, wi) as for_each_twiddle() does for k = 1 ... count - 1,
// over up to `threads` threads in ranges of multiples of 64: every factor has
// the same bits in any range, and each k is visited once.
template <class F>
void for_each_twiddle_over(std::size_t n, std::size_t count, unsigned threads, const F &f) {
  if (threads <= 1) {
    for_each_twiddle(n, count, f);
    return;
  }
  const std::size_t pieces = 4 * static_cast<std::size_t>(threads);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(count, pieces, i, 64);
    if (r.begin < r.end) {
      for_each_twiddle_in(n, r.begin, r.end, f);
    }
  });
}

} // namespace

void untangle_real_spectrum(std::size_t n, double *a, unsigned threads) {
  const std::size_t points = n / 2;
  // Point k of the packed transform is Z_k = E_k + i O_k, with E and O the
  // transforms of the even and the odd values; X_k = E_k + W^k O_k.
  const double e0 = a[0];
  const double o0 = a[1];
  a[0] = e0 + o0;
  a[1] = e0 - o0;
  // Point n/4 (k = N - k) stays as it is: there W^k = i.
  for_each_twiddle_over(n, points / 2, threads, [a, points](std::size_t k, double wr, double wi) {
    double *zk = a + 2 * k;
    double *zj = a + 2 * (points - k);
    const UntangledPair x = untangle_pair(zk, zj, wr, wi);
    zk[0] = x.kr;
    zk[1] = x.ki;
    zj[0] = x.jr;
    zj[1] = x.ji;
  });
}

void retangle_real_spectrum(std::size_t n, double *a, unsigned threads) {
  const std::size_t points = n / 2;
  // Z'_k = E'_k + i O'_k with E'_k = Y_k + conj Y_(N-k) and
  // O'_k = (Y_k - conj Y_(N-k)) conj W^k: twice the transforms of the even and
  // the odd values of y.
  const double y0 = a[0];
  const double yn = a[1];
  a[0] = y0 + yn;
  a[1] = y0 - yn;
  a[points] *= 2.0; // point n/4 (index 2 * (N/2) = N)
  a[points + 1] *= 2.0;
  for_each_twiddle_over(n, points / 2, threads, [a, points](std::size_t k, double wr, double wi) {
    double *yk = a + 2 * k;
    double *yj = a + 2 * (points - k);
    retangle_pair(yk[0], yk[1], yj[0], yj[1], wr, wi, yk, yj);
  });
}

void convolve_unscaled(std::size_t n, double *a, double *b, unsigned threads) {
  if (b == nullptr) {
    transform(n, 1, a, threads);
  } else if (threads >= 2) {
    // The two forward transforms at once, the threads shared between them.
    const unsigned for_b = threads / 2;
    run_both([&] { transform(n, 1, b, for_b); }, [&] { transform(n, 1, a, threads - for_b); });
  } else {
    transform(n, 1, a, 1);
    transform(n, 1, b, 1);
  }
  const double *other = b == nullptr ? a : b;
  const std::size_t points = n / 2;
  // Point 0 holds two real values, (X[0], X[n/2]); point n/4 is its own
  // mirror and keeps its untangled value.
  const double x0 = a[0] + a[1];
  const double xn = a[0] - a[1];
  const double y0 = other[0] + other[1];
  const double yn = other[0] - other[1];
  const double mr = a[points] * other[points] - a[points + 1] * other[points + 1];
  const double mi = a[points] * other[points + 1] + a[points + 1] * other[points];
  const std::size_t pairs = points / 2;
  const std::size_t pieces = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(pairs, pieces, i, 64);
    if (r.begin < r.end) {
      spectrum_product_range(n, r.begin, r.end, a, other);
    }
  });
  const double p0 = x0 * y0;
  const double pn = xn * yn;
  a[0] = p0 + pn;
  a[1] = p0 - pn;
  a[points] = mr * 2.0;
  a[points + 1] = mi * 2.0;
  transform(n, -1, a, threads);
}

namespace {

// Multiplies point j of z (j = begin ... end - 1) by exp(i step j), or by its
// conjugate and `scale` when undoing.
void rotate_range(double step, std::size_t begin, std::size_t end, double *z, bool undo,
                  double scale) {
  if (begin == 0 && undo) {
    z[0] *= scale;
    z[1] *= scale;
  }
  for_each_rotation_in(step, begin, end, [z, undo, scale](std::size_t j, double wr, double wi) {
    double *p = z + 2 * j;
    const double zr = p[0];
    const double zi = p[1];
    if (undo) {
      p[0] = (zr * wr + zi * wi) * scale;
      p[1] = (zi * wr - zr * wi) * scale;
    } else {
      p[0] = zr * wr - zi * wi;
      p[1] = zr * wi + zi * wr;
    }
  });
}

void rotate(std::size_t points, double step, double *z, bool undo, double scale, unsigned threads) {
  const std::size_t pieces = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(points, pieces, i, 64);
    if (r.begin < r.end) {
      rotate_range(step, r.begin, r.end, z, undo, scale);
    }
  });
}

} // namespace

void twisted_convolve(std::size_t points, double step, double *a, double *b, unsigned threads) {
  const std::size_t m = 2 * points;
  if (b == nullptr) {
    rotate(points, step, a, false, 1.0, threads);
    transform(m, 1, a, threads);
  } else if (threads >= 2) {
    const unsigned for_b = threads / 2;
    run_both(
        [&] {
          rotate(points, step, b, false, 1.0, for_b);
          transform(m, 1, b, for_b);
        },
        [&] {
          rotate(points, step, a, false, 1.0, threads - for_b);
          transform(m, 1, a, threads - for_b);
        });
  } else {
    rotate(points, step, a, false, 1.0, 1);
    transform(m, 1, a, 1);
    rotate(points, step, b, false, 1.0, 1);
    transform(m, 1, b, 1);
  }
  const double *other = b == nullptr ? a : b;
  const std::size_t pieces = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(m, pieces, i, 128);
    if (r.begin < r.end) {
      multiply_spectra(static_cast<int>(r.end - r.begin), other + r.begin, a + r.begin);
    }
  });
  transform(m, -1, a, threads);
  rotate(points, step, a, true, 1.0 / static_cast<double>(points), threads);
}

// Point j weighted by theta^j = exp(2 pi i j / (2 m)): the step of
// for_each_twiddle_in() at 2 m, as every weight of these products has been.
void negacyclic_convolve(std::size_t m, double *a, double *b, unsigned threads) {
  twisted_convolve(m / 2, 2.0 * std::numbers::pi / static_cast<double>(2 * m), a, b, threads);
}

namespace {

constexpr std::size_t kFoldBlock = 512;

// Points j0 ... j1 - 1 (at most kFoldBlock) of fold_twisted(), the real and
// the imaginary sums apart while the parts are added in, in the order of t,
// then interleaved. Compiled for AVX2 too, chosen at run time.
FFTMUL_AVX2_CLONES void fold_block(const double *values, std::size_t count, std::size_t points,
                                   std::size_t parts, const double *wr, const double *wi,
                                   std::size_t j0, std::size_t j1, double *out) {
  double sr[kFoldBlock];
  double si[kFoldBlock];
  const std::size_t length = j1 - j0;
  for (std::size_t j = 0; j < length; ++j) {
    sr[j] = j0 + j < count ? values[j0 + j] : 0.0;
    si[j] = 0.0;
  }
  for (std::size_t t = 1; t < parts; ++t) {
    const std::size_t first = t * points + j0;
    if (first >= count) {
      break;
    }
    const std::size_t stop = std::min(length, count - first);
    const double cr = wr[t];
    const double ci = wi[t];
    const double *v = values + first;
    for (std::size_t j = 0; j < stop; ++j) {
      sr[j] += cr * v[j];
      si[j] += ci * v[j];
    }
  }
  for (std::size_t j = 0; j < length; ++j) {
    out[2 * (j0 + j)] = sr[j];
    out[2 * (j0 + j) + 1] = si[j];
  }
}

} // namespace

void fold_twisted(const double *values, std::size_t count, std::size_t points, double root,
                  double *out, unsigned threads) {
  const std::size_t parts = (count + points - 1) / points;
  // The powers of exp(i root), from the platform's cosine and sine.
  std::vector<double> wr(parts);
  std::vector<double> wi(parts);
  for (std::size_t t = 0; t < parts; ++t) {
    wr[t] = std::cos(root * static_cast<double>(t));
    wi[t] = std::sin(root * static_cast<double>(t));
  }
  const std::size_t pieces = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(points, pieces, i, kFoldBlock);
    for (std::size_t j0 = r.begin; j0 < r.end; j0 += kFoldBlock) {
      fold_block(values, count, points, parts, wr.data(), wi.data(), j0,
                 std::min(r.end, j0 + kFoldBlock), out);
    }
  });
}

void convolve(std::size_t n, double *a, double *b) {
  convolve_unscaled(n, a, b, 1);
  const double scale = 1.0 / static_cast<double>(n); // exact: n is a power of two
  for (std::size_t m = 0; m < n; ++m) {
    a[m] *= scale;
  }
}

void convolve_with_spectrum(std::size_t n, double *x, const double *spectrum) {
  transform(n, 1, x);
  untangle_real_spectrum(n, x);
  const double x0 = x[0];
  const double xn = x[1];
  multiply_spectra(static_cast<int>(n), spectrum, x);
  x[0] = x0 * spectrum[0];
  x[1] = xn * spectrum[1];
  retangle_real_spectrum(n, x);
  transform(n, -1, x);
}

void multiply_spectra(int n, const double *b, double *a) {
  for (int k = 0; k < n; k += 2) {
    const double p = a[k];
    const double q = a[k + 1];
    const double r = b[k];
    const double s = b[k + 1];
    a[k] = p * r - q * s;
    a[k + 1] = p * s + q * r;
  }
}

} // namespace fftmul
