// The recursive walk of the path in use (the walk is in schedule_impl.h).
#include <cassert>

#include "fft/simd/paths.h"
#include "fft/schedules/schedules.h"

namespace fft_internal {

int fft_tree_stage(int L, int j, int k, double *a) {
  assert(k >= 1);
  return current_path().tree_stage(L, j, k, a);
}

void fft_recursive(int n, double *a) {
  assert(n > 512);
  current_path().recursive(n, a);
}

} // namespace fft_internal
