// Placeholder until the routines land.
#include "fft/schedules/schedules.h"

namespace fft_internal {

void fft_leaf(int, int, double *) {}

} // namespace fft_internal
