// Placeholder until the routines land.
#include "fft/stages/stages.h"

namespace fft_internal {

void fft_stage_odd(int, double *) {}

} // namespace fft_internal
