// The leaf schedule of the path in use (the schedule is in schedule_impl.h).
#include <cassert>

#include "fft/schedules/schedules.h"
#include "fft/simd/paths.h"

namespace fft_internal {

// Finishes a leaf of 256 or 512 doubles whose own stage has already run.
// Debug builds reject other lengths; release builds serve every length other
// than 512 as 256.
void fft_leaf(int n, int split, double *a) {
  assert(n == 256 || n == 512);
  current_path().leaf(n, split, a);
}

} // namespace fft_internal
