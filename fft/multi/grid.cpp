// Transforms of row-major 2-D and 3-D arrays, one axis after the other: the
// rows (contiguous) first, then each further axis as a pass of strided
// columns. The real 2-D transform runs the real transform on the rows and the
// complex one on the N/2 + 1 columns of their spectra, and the reverse.
#include <cstddef>
#include <cstdint>

#include "fft/fft.h"
#include "fft/multi/columns.h"
#include "fft/threads/share_out.h"

namespace fft_internal {

namespace {

// Rows and planes: a power of two from 1 to 2^29, so that a column of them is
// a transform of at most 2^30 doubles.
bool count_served(int m) {
  return m >= 1 && m <= (1 << 29) && (m & (m - 1)) == 0;
}

// The product of the sizes, or 0 when it does not fit the address space in
// doubles.
std::size_t total_doubles(std::size_t x, std::size_t y, std::size_t z = 1) {
  std::size_t xy = 0;
  std::size_t xyz = 0;
  if (__builtin_mul_overflow(x, y, &xy) || __builtin_mul_overflow(xy, z, &xyz) ||
      xyz > PTRDIFF_MAX / sizeof(double)) {
    return 0;
  }
  return xyz;
}

// The rows of a real 2-D array, each a real transform in place.
void real_rows(int rows, int n, int direction, double *a, std::size_t row_doubles, int threads,
               bool to_complex) {
  const auto run = [&](double *row, int t) {
    if (to_complex) {
      fft_real_to_complex(n, direction, row, row, t);
    } else {
      fft_complex_to_real(n, direction, row, row, t);
    }
  };
  const std::size_t r = static_cast<std::size_t>(rows);
  if (threads > 1 && rows < threads && n >= (1 << 16)) {
    for (std::size_t i = 0; i < r; ++i) {
      run(a + i * row_doubles, threads);
    }
    return;
  }
  const std::size_t t = threads_for(r * row_doubles, threads);
  const std::size_t tasks = r < 8 * t ? r : 8 * t;
  share_out(t, tasks, [&](std::size_t k) {
    const std::size_t end = (k + 1) * r / tasks;
    for (std::size_t i = k * r / tasks; i < end; ++i) {
      run(a + i * row_doubles, 1);
    }
  });
}

} // namespace

} // namespace fft_internal

extern "C" int fft_complex_2d(int rows, int n, int direction, double *a, double *work,
                              size_t work_doubles, int threads) {
  using namespace fft_internal;
  if (!count_served(rows) || !axis_served(n) || a == nullptr) {
    return -1;
  }
  const std::size_t r = static_cast<std::size_t>(rows);
  const std::size_t total = total_doubles(r, static_cast<std::size_t>(n));
  if (total == 0 || (rows > 1 && !work_usable(2 * rows, work, work_doubles, threads, a, total))) {
    return -1;
  }
  const auto row = static_cast<std::ptrdiff_t>(n);
  const std::size_t cols = static_cast<std::size_t>(n / 2);
  run_columns({n, r, r, 2, row, 0, a}, direction, nullptr, 0, threads);
  if (rows > 1) {
    run_columns({2 * rows, cols, cols, row, 2, 0, a}, direction, work,
                work_in_use(2 * rows, work_doubles, threads), threads);
  }
  return 0;
}

extern "C" int fft_complex_3d(int planes, int rows, int n, int direction, double *a, double *work,
                              size_t work_doubles, int threads) {
  using namespace fft_internal;
  if (!count_served(planes) || !count_served(rows) || !axis_served(n) || a == nullptr) {
    return -1;
  }
  const std::size_t p = static_cast<std::size_t>(planes);
  const std::size_t r = static_cast<std::size_t>(rows);
  const std::size_t total = total_doubles(p, r, static_cast<std::size_t>(n));
  const int longest = rows > planes ? rows : planes;
  if (total == 0 ||
      (longest > 1 && !work_usable(2 * longest, work, work_doubles, threads, a, total))) {
    return -1;
  }
  const auto row = static_cast<std::ptrdiff_t>(n);
  const auto plane = static_cast<std::ptrdiff_t>(r) * row;
  const std::size_t cols = static_cast<std::size_t>(n / 2);
  run_columns({n, p * r, p * r, 2, row, 0, a}, direction, nullptr, 0, threads);
  if (rows > 1) {
    run_columns({2 * rows, p * cols, cols, row, 2, plane, a}, direction, work,
                work_in_use(2 * rows, work_doubles, threads), threads);
  }
  if (planes > 1) {
    run_columns({2 * planes, r * cols, r * cols, plane, 2, 0, a}, direction, work,
                work_in_use(2 * planes, work_doubles, threads), threads);
  }
  return 0;
}

namespace {

// The checks of both real 2-D transforms; the doubles of a padded row, or 0
// when the call is refused.
std::size_t real_2d_row(int rows, int n, const double *a, const double *work,
                        std::size_t work_doubles, int threads) {
  using namespace fft_internal;
  if (!count_served(rows) || n < 1 || (n & (n - 1)) != 0 || a == nullptr) {
    return 0;
  }
  const std::size_t row = 2 * (static_cast<std::size_t>(n) / 2 + 1);
  const std::size_t total = total_doubles(static_cast<std::size_t>(rows), row);
  if (total == 0 || (rows > 1 && !work_usable(2 * rows, work, work_doubles, threads, a, total))) {
    return 0;
  }
  return row;
}

} // namespace

extern "C" int fft_real_to_complex_2d(int rows, int n, int direction, double *a, double *work,
                                      size_t work_doubles, int threads) {
  using namespace fft_internal;
  const std::size_t row = real_2d_row(rows, n, a, work, work_doubles, threads);
  if (row == 0) {
    return -1;
  }
  real_rows(rows, n, direction, a, row, threads, true);
  if (rows > 1) {
    const std::size_t cols = row / 2;
    run_columns({2 * rows, cols, cols, static_cast<std::ptrdiff_t>(row), 2, 0, a}, direction, work,
                work_in_use(2 * rows, work_doubles, threads), threads);
  }
  return 0;
}

extern "C" int fft_complex_to_real_2d(int rows, int n, int direction, double *a, double *work,
                                      size_t work_doubles, int threads) {
  using namespace fft_internal;
  const std::size_t row = real_2d_row(rows, n, a, work, work_doubles, threads);
  if (row == 0) {
    return -1;
  }
  if (rows > 1) {
    const std::size_t cols = row / 2;
    run_columns({2 * rows, cols, cols, static_cast<std::ptrdiff_t>(row), 2, 0, a}, direction, work,
                work_in_use(2 * rows, work_doubles, threads), threads);
  }
  real_rows(rows, n, direction, a, row, threads, false);
  return 0;
}
