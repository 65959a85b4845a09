// The real-input transforms, fft_real_forward and fft_real_backward, and their
// checked C++ interface: exact values at the smallest lengths, the sign and
// layout of the spectrum, accuracy against a long-double oracle at every
// length from 1 to 2^20 values, round trips, in-place and out-of-place calls
// giving the same bits, and the calls that are refused without touching the
// output.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "fft/fft.h"
#include "fft/fft.hpp"
#include "tests/support/engine_support.h"

namespace {

using cd = std::complex<double>;
using test_support::cld;
using test_support::Guarded;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr int kMaxLog2 = 20; // longest real transform tested: 2^20 values

Guarded filled(const std::vector<double> &x, int size) {
  Guarded g(size);
  for (int i = 0; i < size; ++i) {
    g[i] = i < static_cast<int>(x.size()) ? x[static_cast<std::size_t>(i)] : 0.0;
  }
  return g;
}

std::vector<double> contents(const Guarded &g, int count) {
  return std::vector<double>(g.data(), g.data() + count);
}

// The doubles of the spectrum of n real values: N/2 + 1 points.
int spectrum_doubles(int n) {
  return 2 * (n / 2 + 1);
}

// The spectrum of n real values through fft_real_forward, out of place, with
// the output guarded.
std::vector<double> forward(const std::vector<double> &x) {
  const int n = static_cast<int>(x.size());
  Guarded out(spectrum_doubles(n));
  EXPECT_EQ(fft_real_forward(n, x.data(), out.data()), 0);
  EXPECT_TRUE(out.guards_intact());
  return contents(out, spectrum_doubles(n));
}

// n real values from the N/2 + 1 points of a spectrum, out of place.
std::vector<double> backward(const std::vector<double> &spectrum) {
  const int n = spectrum.size() == 2 ? 1 : static_cast<int>(spectrum.size()) - 2;
  Guarded out(n);
  EXPECT_EQ(fft_real_backward(n, spectrum.data(), out.data()), 0);
  EXPECT_TRUE(out.guards_intact());
  return contents(out, n);
}

// The first n/2 + 1 points of the long-double transform of n real values with
// exponent sign * 2 pi i jk / n: the values as complex points with zero
// imaginary parts through the support's oracles.
std::vector<cld> oracle(const std::vector<double> &x, int sign) {
  const int n = static_cast<int>(x.size());
  std::vector<double> z(2 * x.size(), 0.0);
  for (std::size_t j = 0; j < x.size(); ++j) {
    z[2 * j] = x[j];
  }
  std::vector<cld> all = n <= 1024 ? test_support::reference_dft(z.data(), 2 * n, sign)
                                   : test_support::reference_fft(z.data(), 2 * n, sign);
  all.resize(x.size() / 2 + 1);
  return all;
}

// The error unit of a real transform of n values: eps * sqrt(log2 n) * |x|_2
// (the log2 n levels of the packed complex transform and the untangling).
long double real_error_unit(int n, long double input_norm) {
  const int levels = test_support::log2_exact(n);
  return kEps * std::sqrt(static_cast<long double>(levels < 1 ? 1 : levels)) * input_norm;
}

std::vector<int> all_lengths() {
  std::vector<int> out;
  for (int b = 0; b <= kMaxLog2; ++b) {
    out.push_back(1 << b);
  }
  return out;
}

// --- exact values -------------------------------------------------------------------

// Small integer data, where every operation is exact: the spectrum with the
// positive exponent (an impulse at value 1 goes to the powers of
// exp(+2 pi i / N)), and the backward transform giving N times the values.
TEST(RealSmall, ExactValuesAndTheSignOfTheExponent) {
  struct Case {
    std::vector<double> values;
    std::vector<double> spectrum; // N/2 + 1 points, interleaved
  };
  const Case cases[] = {
      {{5}, {5, 0}},
      {{1, 2}, {3, 0, -1, 0}},
      {{1, 2, 3, 4}, {10, 0, -2, -2, -2, 0}},
      // Impulse at value 1 of 4: X_k = i^k.
      {{0, 1, 0, 0}, {1, 0, 0, 1, -1, 0}},
      // A constant, and a cosine of two periods in 8 values.
      {{1, 1, 1, 1, 1, 1, 1, 1}, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{1, 0, -1, 0, 1, 0, -1, 0}, {0, 0, 0, 0, 4, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.values.size());
    EXPECT_EQ(forward(c.values), c.spectrum);
    std::vector<double> times_n = c.values;
    for (double &v : times_n) {
      v *= static_cast<double>(c.values.size());
    }
    EXPECT_EQ(backward(c.spectrum), times_n);
  }
}

// The real transform is the complex one restricted to real data: the first
// N/2 + 1 points of fft_complex on the values with zero imaginary parts, to
// rounding; and X_(N/2-k) is not mixed up with X_k (a ramp breaks the
// symmetry that would hide it).
TEST(RealSmall, AgreesWithTheComplexTransformOfTheSameValues) {
  for (int n : {4, 8, 16, 64, 256, 2048}) {
    SCOPED_TRACE(n);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      x[static_cast<std::size_t>(j)] = j * 0.5 + (j % 3);
    }
    std::vector<double> z(2 * x.size(), 0.0);
    for (std::size_t j = 0; j < x.size(); ++j) {
      z[2 * j] = x[j];
    }
    for (int direction : {1, -1}) {
      SCOPED_TRACE(direction);
      std::vector<double> zc = z;
      fft_complex(2 * n, direction, zc.data());
      std::vector<double> got;
      if (direction > 0) {
        got = forward(x);
      } else {
        // The backward complex transform of real data is the conjugate of the
        // forward one.
        got = forward(x);
        for (std::size_t i = 1; i < got.size(); i += 2) {
          got[i] = -got[i];
        }
      }
      double worst = 0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::fabs(got[i] - zc[i]));
      }
      EXPECT_LE(worst, 1e-12 * n * n);
    }
  }
}

// The backward transform reads only the half spectrum and ignores the
// imaginary parts of X_0 and X_(N/2), which a real signal cannot have.
TEST(RealSmall, BackwardIgnoresTheImaginaryPartsOfTheEndPoints) {
  for (int n : {2, 4, 16, 1024}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(n, 21);
    std::vector<double> spectrum = forward(x);
    const std::vector<double> plain = backward(spectrum);
    spectrum[1] = 123.0;
    spectrum[static_cast<std::size_t>(n) + 1] = -7.0;
    EXPECT_EQ(backward(spectrum), plain);
  }
}

// --- accuracy ---------------------------------------------------------------------

// Largest error of one output point accepted, in units of
// eps * sqrt(log2 N) * |x|_2. Measured on seeded random data the worst point
// sits between 0.3 units (a few values) and 2.4 (2^20 values) forward, and
// at 3.6 units or below backward (2^18 values); 6, the bound of the complex
// transform, keeps a margin of 1.6 or more.
constexpr long double kAccuracyBound = 6;

TEST(RealAccuracy, EveryLengthBothDirectionsAgainstLongDoubleOracle) {
  std::printf("%9s %12s %12s %12s %12s\n", "N", "fwd err", "fwd units", "bwd err", "bwd units");
  for (int n : all_lengths()) {
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(n, 500 + static_cast<unsigned>(n));
    const auto want = oracle(x, +1);
    const std::vector<double> got = forward(x);
    const long double forward_err = test_support::max_abs_error(got.data(), want);
    const long double forward_units = forward_err / real_error_unit(n, test_support::norm2(x));

    // The backward transform of a random half spectrum, against the same
    // oracle: x_j = sum_k X_k exp(-2 pi i jk/N) over the mirrored spectrum is
    // the real part of the direct sum over all N points, which the complex
    // oracle computes from the points completed by their mirror image.
    std::vector<double> spectrum =
        test_support::random_doubles(spectrum_doubles(n), 600 + static_cast<unsigned>(n));
    spectrum[1] = 0;
    spectrum.back() = 0;
    std::vector<double> full(2 * static_cast<std::size_t>(n));
    long double full_norm = 0;
    for (int k = 0; k < n; ++k) {
      const int h = k <= n / 2 ? k : n - k;
      const double re = spectrum[2 * static_cast<std::size_t>(h)];
      const double im = spectrum[2 * static_cast<std::size_t>(h) + 1];
      full[2 * static_cast<std::size_t>(k)] = re;
      full[2 * static_cast<std::size_t>(k) + 1] = k <= n / 2 ? im : -im;
      full_norm += static_cast<long double>(re) * re + static_cast<long double>(im) * im;
    }
    const auto want_back = n <= 1024 ? test_support::reference_dft(full.data(), 2 * n, -1)
                                     : test_support::reference_fft(full.data(), 2 * n, -1);
    const std::vector<double> back = backward(spectrum);
    long double backward_err = 0;
    for (int j = 0; j < n; ++j) {
      backward_err =
          std::max(backward_err, std::fabs(back[static_cast<std::size_t>(j)] -
                                           want_back[static_cast<std::size_t>(j)].real()));
    }
    const long double backward_units = backward_err / real_error_unit(n, std::sqrt(full_norm));
    std::printf("%9d %12.3Le %12.3Lf %12.3Le %12.3Lf\n", n, forward_err, forward_units,
                backward_err, backward_units);
    EXPECT_LE(forward_units, kAccuracyBound);
    EXPECT_LE(backward_units, kAccuracyBound);
  }
}

// Backward after forward gives N times the values, to about twice the error
// of one transform.
TEST(RealAccuracy, RoundTripGivesNTimesTheValues) {
  for (int n : all_lengths()) {
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(n, 700 + static_cast<unsigned>(n));
    const std::vector<double> back = backward(forward(x));
    long double worst = 0;
    for (int j = 0; j < n; ++j) {
      worst =
          std::max(worst, static_cast<long double>(std::fabs(back[static_cast<std::size_t>(j)] / n -
                                                             x[static_cast<std::size_t>(j)])));
    }
    const long double unit =
        real_error_unit(n, test_support::norm2(x)) / std::sqrt(static_cast<long double>(n));
    EXPECT_LE(worst / unit, 2 * kAccuracyBound);
  }
}

// --- in place, out of place -----------------------------------------------------

// In place (in == out, N/2 + 1 points) and out of place give the same bits, and
// the out-of-place backward transform leaves its input alone.
TEST(RealLayout, InPlaceAndOutOfPlaceGiveTheSameBits) {
  for (int n : {1, 2, 4, 8, 32, 64, 512, 4096, 1 << 16}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(n, 31);
    const std::vector<double> spectrum = forward(x);
    Guarded a = filled(x, spectrum_doubles(n));
    ASSERT_EQ(fft_real_forward(n, a.data(), a.data()), 0);
    EXPECT_TRUE(test_support::bitwise_equal(a.data(), spectrum.data(), spectrum_doubles(n)));
    EXPECT_TRUE(a.guards_intact());

    const std::vector<double> back = backward(spectrum);
    ASSERT_EQ(fft_real_backward(n, a.data(), a.data()), 0);
    EXPECT_TRUE(test_support::bitwise_equal(a.data(), back.data(), n));
    EXPECT_TRUE(a.guards_intact());

    const std::vector<double> kept = spectrum;
    Guarded out(n);
    ASSERT_EQ(fft_real_backward(n, spectrum.data(), out.data()), 0);
    EXPECT_EQ(spectrum, kept);
  }
}

// --- refused calls ---------------------------------------------------------------

// A length that is not a power of two from 1 to 2^30, a null pointer or arrays
// that overlap without being the same are refused with -1, and the output is
// not touched.
TEST(RealRefused, LengthsPointersAndOverlapsLeaveTheOutputAlone) {
  const std::vector<double> x = test_support::random_doubles(64, 41);
  const Guarded fresh = filled(test_support::random_doubles(66, 42), 66);
  auto untouched = [&fresh](const Guarded &g) {
    return test_support::bitwise_equal(g.data(), fresh.data(), 66) && g.guards_intact();
  };
  for (int n : {0, 3, 6, 12, 48, 1000, (1 << 30) + 2, INT_MAX, -1, -8, INT_MIN}) {
    SCOPED_TRACE(n);
    Guarded out = fresh;
    EXPECT_EQ(fft_real_forward(n, x.data(), out.data()), -1);
    EXPECT_TRUE(untouched(out));
    EXPECT_EQ(fft_real_backward(n, x.data(), out.data()), -1);
    EXPECT_TRUE(untouched(out));
  }
  Guarded out = fresh;
  EXPECT_EQ(fft_real_forward(16, nullptr, out.data()), -1);
  EXPECT_EQ(fft_real_backward(16, nullptr, out.data()), -1);
  EXPECT_TRUE(untouched(out));
  EXPECT_EQ(fft_real_forward(16, x.data(), nullptr), -1);
  EXPECT_EQ(fft_real_backward(16, x.data(), nullptr), -1);
  // Overlapping by one double at either end, and shifted by one point.
  Guarded a = fresh;
  EXPECT_EQ(fft_real_forward(16, a.data(), a.data() + 15), -1);
  EXPECT_EQ(fft_real_forward(16, a.data() + 17, a.data()), -1);
  EXPECT_EQ(fft_real_backward(16, a.data() + 2, a.data()), -1);
  EXPECT_EQ(fft_real_backward(16, a.data(), a.data() + 17), -1);
  EXPECT_TRUE(untouched(a));
  // Adjacent arrays are disjoint and served.
  EXPECT_EQ(fft_real_forward(16, a.data(), a.data() + 16), 0);
  EXPECT_EQ(fft_real_backward(16, a.data() + 18, a.data()), 0);
}

// --- the checked C++ interface --------------------------------------------------

static_assert(fftmul::fft::is_supported_real_length(1));
static_assert(fftmul::fft::is_supported_real_length(fftmul::fft::max_real_values));
static_assert(!fftmul::fft::is_supported_real_length(0));
static_assert(!fftmul::fft::is_supported_real_length(12));
static_assert(!fftmul::fft::is_supported_real_length(2 * fftmul::fft::max_real_values));

// The same bits as the C functions, out of place and through the storage of
// one vector.
TEST(RealCpp, SameBitsAsTheCFunctions) {
  for (std::size_t n : {1u, 2u, 8u, 1024u}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(static_cast<int>(n), 51);
    const std::vector<double> want = forward(x);
    std::vector<cd> spectrum(n / 2 + 1);
    fftmul::fft::forward_real(x, spectrum);
    EXPECT_EQ(std::memcmp(spectrum.data(), want.data(), want.size() * sizeof(double)), 0);

    std::vector<double> back(n);
    fftmul::fft::backward_real(spectrum, back);
    EXPECT_EQ(back, backward(want));

    // In place: N/2 + 1 points whose first N doubles hold the values.
    std::vector<cd> storage(n / 2 + 1);
    double *values = reinterpret_cast<double *>(storage.data());
    std::memcpy(values, x.data(), n * sizeof(double));
    fftmul::fft::forward_real(std::span<const double>(values, n), storage);
    EXPECT_EQ(std::memcmp(storage.data(), want.data(), want.size() * sizeof(double)), 0);
  }
}

// Wrong lengths and sizes throw, naming the function, and leave the output
// as it was.
TEST(RealCpp, RefusedSpansThrowAndLeaveTheOutputAlone) {
  struct Case {
    std::size_t values, points;
  };
  // Lengths that are not powers of two, and output sizes other than N/2 + 1.
  const Case cases[] = {{0, 1}, {12, 7}, {1000, 501}, {16, 8}, {16, 10}, {8, 4}, {1, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.values);
    std::vector<double> values(c.values, 0.5);
    std::vector<cd> points(c.points, cd{1, 2});
    const std::vector<double> values_before = values;
    const std::vector<cd> points_before = points;
    try {
      fftmul::fft::forward_real(values, points);
      ADD_FAILURE() << "forward_real accepted " << c.values << " values, " << c.points << " points";
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find("fftmul::fft::forward_real"), std::string::npos);
    }
    EXPECT_EQ(points, points_before);
    try {
      fftmul::fft::backward_real(points, values);
      ADD_FAILURE() << "backward_real accepted " << c.values << " values, " << c.points
                    << " points";
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find("fftmul::fft::backward_real"), std::string::npos);
    }
    EXPECT_EQ(values, values_before);
  }
  // Above the longest transform, without the memory: a span's size is all
  // that is checked before the call.
  const double one = 0;
  const std::span<const double> huge(&one, 2 * fftmul::fft::max_real_values);
  std::vector<cd> out(2);
  EXPECT_THROW(fftmul::fft::forward_real(huge, out), std::length_error);

  // Overlapping storage that is not the same.
  std::vector<cd> storage(10);
  double *d = reinterpret_cast<double *>(storage.data());
  EXPECT_THROW(fftmul::fft::forward_real(std::span<const double>(d + 2, 16),
                                         std::span<cd>(storage.data(), 9)),
               std::invalid_argument);
}

TEST(Version, MacrosAndFunctionAgree) {
  char expected[32];
  std::snprintf(expected, sizeof expected, "%d.%d.%d", FFT_VERSION_MAJOR, FFT_VERSION_MINOR,
                FFT_VERSION_PATCH);
  EXPECT_STREQ(fft_version(), expected);
  EXPECT_STREQ(fft_version(), FFT_VERSION_STRING);
  EXPECT_STREQ(fftmul::fft::version(), FFT_VERSION_STRING);
  EXPECT_EQ(FFT_VERSION, FFT_VERSION_MAJOR * 10000 + FFT_VERSION_MINOR * 100 + FFT_VERSION_PATCH);
}

} // namespace
