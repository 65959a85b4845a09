// Placeholder until the routines land.
#include "fft/reorder/reorder.h"

namespace fft_internal {

void fft_bitrev8(double *) {}
void fft_bitrev8_negated(double *) {}
void fft_bitrev16(double *) {}
void fft_bitrev16_negated(double *) {}

} // namespace fft_internal
