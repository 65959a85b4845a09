#include "driver/core/convolution.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <numbers>

#include "fft/fft.h"

namespace fftmul {

std::size_t transform_length(std::size_t coefficients) {
  return coefficients <= 4 ? 4 : std::bit_ceil(coefficients);
}

namespace {

// Calls f(k, wr, wi) for k = 1 ... count - 1 with (wr, wi) = exp(2 pi i k / n).
// The factors come from a table of the first 64 powers, taken from the
// platform's cosine and sine, times an anchor power computed the same way
// every 64 indices: every factor is within a few ulps, with 64 + count / 64
// cosine and sine calls in all.
template <class F> void for_each_twiddle(std::size_t n, std::size_t count, F &&f) {
  constexpr std::size_t kBlock = 64;
  const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
  double tr[kBlock];
  double ti[kBlock];
  const std::size_t table = count < kBlock ? count : kBlock;
  for (std::size_t r = 0; r < table; ++r) {
    const double angle = step * static_cast<double>(r);
    tr[r] = std::cos(angle);
    ti[r] = std::sin(angle);
  }
  for (std::size_t k0 = 0; k0 < count; k0 += kBlock) {
    const double angle = step * static_cast<double>(k0);
    const double br = std::cos(angle);
    const double bi = std::sin(angle);
    const std::size_t end = count - k0 < kBlock ? count - k0 : kBlock;
    for (std::size_t r = (k0 == 0 ? 1 : 0); r < end; ++r) {
      f(k0 + r, br * tr[r] - bi * ti[r], br * ti[r] + bi * tr[r]);
    }
  }
}

} // namespace

void transform(std::size_t n, int direction, double *a) {
  assert(n >= 4 && n <= kMaxTransformDoubles && std::has_single_bit(n));
  fft_complex(static_cast<int>(n), direction, a);
}

void untangle_real_spectrum(std::size_t n, double *a) {
  const std::size_t points = n / 2;
  // Point k of the packed transform is Z_k = E_k + i O_k, with E and O the
  // transforms of the even and the odd values; X_k = E_k + W^k O_k.
  const double e0 = a[0];
  const double o0 = a[1];
  a[0] = e0 + o0;
  a[1] = e0 - o0;
  // Point n/4 (k = N - k) stays as it is: there W^k = i.
  for_each_twiddle(n, points / 2, [a, points](std::size_t k, double wr, double wi) {
    double *zk = a + 2 * k;
    double *zj = a + 2 * (points - k);
    const double er = 0.5 * (zk[0] + zj[0]);
    const double ei = 0.5 * (zk[1] - zj[1]);
    const double orr = 0.5 * (zk[1] + zj[1]);
    const double oi = -0.5 * (zk[0] - zj[0]);
    const double tr = wr * orr - wi * oi;
    const double ti = wr * oi + wi * orr;
    zk[0] = er + tr;
    zk[1] = ei + ti;
    zj[0] = er - tr;
    zj[1] = ti - ei;
  });
}

void retangle_real_spectrum(std::size_t n, double *a) {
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
  for_each_twiddle(n, points / 2, [a, points](std::size_t k, double wr, double wi) {
    double *yk = a + 2 * k;
    double *yj = a + 2 * (points - k);
    const double er = yk[0] + yj[0];
    const double ei = yk[1] - yj[1];
    const double dr = yk[0] - yj[0];
    const double di = yk[1] + yj[1];
    // O' = (dr + i di)(wr - i wi)
    const double orr = dr * wr + di * wi;
    const double oi = di * wr - dr * wi;
    // Z'_k = E' + i O', Z'_(N-k) = conj E' + i conj O'
    yk[0] = er - oi;
    yk[1] = ei + orr;
    yj[0] = er + oi;
    yj[1] = orr - ei;
  });
}

void convolve(std::size_t n, double *a, double *b) {
  transform(n, 1, a);
  untangle_real_spectrum(n, a);
  // Point 0 holds two real values; their products are set after the complex
  // products of the other points.
  const double a0 = a[0];
  const double an = a[1];
  if (b == nullptr) {
    multiply_spectra(static_cast<int>(n), a, a);
    a[0] = a0 * a0;
    a[1] = an * an;
  } else {
    transform(n, 1, b);
    untangle_real_spectrum(n, b);
    multiply_spectra(static_cast<int>(n), b, a);
    a[0] = a0 * b[0];
    a[1] = an * b[1];
  }
  retangle_real_spectrum(n, a);
  transform(n, -1, a);
  const double scale = 1.0 / static_cast<double>(n); // exact: n is a power of two
  for (std::size_t m = 0; m < n; ++m) {
    a[m] *= scale;
  }
}

RoundingReport round_coefficients(std::size_t n, std::size_t coefficients, double *a) {
  RoundingReport report;
  for (std::size_t m = 0; m < n; ++m) {
    const double r = std::nearbyint(a[m]);
    const double d = std::fabs(a[m] - r);
    const double mag = std::fabs(r);
    if (d > report.max_distance || std::isnan(d)) { // a NaN stays
      report.max_distance = d;
    }
    if (mag > report.max_magnitude) {
      report.max_magnitude = mag;
    }
    if (m >= coefficients && r != 0) {
      report.spill = true;
    }
    a[m] = r;
  }
  return report;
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
