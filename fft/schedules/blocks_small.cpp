#include <cassert>

#include "fft/kernels/kernels.h"
#include "fft/schedules/schedules.h"

namespace fft_internal {

// Finishes an array of 64 or 128 doubles after its first stage: the quarters
// are plain, odd, plain, plain, so quarter 1 takes the odd kernel. Each quarter
// is left in bit-reversed order, which makes the whole array bit-reversed.
// Debug builds reject other lengths; release builds serve every length other
// than 128 as 64.
void fft_blocks_small(int n, double *a) {
  assert(n == 64 || n == 128);
  if (n == 128) {
    fft_kernel16(a);
    fft_kernel16_odd(a + 32);
    fft_kernel16(a + 64);
    fft_kernel16(a + 96);
  } else {
    fft_kernel8(a);
    fft_kernel8_odd(a + 16);
    fft_kernel8(a + 32);
    fft_kernel8(a + 48);
  }
}

} // namespace fft_internal
