// The radix-4 stages of the path in use (the arithmetic is in stage_impl.h,
// built once for each instruction set; every path gives the same bits).
#include "fft/simd/paths.h"
#include "fft/stages/stages.h"

namespace fft_internal {

void fft_stage(int n, double *a) {
  current_path().stage(n, a);
}

void fft_stage_first_conj(int n, double *a) {
  current_path().stage_first_conj(n, a);
}

int fft_stage_segments(int n) {
  return n <= 1024 ? 1 : n / 1024;
}

void fft_stage_part(int n, double *a, int first, int count) {
  current_path().stage_part(n, a, first, count);
}

void fft_stage_first_conj_part(int n, double *a, int first, int count) {
  current_path().stage_first_conj_part(n, a, first, count);
}

} // namespace fft_internal
