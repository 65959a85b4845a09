// Batched and strided transforms: many transforms of one length in one call.
#include <cstddef>
#include <cstdint>

#include "fft/fft.h"
#include "fft/multi/columns.h"

extern "C" int fft_complex_many(int n, int count, ptrdiff_t stride, ptrdiff_t distance,
                                int direction, double *a, double *work, size_t work_doubles,
                                int threads) {
  using namespace fft_internal;
  if (!axis_served(n) || count < 0 || stride < 2 || distance < 0) {
    return -1;
  }
  if (count == 0) {
    return 0;
  }
  if (a == nullptr) {
    return -1;
  }
  // The doubles from the first of a transform's points to the end of its
  // last, from the first transform to the last, and over the whole batch.
  std::ptrdiff_t span = 0;
  std::ptrdiff_t reach = 0;
  std::ptrdiff_t extent = 0;
  if (__builtin_mul_overflow(static_cast<std::ptrdiff_t>(n / 2 - 1), stride, &span) ||
      __builtin_add_overflow(span, std::ptrdiff_t{2}, &span) ||
      __builtin_mul_overflow(static_cast<std::ptrdiff_t>(count - 1), distance, &reach) ||
      __builtin_add_overflow(reach, span, &extent) ||
      static_cast<std::size_t>(extent) > PTRDIFF_MAX / sizeof(double)) {
    return -1;
  }
  const bool one_after_another = count == 1 || distance >= span;
  const bool interleaved = distance >= 2 && stride >= reach + 2;
  if (!one_after_another && !interleaved) {
    return -1;
  }
  if (stride != 2 && n > 2 &&
      !work_usable(n, work, work_doubles, threads, a, static_cast<std::size_t>(extent))) {
    return -1;
  }
  const Columns c{
      n, static_cast<std::size_t>(count), static_cast<std::size_t>(count), stride, distance, 0, a};
  run_columns(c, direction, work, work_in_use(n, work_doubles, threads), threads);
  return 0;
}
