// The block schedule of the path in use (the schedule is in schedule_impl.h).
#include <cassert>

#include "fft/schedules/schedules.h"
#include "fft/simd/paths.h"

namespace fft_internal {

// Finishes an array of 64 or 128 doubles after its first stage. Debug builds
// reject other lengths; release builds serve every length other than 128 as
// 64.
void fft_blocks_small(int n, double *a) {
  assert(n == 64 || n == 128);
  current_path().blocks_small(n, a);
}

} // namespace fft_internal
