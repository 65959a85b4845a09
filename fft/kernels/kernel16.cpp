// Placeholder until the routines land.
#include "fft/kernels/kernels.h"

namespace fft_internal {

void fft_kernel16(double *) {}
void fft_kernel16_odd(double *) {}

} // namespace fft_internal
