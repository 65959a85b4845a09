// Real-input transforms on top of fft_complex. N real values are packed as
// N/2 complex points z_j = x_(2j) + i x_(2j+1) and transformed as one complex
// array of N doubles; the spectra E and O of the even and the odd values are
// then untangled from Z_k = E_k + i O_k and Z_(N/2-k), and combined as
// X_k = E_k + W^k O_k with W = exp(+2*pi*i/N). The backward transform runs the
// same steps in reverse order.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "fft/fft.h"
#include "fft/real/real.h"

namespace fft_internal {

// Whether the real transforms serve n values: a power of two from 1 to 2^30.
bool real_length_served(int n) {
  return n >= 1 && (n & (n - 1)) == 0;
}

// The doubles of the spectrum of n real values: N/2 + 1 points.
std::size_t spectrum_doubles(int n) {
  return 2 * (static_cast<std::size_t>(n) / 2 + 1);
}

// Whether the call can run: both arrays given, and either the same array or
// disjoint (`in` holds in_doubles, `out` out_doubles).
bool arrays_usable(const double *in, std::size_t in_doubles, const double *out,
                   std::size_t out_doubles) {
  if (in == nullptr || out == nullptr) {
    return false;
  }
  if (in == out) {
    return true;
  }
  const auto i = reinterpret_cast<std::uintptr_t>(in);
  const auto o = reinterpret_cast<std::uintptr_t>(out);
  return i + in_doubles * sizeof(double) <= o || o + out_doubles * sizeof(double) <= i;
}

namespace {

// Calls f(k, wr, wi) for k = 1 ... count - 1 with (wr, wi) = exp(2 pi i k / n).
// The factors come from a table of the first B powers, taken from the
// platform's cosine and sine, times an anchor power computed the same way
// every B indices, B the power of two nearest above sqrt(count) but at most
// 64: every factor is within a few ulps, with about 2 sqrt(count) cosine and
// sine calls in all (B + count / B), and nothing allocated.
template <class F> void for_each_twiddle(int n, int count, F &&f) {
  constexpr int kMaxBlock = 64;
  int block = 1;
  while (block * block < count && block < kMaxBlock) {
    block *= 2;
  }
  const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
  double tr[kMaxBlock];
  double ti[kMaxBlock];
  tr[0] = 1.0;
  ti[0] = 0.0;
  const int table = count < block ? count : block;
  for (int r = 1; r < table; ++r) {
    const double angle = step * static_cast<double>(r);
    tr[r] = std::cos(angle);
    ti[r] = std::sin(angle);
  }
  for (int k0 = 0; k0 < count; k0 += block) {
    double br = 1.0;
    double bi = 0.0;
    if (k0 > 0) {
      const double angle = step * static_cast<double>(k0);
      br = std::cos(angle);
      bi = std::sin(angle);
    }
    const int end = count - k0 < block ? count - k0 : block;
    for (int r = (k0 == 0 ? 1 : 0); r < end; ++r) {
      f(k0 + r, br * tr[r] - bi * ti[r], br * ti[r] + bi * tr[r]);
    }
  }
}

// Calls pair(k, wr, wi) for k = 1 ... n/4 - 1 with (wr, wi) = exp(2 pi i k / n),
// every index once: the twiddle factors come up to n/8 only, since the factor
// of n/4 - k is that of k with cosine and sine exchanged (W^(N/4 - k) =
// i conj W^k).
template <class Pair> void for_each_pair(int n, Pair &&pair) {
  const int quarter = n / 4;
  const int eighth = n / 8;
  if (eighth == 0) {
    return;
  }
  for_each_twiddle(n, eighth, [&pair, quarter](int k, double wr, double wi) {
    pair(k, wr, wi);
    pair(quarter - k, wi, wr);
  });
  const double angle =
      2.0 * std::numbers::pi / static_cast<double>(n) * static_cast<double>(eighth);
  pair(eighth, std::cos(angle), std::sin(angle));
}

} // namespace

// The spectrum of n >= 4 real values from the packed transform Z in a[0 ...
// n-1]: X_0 ... X_(n/2) in a[0 ... n+1].
void untangle(int n, double *a) {
  const int points = n / 2;
  // k = 0 pairs with itself: E_0 = Re Z_0, O_0 = Im Z_0, and X_(N/2) =
  // E_0 - O_0 since W^(N/2) = -1.
  const double e0 = a[0];
  const double o0 = a[1];
  a[0] = e0 + o0;
  a[1] = 0.0;
  a[n] = e0 - o0;
  a[n + 1] = 0.0;
  // Point N/4 pairs with itself too and stays as it is: there W^k = i, so
  // X_k = Re Z_k + i Im Z_k.
  for_each_pair(n, [a, points](int k, double wr, double wi) {
    double *zk = a + 2 * k;
    double *zj = a + 2 * (points - k);
    // E_k = (Z_k + conj Z_j) / 2 and O_k = (Z_k - conj Z_j) / 2i, j = N/2 - k.
    const double er = 0.5 * (zk[0] + zj[0]);
    const double ei = 0.5 * (zk[1] - zj[1]);
    const double orr = 0.5 * (zk[1] + zj[1]);
    const double oi = -0.5 * (zk[0] - zj[0]);
    // T = W^k O_k; X_k = E_k + T and X_j = conj(E_k - T).
    const double tr = wr * orr - wi * oi;
    const double ti = wr * oi + wi * orr;
    zk[0] = er + tr;
    zk[1] = ei + ti;
    zj[0] = er - tr;
    zj[1] = ti - ei;
  });
}

// The packed points Z'_k = E'_k + i O'_k, twice the transforms of the even and
// the odd values, from the spectrum X_0 ... X_(n/2) in `in`, into out[0 ...
// n-1]. Each pair k, N/2 - k is read before it is written, so `in` may be
// `out`.
void retangle(int n, const double *in, double *out) {
  const int points = n / 2;
  const double x0 = in[0];
  const double xm = in[n];
  out[0] = x0 + xm;
  out[1] = x0 - xm;
  out[points] = 2.0 * in[points]; // point N/4 (index 2 * (N/4) = N/2)
  out[points + 1] = 2.0 * in[points + 1];
  for_each_pair(n, [in, out, points](int k, double wr, double wi) {
    const double *xk = in + 2 * k;
    const double *xj = in + 2 * (points - k);
    // E' = X_k + conj X_j and D = X_k - conj X_j, j = N/2 - k.
    const double er = xk[0] + xj[0];
    const double ei = xk[1] - xj[1];
    const double dr = xk[0] - xj[0];
    const double di = xk[1] + xj[1];
    // O' = D conj W^k.
    const double orr = dr * wr + di * wi;
    const double oi = di * wr - dr * wi;
    double *zk = out + 2 * k;
    double *zj = out + 2 * (points - k);
    // Z'_k = E' + i O' and Z'_j = conj E' + i conj O'.
    zk[0] = er - oi;
    zk[1] = ei + orr;
    zj[0] = er + oi;
    zj[1] = orr - ei;
  });
}

} // namespace fft_internal

extern "C" int fft_real_forward(int n, const double *in, double *out) {
  using namespace fft_internal;
  if (!real_length_served(n) ||
      !arrays_usable(in, static_cast<std::size_t>(n), out, spectrum_doubles(n))) {
    return -1;
  }
  if (n == 1) {
    out[0] = in[0];
    out[1] = 0.0;
    return 0;
  }
  if (n == 2) {
    const double x0 = in[0];
    const double x1 = in[1];
    out[0] = x0 + x1;
    out[1] = 0.0;
    out[2] = x0 - x1;
    out[3] = 0.0;
    return 0;
  }
  if (in != out) {
    std::memcpy(out, in, static_cast<std::size_t>(n) * sizeof(double));
  }
  fft_complex(n, 1, out);
  untangle(n, out);
  return 0;
}

extern "C" int fft_real_backward(int n, const double *in, double *out) {
  using namespace fft_internal;
  if (!real_length_served(n) ||
      !arrays_usable(in, spectrum_doubles(n), out, static_cast<std::size_t>(n))) {
    return -1;
  }
  if (n == 1) {
    out[0] = in[0];
    return 0;
  }
  if (n == 2) {
    const double x0 = in[0];
    const double x1 = in[2];
    out[0] = x0 + x1;
    out[1] = x0 - x1;
    return 0;
  }
  retangle(n, in, out);
  fft_complex(n, -1, out);
  return 0;
}
