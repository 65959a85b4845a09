// Placeholder until the routines land.
#include "fft/reorder/reorder.h"

namespace fft_internal {

void fft_bitrev(int, double *) {}
void fft_bitrev_conj(int, double *) {}

} // namespace fft_internal
