// Placeholder until the routines land.
#include "fft/stages/stages.h"

namespace fft_internal {

void fft_stage(int, double *) {}
void fft_stage_first_conj(int, double *) {}

} // namespace fft_internal
