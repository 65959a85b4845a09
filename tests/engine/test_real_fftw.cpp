// The real-input transforms against FFTW's r2c and c2r on the same data. The
// engine's forward transform has the positive exponent, FFTW's r2c the
// negative one, so the engine's spectrum is the conjugate of FFTW's; and the
// engine's backward transform of X is FFTW's c2r of conj X. Neither scales.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include <fftw3.h>

#include "fft/fft.h"
#include "tests/support/engine_support.h"

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Both libraries err by a few eps * sqrt(log2 N) * |x|_2 at a point; their
// difference stays within the sum of the two bounds.
long double tolerance(int n, long double input_norm) {
  const int levels = n < 2 ? 1 : test_support::log2_exact(n);
  return 12 * kEps * std::sqrt(static_cast<long double>(levels)) * input_norm;
}

TEST(RealAgainstFftw, ForwardIsTheConjugateOfR2c) {
  for (int b = 0; b <= 18; ++b) {
    const int n = 1 << b;
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(n, 800 + static_cast<unsigned>(b));
    std::vector<double> in = x;
    std::vector<fftw_complex> fftw_out(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), fftw_out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    std::vector<double> ours(static_cast<std::size_t>(n) + 2);
    ASSERT_EQ(fft_real_forward(n, x.data(), ours.data()), 0);
    long double worst = 0;
    for (int k = 0; k <= n / 2; ++k) {
      const auto uk = static_cast<std::size_t>(k);
      worst = std::max(worst, static_cast<long double>(std::abs(
                                  std::complex<double>(ours[2 * uk], ours[2 * uk + 1]) -
                                  std::complex<double>(fftw_out[uk][0], -fftw_out[uk][1]))));
    }
    EXPECT_LE(worst, tolerance(n, test_support::norm2(x)));
  }
}

TEST(RealAgainstFftw, BackwardIsC2rOfTheConjugate) {
  for (int b = 0; b <= 18; ++b) {
    const int n = 1 << b;
    SCOPED_TRACE(n);
    std::vector<double> spectrum =
        test_support::random_doubles(n + 2, 900 + static_cast<unsigned>(b));
    spectrum[1] = 0;
    spectrum[static_cast<std::size_t>(n) + 1] = 0;
    std::vector<fftw_complex> fftw_in(static_cast<std::size_t>(n / 2 + 1));
    long double full_norm = 0;
    for (int k = 0; k <= n / 2; ++k) {
      const auto uk = static_cast<std::size_t>(k);
      fftw_in[uk][0] = spectrum[2 * uk];
      fftw_in[uk][1] = -spectrum[2 * uk + 1];
      const long double weight = (k == 0 || 2 * k == n) ? 1 : 2; // with the mirror image
      full_norm += weight * (static_cast<long double>(spectrum[2 * uk]) * spectrum[2 * uk] +
                             static_cast<long double>(spectrum[2 * uk + 1]) * spectrum[2 * uk + 1]);
    }
    std::vector<double> fftw_out(static_cast<std::size_t>(n));
    // c2r overwrites its input; the plan is made on the array it runs on.
    fftw_plan plan = fftw_plan_dft_c2r_1d(n, fftw_in.data(), fftw_out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    std::vector<double> ours(static_cast<std::size_t>(n));
    ASSERT_EQ(fft_real_backward(n, spectrum.data(), ours.data()), 0);
    long double worst = 0;
    for (std::size_t j = 0; j < ours.size(); ++j) {
      worst = std::max(worst, static_cast<long double>(std::fabs(ours[j] - fftw_out[j])));
    }
    EXPECT_LE(worst, tolerance(n, std::sqrt(full_norm)));
  }
}

} // namespace
