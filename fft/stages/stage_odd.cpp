// The odd-block stage of the path in use (the arithmetic is in stage_impl.h).
#include "fft/simd/paths.h"
#include "fft/stages/stages.h"

namespace fft_internal {

void fft_stage_odd(int n, double *a) {
  current_path().stage_odd(n, a);
}

} // namespace fft_internal
