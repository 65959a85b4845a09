// The batched, strided, 2-D and 3-D transforms and the real transforms of
// either sign: each has the bits of the one-dimensional transforms it is made
// of, run one by one in the stated order, on any number of threads and with
// any amount of work; each agrees with a long-double oracle; and the calls
// they refuse leave every array untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "fft/fft.h"
#include "fft/fft.hpp"
#include "tests/support/engine_support.h"

namespace {

using test_support::cld;

bool same_bits(const std::vector<double> &x, const std::vector<double> &y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

std::size_t idx(long long i) {
  return static_cast<std::size_t>(i);
}

// Transforms, one by one through fft_complex, the `count` transforms of
// `points` points at a + t * distance + k * stride (in doubles).
void one_by_one(std::vector<double> &a, long long points, long long count, long long stride,
                long long distance, int direction) {
  std::vector<double> column(idx(2 * points));
  for (long long t = 0; t < count; ++t) {
    for (long long k = 0; k < points; ++k) {
      column[idx(2 * k)] = a[idx(t * distance + k * stride)];
      column[idx(2 * k + 1)] = a[idx(t * distance + k * stride + 1)];
    }
    fft_complex(static_cast<int>(2 * points), direction, column.data());
    for (long long k = 0; k < points; ++k) {
      a[idx(t * distance + k * stride)] = column[idx(2 * k)];
      a[idx(t * distance + k * stride + 1)] = column[idx(2 * k + 1)];
    }
  }
}

// The 3-D transform as its 1-D transforms in order: rows, the columns of each
// plane, the columns across the planes (2-D is one plane).
std::vector<double> grid_one_by_one(std::vector<double> a, long long planes, long long rows,
                                    long long cols, int direction) {
  const long long row = 2 * cols;
  const long long plane = rows * row;
  one_by_one(a, cols, planes * rows, 2, row, direction);
  for (long long p = 0; p < planes && rows > 1; ++p) {
    std::vector<double> slice(a.begin() + p * plane, a.begin() + (p + 1) * plane);
    one_by_one(slice, rows, cols, row, 2, direction);
    std::copy(slice.begin(), slice.end(), a.begin() + p * plane);
  }
  if (planes > 1) {
    one_by_one(a, planes, rows * cols, plane, 2, direction);
  }
  return a;
}

struct Shape {
  int planes;
  int rows;
  int cols; // points
};

// Shapes for the bit tests: square, wide, tall, one row, one column, a long
// axis beside short ones, columns long enough for threads inside one, and
// arrays large enough for every pass to be shared out over threads.
const Shape kShapes[] = {{1, 1, 1},       {1, 4, 4},     {1, 8, 64},      {1, 64, 8},
                         {1, 1, 256},     {1, 256, 1},   {1, 2, 1 << 16}, {1, 1 << 16, 2},
                         {2, 4, 8},       {8, 2, 4},     {4, 32, 16},     {16, 1, 32},
                         {1 << 15, 1, 2}, {1, 512, 512}, {16, 64, 64}};

TEST(Grid, HasTheBitsOfItsRowsAndColumnsOneByOne) {
  std::uint64_t seed = 1;
  for (const Shape &s : kShapes) {
    const long long total = 2LL * s.planes * s.rows * s.cols;
    const std::vector<double> input = test_support::random_doubles(static_cast<int>(total), seed++);
    const int longest = s.rows > s.planes ? s.rows : s.planes;
    for (const int direction : {FFT_FORWARD, FFT_BACKWARD}) {
      const std::vector<double> expected =
          grid_one_by_one(input, s.planes, s.rows, s.cols, direction);
      // The least work, one column's, and more than is used; one thread and
      // more than there are transforms in some passes.
      for (const std::size_t work_size : {std::size_t(2) * idx(longest), std::size_t(1) << 20}) {
        for (const int threads : {1, 3, 8}) {
          SCOPED_TRACE(testing::Message()
                       << s.planes << " x " << s.rows << " x " << s.cols << ", direction "
                       << direction << ", work " << work_size << ", " << threads << " threads");
          std::vector<double> work(work_size);
          std::vector<double> got = input;
          const int status = s.planes == 1
                                 ? fft_complex_2d(s.rows, 2 * s.cols, direction, got.data(),
                                                  work.data(), work.size(), threads)
                                 : fft_complex_3d(s.planes, s.rows, 2 * s.cols, direction,
                                                  got.data(), work.data(), work.size(), threads);
          ASSERT_EQ(status, 0);
          EXPECT_TRUE(same_bits(got, expected));
        }
      }
    }
  }
}

// A direct long-double DFT along one axis of a row-major array of long-double
// points: `count` transforms of `points` points, `stride` and `distance`
// apart (in points), with exact angle reduction.
void dft_axis(std::vector<cld> &a, long long points, long long count, long long stride,
              long long distance, int sign) {
  std::vector<cld> out(idx(points));
  const long double two_pi = 2 * std::acos(-1.0L);
  for (long long t = 0; t < count; ++t) {
    for (long long k = 0; k < points; ++k) {
      cld sum = 0;
      for (long long j = 0; j < points; ++j) {
        const long double angle =
            sign * two_pi * static_cast<long double>((j * k) % points) / points;
        sum += a[idx(t * distance + j * stride)] * cld(std::cos(angle), std::sin(angle));
      }
      out[idx(k)] = sum;
    }
    for (long long k = 0; k < points; ++k) {
      a[idx(t * distance + k * stride)] = out[idx(k)];
    }
  }
}

// Largest distance between the interleaved doubles and the oracle's points.
long double worst_error(const std::vector<double> &a, const std::vector<cld> &ref) {
  long double worst = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    worst = std::max(worst, std::abs(cld(a[2 * k], a[2 * k + 1]) - ref[k]));
  }
  return worst;
}

TEST(Grid, AgreesWithALongDoubleOracle) {
  const Shape shapes[] = {{1, 16, 32}, {1, 64, 4}, {4, 8, 16}, {2, 16, 2}};
  std::uint64_t seed = 40;
  for (const Shape &s : shapes) {
    const long long points = 1LL * s.planes * s.rows * s.cols;
    const std::vector<double> input =
        test_support::random_doubles(static_cast<int>(2 * points), seed++);
    for (const int direction : {FFT_FORWARD, FFT_BACKWARD}) {
      SCOPED_TRACE(testing::Message() << s.planes << " x " << s.rows << " x " << s.cols
                                      << ", direction " << direction);
      std::vector<cld> ref(idx(points));
      for (long long k = 0; k < points; ++k) {
        ref[idx(k)] = cld(input[idx(2 * k)], input[idx(2 * k + 1)]);
      }
      const long long plane = 1LL * s.rows * s.cols;
      dft_axis(ref, s.cols, s.planes * s.rows, 1, s.cols, direction);
      for (long long p = 0; p < s.planes; ++p) {
        std::vector<cld> slice(ref.begin() + p * plane, ref.begin() + (p + 1) * plane);
        dft_axis(slice, s.rows, s.cols, s.cols, 1, direction);
        std::copy(slice.begin(), slice.end(), ref.begin() + p * plane);
      }
      dft_axis(ref, s.planes, plane, plane, 1, direction);

      std::vector<double> got = input;
      std::vector<double> work(1 << 12);
      ASSERT_EQ(fft_complex_3d(s.planes, s.rows, 2 * s.cols, direction, got.data(), work.data(),
                               work.size(), 4),
                0);
      // The same bound as the 1-D transform of as many points.
      EXPECT_LE(worst_error(got, ref), 3 * test_support::error_unit(static_cast<int>(2 * points),
                                                                    test_support::norm2(input)));
    }
  }
}

// Layouts of FFTW's advanced interface, in doubles: contiguous transforms one
// after another (with a gap), interleaved ones, and strided ones apart.
struct Layout {
  int points;
  int count;
  long long stride;
  long long distance;
};

const Layout kLayouts[] = {
    {8, 5, 2, 16}, {8, 5, 2, 20},  {16, 6, 12, 2},           {16, 3, 8, 2},      {4, 7, 6, 30},
    {1, 9, 2, 2},  {32, 1, 10, 0}, {1 << 15, 2, 2, 1 << 16}, {1 << 15, 2, 4, 2}, {64, 40, 80, 2},
};

TEST(Many, HasTheBitsOfEachTransformAlone) {
  std::uint64_t seed = 60;
  for (const Layout &l : kLayouts) {
    const long long extent = (l.count - 1) * l.distance + (l.points - 1) * l.stride + 2;
    const std::vector<double> input =
        test_support::random_doubles(static_cast<int>(extent), seed++);
    for (const int direction : {FFT_FORWARD, FFT_BACKWARD}) {
      std::vector<double> expected = input;
      one_by_one(expected, l.points, l.count, l.stride, l.distance, direction);
      for (const int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message()
                     << l.points << " points, " << l.count << " transforms, " << l.stride << " / "
                     << l.distance << ", direction " << direction << ", " << threads << " threads");
        std::vector<double> work(idx(2 * l.points));
        std::vector<double> got = input;
        ASSERT_EQ(fft_complex_many(2 * l.points, l.count, l.stride, l.distance, direction,
                                   got.data(), work.data(), work.size(), threads),
                  0);
        // Gaps between the transforms are untouched, since `expected` keeps them.
        EXPECT_TRUE(same_bits(got, expected));
      }
    }
  }
}

// Every refused call returns -1 and touches neither the data nor the work.
TEST(Refusals, LeaveEveryArrayUntouched) {
  const std::vector<double> input = test_support::random_doubles(256, 99);
  test_support::Guarded data(input);
  std::vector<double> work_values = test_support::random_doubles(64, 98);
  test_support::Guarded work(work_values);
  double *a = data.data();
  double *w = work.data();
  const std::size_t ws = 64;
  struct Call {
    const char *what;
    int status;
  };
  const Call calls[] = {
      {"2-D, 3 rows", fft_complex_2d(3, 8, 1, a, w, ws, 1)},
      {"2-D, 0 rows", fft_complex_2d(0, 8, 1, a, w, ws, 1)},
      {"2-D, -4 rows", fft_complex_2d(-4, 8, 1, a, w, ws, 1)},
      {"2-D, 2^30 rows", fft_complex_2d(1 << 30, 8, 1, a, w, ws, 1)},
      {"2-D, n = 1", fft_complex_2d(4, 1, 1, a, w, ws, 1)},
      {"2-D, n = 12", fft_complex_2d(4, 12, 1, a, w, ws, 1)},
      {"2-D, n = 0", fft_complex_2d(4, 0, 1, a, w, ws, 1)},
      {"2-D, null data", fft_complex_2d(4, 8, 1, nullptr, w, ws, 1)},
      {"2-D, null work", fft_complex_2d(4, 8, 1, a, nullptr, ws, 1)},
      {"2-D, work short of a column", fft_complex_2d(32, 8, 1, a, w, 63, 1)},
      {"2-D, work inside the data", fft_complex_2d(4, 8, 1, a, a + 16, 8, 1)},
      {"3-D, data beyond the address space",
       fft_complex_3d(1 << 29, 1 << 29, 1 << 30, 1, a, w, ws, 1)},
      {"3-D, 6 planes", fft_complex_3d(6, 4, 8, 1, a, w, ws, 1)},
      {"3-D, work short of the planes", fft_complex_3d(64, 2, 2, 1, a, w, 64, 1)},
      {"many, stride 1", fft_complex_many(8, 2, 1, 16, 1, a, w, ws, 1)},
      {"many, distance -16", fft_complex_many(8, 2, 2, -16, 1, a, w, ws, 1)},
      {"many, count -1", fft_complex_many(8, -1, 2, 16, 1, a, w, ws, 1)},
      {"many, overlapping transforms", fft_complex_many(8, 2, 2, 6, 1, a, w, ws, 1)},
      {"many, distance 0", fft_complex_many(8, 2, 2, 0, 1, a, w, ws, 1)},
      {"many, strided without work", fft_complex_many(8, 2, 4, 2, 1, a, nullptr, 0, 1)},
      {"many, reach beyond the address space",
       fft_complex_many(8, 1 << 30, 2, std::numeric_limits<std::ptrdiff_t>::max() / 4, 1, a, w, ws,
                        1)},
      {"real 2-D, 3 values", fft_real_to_complex_2d(4, 3, 1, a, w, ws, 1)},
      {"real 2-D, null work", fft_complex_to_real_2d(4, 8, 1, a, nullptr, 0, 1)},
      {"real, 6 values", fft_real_to_complex(6, 1, a, a, 4)},
      {"real, overlapping arrays", fft_real_to_complex(1 << 7, -1, a, a + 2, 4)},
      {"real backward, 0 values", fft_complex_to_real(0, 1, a, a, 4)},
      {"threaded checked, n = 6", fft_complex_threads_checked(6, 1, a, 4)},
      {"threaded checked, null", fft_complex_threads_checked(8, 1, nullptr, 4)},
  };
  for (const Call &c : calls) {
    EXPECT_EQ(c.status, -1) << c.what;
  }
  EXPECT_TRUE(data.guards_intact());
  EXPECT_TRUE(work.guards_intact());
  EXPECT_EQ(data.values(), input);
  EXPECT_EQ(work.values(), work_values);
}

// What needs no column pass needs no work, and what has nothing to do does
// nothing.
TEST(Refusals, CallsWithoutColumnsNeedNoWork) {
  const std::vector<double> input = test_support::random_doubles(64, 5);
  std::vector<double> expected = input;
  fft_complex(64, 1, expected.data());
  std::vector<double> got = input;
  EXPECT_EQ(fft_complex_2d(1, 64, 1, got.data(), nullptr, 0, 4), 0);
  EXPECT_TRUE(same_bits(got, expected));
  got = input;
  EXPECT_EQ(fft_complex_many(64, 1, 2, 0, 1, got.data(), nullptr, 0, 4), 0);
  EXPECT_TRUE(same_bits(got, expected));
  EXPECT_EQ(fft_complex_many(8, 0, 2, 0, 1, nullptr, nullptr, 0, 1), 0);
  got = input;
  EXPECT_EQ(fft_complex_threads_checked(2, 1, got.data(), 4), 0); // one point
  EXPECT_EQ(fft_complex_threads_checked(64, 1, got.data(), 4), 0);
  EXPECT_TRUE(same_bits(got, expected));
}

// The real transforms of either sign are the engine's own real transforms
// exactly: the same bits, the conjugate, or the values in reverse order; and
// threads change nothing.
TEST(RealSigns, AreTheRealTransformsConjugatedOrReversed) {
  std::uint64_t seed = 70;
  for (const int n : {1, 2, 4, 16, 1024, 1 << 16, 1 << 18}) {
    SCOPED_TRACE(n);
    const auto values = idx(n);
    const std::vector<double> x = test_support::random_doubles(n, seed++);
    std::vector<double> plus(values + 2);
    ASSERT_EQ(fft_real_forward(n, x.data(), plus.data()), 0);
    std::vector<double> minus = plus;
    for (std::size_t k = 1; 2 * k < values; ++k) {
      minus[2 * k + 1] = -minus[2 * k + 1];
    }
    std::vector<double> back_minus(values);
    ASSERT_EQ(fft_real_backward(n, plus.data(), back_minus.data()), 0);
    std::vector<double> back_plus = back_minus;
    for (std::size_t j = 1; 2 * j < values; ++j) {
      std::swap(back_plus[j], back_plus[values - j]);
    }
    for (const int threads : {1, 4, 15}) {
      SCOPED_TRACE(threads);
      std::vector<double> got(values + 2);
      ASSERT_EQ(fft_real_to_complex(n, FFT_FORWARD, x.data(), got.data(), threads), 0);
      EXPECT_TRUE(same_bits(got, plus));
      ASSERT_EQ(fft_real_to_complex(n, FFT_BACKWARD, x.data(), got.data(), threads), 0);
      EXPECT_TRUE(same_bits(got, minus));
      // In place, over the padded array.
      std::vector<double> in_place = x;
      in_place.resize(values + 2);
      ASSERT_EQ(fft_real_to_complex(n, FFT_BACKWARD, in_place.data(), in_place.data(), threads), 0);
      EXPECT_TRUE(same_bits(in_place, minus));
      std::vector<double> out(values);
      ASSERT_EQ(fft_complex_to_real(n, FFT_BACKWARD, plus.data(), out.data(), threads), 0);
      EXPECT_TRUE(same_bits(out, back_minus));
      ASSERT_EQ(fft_complex_to_real(n, FFT_FORWARD, plus.data(), out.data(), threads), 0);
      EXPECT_TRUE(same_bits(out, back_plus));
    }
  }
}

// The real 2-D transform: each padded row by the real transform, then the
// N/2 + 1 columns; and back, columns first.
TEST(Real2d, HasTheBitsOfItsRowsAndColumnsAndComesBack) {
  const Shape shapes[] = {{1, 1, 16}, {1, 8, 1},  {1, 8, 2},
                          {1, 4, 64}, {1, 64, 8}, {1, 2, 1 << 17}};
  std::uint64_t seed = 80;
  for (const Shape &s : shapes) {
    const long long n = s.cols; // real values a row
    const long long row = 2 * (n / 2 + 1);
    std::vector<double> input(idx(s.rows * row));
    for (long long r = 0; r < s.rows; ++r) {
      const std::vector<double> v = test_support::random_doubles(static_cast<int>(n), seed++);
      std::copy(v.begin(), v.end(), input.begin() + r * row);
    }
    for (const int direction : {FFT_FORWARD, FFT_BACKWARD}) {
      std::vector<double> expected = input;
      for (long long r = 0; r < s.rows; ++r) {
        double *p = expected.data() + r * row;
        ASSERT_EQ(fft_real_to_complex(static_cast<int>(n), direction, p, p, 1), 0);
      }
      one_by_one(expected, s.rows, n / 2 + 1, row, 2, direction);
      std::vector<double> back_expected = expected;
      one_by_one(back_expected, s.rows, n / 2 + 1, row, 2, direction);
      for (long long r = 0; r < s.rows; ++r) {
        double *p = back_expected.data() + r * row;
        ASSERT_EQ(fft_complex_to_real(static_cast<int>(n), direction, p, p, 1), 0);
      }
      for (const int threads : {1, 6}) {
        SCOPED_TRACE(testing::Message() << s.rows << " x " << n << ", direction " << direction
                                        << ", " << threads << " threads");
        std::vector<double> work(idx(2 * s.rows));
        std::vector<double> got = input;
        ASSERT_EQ(fft_real_to_complex_2d(s.rows, static_cast<int>(n), direction, got.data(),
                                         work.data(), work.size(), threads),
                  0);
        EXPECT_TRUE(same_bits(got, expected));
        ASSERT_EQ(fft_complex_to_real_2d(s.rows, static_cast<int>(n), -direction, got.data(),
                                         work.data(), work.size(), threads),
                  0);
        // The opposite sign brings back rows * N times the values.
        long double worst = 0;
        const long double scale = static_cast<long double>(s.rows) * static_cast<long double>(n);
        for (long long r = 0; r < s.rows; ++r) {
          for (long long j = 0; j < n; ++j) {
            worst = std::max(worst, std::abs(got[idx(r * row + j)] / scale -
                                             static_cast<long double>(input[idx(r * row + j)])));
          }
        }
        EXPECT_LE(worst, 64 * std::numeric_limits<double>::epsilon());
        got = expected;
        ASSERT_EQ(fft_complex_to_real_2d(s.rows, static_cast<int>(n), direction, got.data(),
                                         work.data(), work.size(), threads),
                  0);
        EXPECT_TRUE(same_bits(got, back_expected));
      }
    }
  }
}

// The C++ interface counts points and values, calls the C functions with
// doubles, and throws for what they would refuse.
TEST(CppInterface, CountsPointsAndThrows) {
  namespace f = fftmul::fft;
  const std::vector<double> input = test_support::random_doubles(2 * 8 * 16, 90);
  std::vector<double> expected = input;
  std::vector<double> work(16);
  ASSERT_EQ(fft_complex_2d(8, 32, FFT_BACKWARD, expected.data(), work.data(), work.size(), 1), 0);
  std::vector<std::complex<double>> a(8 * 16);
  std::memcpy(static_cast<void *>(a.data()), input.data(), input.size() * sizeof(double));
  f::transform_2d(a, 8, 16, FFT_BACKWARD, 3);
  EXPECT_EQ(std::memcmp(a.data(), expected.data(), input.size() * sizeof(double)), 0);

  // The same transforms as a batch of columns: stride 16 points, distance 1.
  std::memcpy(static_cast<void *>(a.data()), input.data(), input.size() * sizeof(double));
  std::vector<double> columns = input;
  one_by_one(columns, 8, 16, 32, 2, FFT_FORWARD);
  f::transform_many(a, 8, 16, 16, 1, FFT_FORWARD, 2);
  EXPECT_EQ(std::memcmp(a.data(), columns.data(), input.size() * sizeof(double)), 0);

  std::vector<double> x = test_support::random_doubles(64, 91);
  std::vector<std::complex<double>> spectrum(33);
  f::real_to_complex(x, spectrum, FFT_BACKWARD);
  std::vector<double> plus(66);
  ASSERT_EQ(fft_real_forward(64, x.data(), plus.data()), 0);
  EXPECT_EQ(spectrum[5], std::complex<double>(plus[10], -plus[11]));

  std::vector<double> grid(4 * 2 * 5);
  EXPECT_THROW(f::transform_2d(a, 8, 12, 1), std::invalid_argument);
  EXPECT_THROW(f::transform_2d(a, 4, 16, 1), std::invalid_argument); // span too long
  EXPECT_THROW(f::transform_2d(a, std::size_t{1} << 30, 1, 1), std::length_error);
  EXPECT_THROW(f::transform_3d(a, 3, 2, 16, 1), std::invalid_argument);
  EXPECT_THROW(f::transform_many(a, 8, 17, 1, 8, 1), std::invalid_argument); // beyond the span
  EXPECT_THROW(f::transform_many(a, 8, 2, 1, 4, 1), std::invalid_argument);  // overlapping
  EXPECT_THROW(f::real_to_complex_2d(std::span(grid).first(32), 4, 8, 1),    // unpadded rows
               std::invalid_argument);
  EXPECT_THROW(f::real_to_complex(x, std::span(spectrum).first(32), 1), std::invalid_argument);
  EXPECT_NO_THROW(f::real_to_complex_2d(std::span(grid).first(4 * 2 * 3), 4, 4, 1));
}

} // namespace
