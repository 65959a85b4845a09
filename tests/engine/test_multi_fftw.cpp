// The batched, 2-D, 3-D and real transforms against FFTW's equivalents on the
// same data, passing FFTW's sign as the direction (FFTW_FORWARD, -1, is
// FFT_BACKWARD here): no conjugation anywhere. Neither library scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <vector>

#include <fftw3.h>

#include "fft/fft.h"
#include "tests/support/engine_support.h"

namespace {

// Random data goes both to this library's transform and to an FFTW plan with the same numeric
// sign, and the largest difference at a point must stay within tolerance(), which grows with the
// number of points and the input's norm. The complex and 2-D real cases run in place, so each
// keeps its input in a separate vector for the norm and gives each library its own copy. The real
// cases also go back from the spectrum, which multiplies the data by the number of points and so
// widens the bound by that factor.
constexpr double kEps = std::numeric_limits<double>::epsilon();

// Both libraries err by a few eps * sqrt(log2 N) * |x|_2 at a point, N all the
// points; their difference stays within the sum of the two bounds.
long double tolerance(long long points, long double input_norm) {
  // Rounds log2 up: 1024 points give 10 levels, and 700 would too. One point gives 0, which the
  // return raises to 1 so that the bound does not vanish.
  int levels = 0;
  while ((1LL << levels) < points) {
    ++levels;
  }
  return 12 * kEps * std::sqrt(static_cast<long double>(levels < 1 ? 1 : levels)) * input_norm;
}

// Point k of ours is the pair of doubles at 2k and 2k + 1, so ours must hold at least 2 * points
// doubles.
long double worst_difference(const std::vector<double> &ours, const fftw_complex *theirs,
                             std::size_t points) {
  long double worst = 0;
  for (std::size_t k = 0; k < points; ++k) {
    worst = std::max(worst, static_cast<long double>(
                                std::abs(std::complex<double>(ours[2 * k], ours[2 * k + 1]) -
                                         std::complex<double>(theirs[k][0], theirs[k][1]))));
  }
  return worst;
}

struct Shape {
  // 1 selects the 2-D calls in the complex test; the real test does not read it.
  int planes;
  int rows;
  int cols; // points, or real values for the real transforms
};

TEST(MultiAgainstFftw, TwoAndThreeDimensional) {
  const Shape shapes[] = {{1, 1, 64}, {1, 32, 32}, {1, 256, 8}, {1, 4, 1024},
                          {8, 8, 8},  {2, 64, 16}, {16, 4, 2},  {64, 1, 4}};
  std::uint64_t seed = 300;
  for (const Shape &s : shapes) {
    const std::size_t points = static_cast<std::size_t>(s.planes) *
                               static_cast<std::size_t>(s.rows) * static_cast<std::size_t>(s.cols);
    const std::vector<double> x =
        test_support::random_doubles(static_cast<int>(2 * points), seed++);
    for (const int sign : {FFTW_FORWARD, FFTW_BACKWARD}) {
      SCOPED_TRACE(testing::Message()
                   << s.planes << " x " << s.rows << " x " << s.cols << ", sign " << sign);
      auto *buf = fftw_alloc_complex(points);
      fftw_plan plan =
          s.planes == 1 ? fftw_plan_dft_2d(s.rows, s.cols, buf, buf, sign, FFTW_ESTIMATE)
                        : fftw_plan_dft_3d(s.planes, s.rows, s.cols, buf, buf, sign, FFTW_ESTIMATE);
      // Filled after planning, because FFTW's planner may overwrite the arrays under flags other
      // than FFTW_ESTIMATE.
      for (std::size_t k = 0; k < points; ++k) {
        buf[k][0] = x[2 * k];
        buf[k][1] = x[2 * k + 1];
      }
      fftw_execute(plan);
      std::vector<double> ours = x;
      // One size serves every shape and is less than the largest array: 4 x 1024 points take 8192
      // doubles.
      std::vector<double> work(4096);
      // Only the last dimension is counted in doubles: 8 x 8 x 8 points are passed as 8, 8, 16.
      const int status = s.planes == 1 ? fft_complex_2d(s.rows, 2 * s.cols, sign, ours.data(),
                                                        work.data(), work.size(), 4)
                                       : fft_complex_3d(s.planes, s.rows, 2 * s.cols, sign,
                                                        ours.data(), work.data(), work.size(), 4);
      ASSERT_EQ(status, 0);
      EXPECT_LE(worst_difference(ours, buf, points),
                tolerance(static_cast<long long>(points), test_support::norm2(x)));
      fftw_destroy_plan(plan);
      fftw_free(buf);
    }
  }
}

TEST(MultiAgainstFftw, ManyTransformsAsTheAdvancedInterfaceLaysThemOut) {
  struct Layout {
    int points;
    int count;
    int stride;   // in points, as FFTW counts
    int distance; // in points
  };
  // Packed end to end; 6 unused points between transforms; 12 transforms interleaved point by
  // point; and strided with gaps, each spanning 127 * 5 + 1 = 636 points of the 700 to the next.
  const Layout layouts[] = {{64, 10, 1, 64}, {64, 10, 1, 70}, {32, 12, 12, 1}, {128, 3, 5, 700}};
  std::uint64_t seed = 400;
  for (const Layout &l : layouts) {
    // One past the last point of the last transform: for 64 points, 10 transforms, stride 1 and
    // distance 70, 9 * 70 + 63 + 1 = 694.
    const std::size_t extent =
        static_cast<std::size_t>((l.count - 1) * l.distance + (l.points - 1) * l.stride + 1);
    const std::vector<double> x =
        test_support::random_doubles(static_cast<int>(2 * extent), seed++);
    SCOPED_TRACE(testing::Message() << l.points << " points, " << l.count << " transforms, "
                                    << l.stride << " / " << l.distance);
    auto *buf = fftw_alloc_complex(extent);
    fftw_plan plan =
        fftw_plan_many_dft(1, &l.points, l.count, buf, nullptr, l.stride, l.distance, buf, nullptr,
                           l.stride, l.distance, FFTW_FORWARD, FFTW_ESTIMATE);
    // The points between transforms get data too and are compared below, so a stray write there
    // would show.
    for (std::size_t k = 0; k < extent; ++k) {
      buf[k][0] = x[2 * k];
      buf[k][1] = x[2 * k + 1];
    }
    fftw_execute(plan);
    std::vector<double> ours = x;
    std::vector<double> work(static_cast<std::size_t>(2 * l.points));
    // Length, stride and distance are doubled because this call counts doubles: the interleaved
    // layout passes 64, 12, 24, 2.
    ASSERT_EQ(fft_complex_many(2 * l.points, l.count, 2 * l.stride, 2 * l.distance, FFT_BACKWARD,
                               ours.data(), work.data(), work.size(), 3),
              0);
    // The norm of the whole input bounds that of each transform's.
    EXPECT_LE(worst_difference(ours, buf, extent), tolerance(l.points, test_support::norm2(x)));
    fftw_destroy_plan(plan);
    fftw_free(buf);
  }
}

TEST(MultiAgainstFftw, RealTransformsWithFftwsSigns) {
  std::uint64_t seed = 500;
  for (const int n : {1, 2, 8, 256, 1 << 17}) {
    SCOPED_TRACE(n);
    const auto un = static_cast<std::size_t>(n);
    const std::vector<double> x = test_support::random_doubles(n, seed++);
    std::vector<double> in = x;
    auto *spectrum = fftw_alloc_complex(un / 2 + 1);
    // Planned over an array that already holds the data, as is the c2r plan below; this relies on
    // FFTW_ESTIMATE leaving the arrays alone during planning.
    fftw_plan r2c = fftw_plan_dft_r2c_1d(n, in.data(), spectrum, FFTW_ESTIMATE);
    fftw_execute(r2c);
    fftw_destroy_plan(r2c);
    // Room for n / 2 + 1 complex points: 10 doubles for n = 8. For n = 1 the single point uses 2
    // of the 3.
    std::vector<double> ours(un + 2);
    ASSERT_EQ(fft_real_to_complex(n, FFTW_FORWARD, x.data(), ours.data(), 4), 0);
    EXPECT_LE(worst_difference(ours, spectrum, un / 2 + 1), tolerance(n, test_support::norm2(x)));

    // c2r of that spectrum (which it overwrites) against ours of our own.
    std::vector<double> theirs(un);
    fftw_plan c2r = fftw_plan_dft_c2r_1d(n, spectrum, theirs.data(), FFTW_ESTIMATE);
    fftw_execute(c2r);
    fftw_destroy_plan(c2r);
    fftw_free(spectrum);
    std::vector<double> back(un);
    ASSERT_EQ(fft_complex_to_real(n, FFTW_BACKWARD, ours.data(), back.data(), 4), 0);
    long double worst = 0;
    for (std::size_t j = 0; j < un; ++j) {
      worst = std::max(worst, static_cast<long double>(std::fabs(back[j] - theirs[j])));
    }
    // The unscaled round trip returns n times x, so the bound takes n times the input's norm.
    EXPECT_LE(worst, tolerance(n, n * test_support::norm2(x)));
  }
}

TEST(MultiAgainstFftw, Real2dInPlaceWithPaddedRows) {
  const Shape shapes[] = {{1, 1, 32}, {1, 16, 16}, {1, 64, 2}, {1, 8, 512}, {1, 128, 1}};
  std::uint64_t seed = 600;
  for (const Shape &s : shapes) {
    const std::size_t n = static_cast<std::size_t>(s.cols);
    // Doubles per row, enough for the n / 2 + 1 complex points that replace its n values: 18 for
    // 16 columns, 4 for 2, and 2 for 1.
    const std::size_t row = 2 * (n / 2 + 1);
    const std::size_t rows = static_cast<std::size_t>(s.rows);
    std::vector<double> x(rows * row, 0.0);
    std::vector<double> values;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::vector<double> v = test_support::random_doubles(s.cols, seed++);
      std::copy(v.begin(), v.end(), x.begin() + static_cast<std::ptrdiff_t>(r * row));
      values.insert(values.end(), v.begin(), v.end());
    }
    SCOPED_TRACE(testing::Message() << s.rows << " x " << s.cols);
    auto *buf = fftw_alloc_real(rows * row);
    // The same memory seen as complex points. Row r starts at double r * row in both views, so the
    // spectrum has no gaps and can be compared as one run.
    auto *spectrum = reinterpret_cast<fftw_complex *>(buf);
    fftw_plan r2c = fftw_plan_dft_r2c_2d(s.rows, s.cols, buf, spectrum, FFTW_ESTIMATE);
    // Made before buf is filled, and run only after the spectra are compared, since it overwrites
    // them.
    fftw_plan c2r = fftw_plan_dft_c2r_2d(s.rows, s.cols, spectrum, buf, FFTW_ESTIMATE);
    std::copy(x.begin(), x.end(), buf);
    fftw_execute(r2c);
    std::vector<double> ours = x;
    std::vector<double> work(2 * rows);
    ASSERT_EQ(fft_real_to_complex_2d(s.rows, s.cols, FFTW_FORWARD, ours.data(), work.data(),
                                     work.size(), 2),
              0);
    const long long points = static_cast<long long>(rows * n);
    EXPECT_LE(worst_difference(ours, spectrum, rows * (n / 2 + 1)),
              tolerance(points, test_support::norm2(values)));

    fftw_execute(c2r);
    ASSERT_EQ(fft_complex_to_real_2d(s.rows, s.cols, FFTW_BACKWARD, ours.data(), work.data(),
                                     work.size(), 2),
              0);
    long double worst = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      // Only the first n doubles of a row are values; the padding after them is not compared.
      for (std::size_t j = 0; j < n; ++j) {
        worst = std::max(worst,
                         static_cast<long double>(std::fabs(ours[r * row + j] - buf[r * row + j])));
      }
    }
    EXPECT_LE(worst,
              tolerance(points, static_cast<long double>(points) * test_support::norm2(values)));
    fftw_destroy_plan(r2c);
    fftw_destroy_plan(c2r);
    fftw_free(buf);
  }
}

} // namespace
