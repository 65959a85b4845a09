// Many one-dimensional transforms of one length in one call: the passes of
// the batched and the multi-dimensional transforms. Every transform is run by
// fft_complex (or fft_complex_threads, which gives the same bits) on
// contiguous doubles, so each gives the bits it would give alone.
#ifndef FFT_MULTI_COLUMNS_H
#define FFT_MULTI_COLUMNS_H

#include <cstddef>

namespace fft_internal {

// `count` transforms of n doubles (n/2 points), in groups of `inner`: point k
// of transform i = g * inner + r is the two doubles at
//   a + g * group_distance + r * distance + k * stride.
// A stride of 2 makes every transform contiguous; any other is gathered into
// the work array.
struct Columns {
  int n;
  std::size_t count;
  std::size_t inner;
  std::ptrdiff_t stride;
  std::ptrdiff_t distance;
  std::ptrdiff_t group_distance;
  double *a;
};

// Transforms in place every transform that `c` describes, in the direction
// of fft_complex, over up to `threads` threads. A strided pass moves its
// transforms through `work`, which holds work_doubles >= c.n doubles (the
// caller checks) and does not overlap them.
void run_columns(const Columns &c, int direction, double *work, std::size_t work_doubles,
                 int threads);

// Whether n doubles are a length that the batched and multi-dimensional
// transforms serve along one axis: a power of two from 2 (one point, which is
// its own transform) to 2^30.
inline bool axis_served(int n) {
  return n >= 2 && (n & (n - 1)) == 0;
}

// The threads worth starting for a pass over this many doubles: up to
// `threads`, each with a share large enough to pay for its start; at least 1.
std::size_t threads_for(std::size_t doubles, int threads);

// Neighbouring strided transforms moved through the work array together.
inline constexpr std::size_t kGatherWidth = 8;

// The doubles of work that run_columns uses at most for transforms of n
// doubles on `threads` threads: kGatherWidth transforms per thread.
inline std::size_t work_in_use(int n, std::size_t work_doubles, int threads) {
  const std::size_t t = threads > 1 ? static_cast<std::size_t>(threads) : 1;
  const std::size_t most = kGatherWidth * t * static_cast<std::size_t>(n);
  return work_doubles < most ? work_doubles : most;
}

// Whether a column pass of transforms of n doubles can run with this work,
// beside data of `data_doubles` doubles at `a`: enough of it for one
// transform, and none of it (of the part in use) inside the data.
bool work_usable(int n, const double *work, std::size_t work_doubles, int threads, const double *a,
                 std::size_t data_doubles);

// Whether [a, a + a_doubles) and [b, b + b_doubles) share a double.
bool ranges_overlap(const double *a, std::size_t a_doubles, const double *b, std::size_t b_doubles);

} // namespace fft_internal

#endif
