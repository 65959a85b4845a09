// Placeholder until the routines land.
#include "fft/schedules/schedules.h"

namespace fft_internal {

void fft_recursive(int, double *) {}
int fft_tree_stage(int, int, int, double *) { return 1; }

} // namespace fft_internal
