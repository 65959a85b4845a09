// The recursive walk of the path in use (the walk is in schedule_impl.h).
#include <cassert>

#include "fft/schedules/schedules.h"
#include "fft/simd/paths.h"

namespace fft_internal {

int fft_tree_stage(int L, int j, int k, double *a) {
  assert(k >= 1);
  return current_path().tree_stage(L, j, k, a);
}

void fft_recursive(int n, double *a, int split) {
  assert(n > 512);
  current_path().recursive(n, split, a);
}

} // namespace fft_internal
