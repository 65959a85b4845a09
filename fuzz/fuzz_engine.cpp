// Fuzz target: the transform engine through fft_complex().
//
// Input layout:
//   byte 0     the length: 2^(2 + byte % 13) doubles, 4 to 16384
//   byte 1     the power of two for the scaling check: 2^(byte % 9 - 4)
//   bytes 2-5  the direction values: d = (little-endian word) >> 1 runs the
//              forward transform with d (0 to INT_MAX) and the backward one
//              with -1 - d (-1 to INT_MIN); only their signs may count
//   the rest   three bytes per double: a 16-bit signed mantissa m and an
//              exponent byte e, the value m * 2^(e % 41 - 35), so magnitudes
//              from 2^-35 to 2^20 and zeros mix in one array; doubles beyond
//              the input come from a generator seeded by the input
//
// Every transform runs in a block with NaN guard doubles on both sides, which
// must keep their bits: a write outside the block changes them, and a read of
// one turns the results into NaN, which fails every comparison below.
//
// Checks:
//  * forward then backward gives N times the input within the bound below;
//  * the forward transform is within the bound of a long-double reference;
//  * exact: the same input with another non-negative direction gives the same
//    bits; the backward transform equals the conjugate of the forward
//    transform of the conjugated input; scaling the input by a power of two
//    scales the forward transform by it exactly.
//
// The error bound. Each output of a split-radix transform of N = 2^L points
// is formed over at most L levels of a butterfly (a complex addition) and a
// multiplication by a computed twiddle factor; radix-4 steps are two such
// levels with a multiplication by +-i, which is exact. This is the error model
// of the radix-2 analysis in Higham, Accuracy and Stability of Numerical
// Algorithms, 2nd ed., Theorem 24.2: with unit round-off u = 2^-53 and
// computed twiddles within mu of the exact ones,
//     ||fl(F x) - F x||_2 <= eps ||F x||_2,   eps = L eta / (1 - L eta),
//     eta = mu + gamma_4 (sqrt(2) + mu),     gamma_4 = 4u / (1 - 4u).
// The engine's twiddles come from the platform's cosine and sine (within an
// ulp each) at an anchor every 64 indices and from a leapfrog recurrence in
// between: at most 32 steps per set, each adding two roundings (about 2.5u)
// to an error that the recurrence carries on without growth beyond a factor
// 1 / cos(3 theta) <= 1.2 (3 theta <= 6 pi / 32 for the shortest block that
// runs it), plus the triple-angle and angle-addition formulas at the anchor:
// below 1.2 * 32 * 2.5u + 8u < 128u, so mu = 128u (the plain stage's factors,
// measured against long double, stay within 12u for blocks of up to 2^20
// points). The backward transform is the conjugate of a forward one and has
// the same bound. With ||F x||_2 = sqrt(N) ||x||_2 for the exact transform, a
// round trip y = B(F x) satisfies
//     ||y - N x||_2 <= eps sqrt(N) ||fl(F x)||_2 + sqrt(N) ||fl(F x) - F x||_2
//                   <= eps (2 + eps) N ||x||_2.
// The round-trip errors actually seen are some 700 times smaller than this
// bound (1u to 5u relative, from 4 to 16384 doubles), so the bound only
// catches real faults, which show as errors of the order of the data itself.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fft/fft.h"
#include "tests/support/engine_support.h"

namespace {

using test_support::cld;

[[noreturn]] void fail(const char *what, int n) {
  std::fprintf(stderr, "fuzz_engine: %s at %d doubles\n", what, n);
  std::abort();
}

// The transform of the values in a block with guards on both sides; fails
// when a guard double changed.
std::vector<double> transformed(const std::vector<double> &values, int direction) {
  test_support::Guarded block(values);
  fft_complex(block.size(), direction, block.data());
  if (!block.guards_intact()) {
    fail("a guard double changed", block.size());
  }
  return block.values();
}

std::uint64_t splitmix(std::uint64_t &state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double l2_norm(const std::vector<double> &v) {
  long double sum = 0;
  for (const double d : v) {
    sum += static_cast<long double>(d) * d;
  }
  return static_cast<double>(std::sqrt(sum));
}

// The relative bound eps of the forward (or backward) transform of N = 2^L
// points.
double transform_bound(int points) {
  const double u = std::ldexp(1.0, -53);
  const double mu = 128 * u;
  const double gamma4 = 4 * u / (1 - 4 * u);
  const double eta = mu + gamma4 * (std::sqrt(2.0) + mu);
  const double levels = std::log2(static_cast<double>(points));
  return levels * eta / (1 - levels * eta);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 6) {
    return 0;
  }
  const int n = 1 << (2 + data[0] % 13);
  const int points = n / 2;
  const int shift = data[1] % 9 - 4;
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    word |= std::uint32_t{data[2 + i]} << (8 * i);
  }
  const int forward = static_cast<int>(word >> 1);
  const int backward = -1 - forward;

  std::uint64_t seed = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < size; ++i) {
    seed = (seed ^ data[i]) * 0x100000001b3ULL;
  }
  std::vector<double> x(static_cast<std::size_t>(n));
  std::size_t at = 6;
  for (double &v : x) {
    if (at + 3 <= size) {
      const auto m = static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
      v = std::ldexp(static_cast<double>(m), data[at + 2] % 41 - 35);
      at += 3;
    } else {
      v = static_cast<double>(splitmix(seed) >> 11) * std::ldexp(1.0, -52) - 1.0;
    }
  }

  const std::vector<double> fx = transformed(x, forward);

  // Only the sign of the direction counts, and a call keeps no state.
  {
    if (transformed(x, forward == 0 ? 1 : 0) != fx) {
      fail("another non-negative direction gives other bits", n);
    }
  }

  const double eps = transform_bound(points);
  const double norm = l2_norm(x);

  {
    const std::vector<cld> ref = test_support::reference_fft(x.data(), n, +1);
    long double err = 0;
    for (std::size_t k = 0; k < ref.size(); ++k) {
      err += std::norm(cld(fx[2 * k], fx[2 * k + 1]) - ref[k]);
    }
    if (!(std::sqrt(err) <= eps * std::sqrt(static_cast<double>(points)) * norm)) {
      fail("forward transform beyond its error bound from the reference", n);
    }
  }

  // Backward: the conjugate of the forward transform of the conjugate.
  {
    const std::vector<double> bx = transformed(x, backward);
    std::vector<double> cx = x;
    for (std::size_t i = 1; i < cx.size(); i += 2) {
      cx[i] = -cx[i];
    }
    const std::vector<double> cf = transformed(cx, forward);
    for (std::size_t i = 0; i < bx.size(); ++i) {
      const double want = i % 2 == 0 ? cf[i] : -cf[i];
      if (!(bx[i] == want)) {
        fail("backward transform is not the conjugate of the forward one of the conjugate", n);
      }
    }
  }

  // Round trip.
  {
    const std::vector<double> y = transformed(fx, backward);
    long double err = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      const long double d =
          static_cast<long double>(y[i]) - static_cast<long double>(x[i]) * points;
      err += d * d;
    }
    if (!(std::sqrt(err) <= eps * (2 + eps) * points * norm)) {
      fail("round trip beyond its error bound", n);
    }
  }

  // Scaling by a power of two is exact at every step, so it must carry over
  // bit for bit (no value comes near overflow or the subnormal range).
  {
    std::vector<double> sx = x;
    for (double &v : sx) {
      v = std::ldexp(v, shift);
    }
    const std::vector<double> sf = transformed(sx, forward);
    for (std::size_t i = 0; i < sf.size(); ++i) {
      if (!(sf[i] == std::ldexp(fx[i], shift))) {
        fail("scaling by a power of two does not scale the transform exactly", n);
      }
    }
  }
  return 0;
}
