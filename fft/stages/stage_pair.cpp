// The stages in parts and in pairs of levels, on the path in use (the
// arithmetic is in stage_impl.h and stage_pair.h).
#include "fft/simd/paths.h"
#include "fft/stages/stages.h"

namespace fft_internal {

void fft_stage_odd_part(int n, double *a, int first, int count) {
  current_path().stage_odd_part(n, a, first, count);
}

void fft_stage_pair_cut(stage_form form, int n, double *a, int cut) {
  current_path().stage_pair_cut(static_cast<int>(form), n, a, cut);
}

void fft_stage_pair_part(stage_form form, int n, double *a, int first, int end) {
  current_path().stage_pair_part(static_cast<int>(form), n, a, first, end);
}

} // namespace fft_internal
