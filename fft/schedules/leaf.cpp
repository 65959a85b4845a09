#include <cassert>

#include "fft/kernels/kernels.h"
#include "fft/schedules/schedules.h"
#include "fft/stages/stages.h"

namespace fft_internal {

// Finishes a leaf of 256 or 512 doubles whose own stage has already run: one
// more stage on each quarter, then the straight-line kernels on the sixteen
// sub-quarters, leaving the leaf's transform in bit-reversed order.
//
// Quarters 0 to 2 are plain, odd, plain for both kinds of leaf; only quarter 3
// follows the split flag (non-zero: the leaf was plain, so is quarter 3; zero:
// the leaf was odd, so is quarter 3). Inside a quarter the same rule holds one
// level down: a plain quarter's sub-quarters are plain, odd, plain, plain, an
// odd quarter's plain, odd, plain, odd. So the last sub-quarter of quarter 3 is
// the only kernel that depends on the flag; it runs right after its stage.
//
// Debug builds reject other lengths; release builds serve every length other
// than 512 as 256.
void fft_leaf(int n, int split, double *a) {
  assert(n == 256 || n == 512);
  if (n == 512) {
    fft_stage(128, a);
    fft_kernel16(a);
    fft_kernel16_odd(a + 32);
    fft_kernel16(a + 64);
    fft_kernel16(a + 96);

    fft_stage_odd(128, a + 128);
    fft_kernel16(a + 128);
    fft_kernel16_odd(a + 160);
    fft_kernel16(a + 192);
    fft_kernel16_odd(a + 224);

    fft_stage(128, a + 256);
    fft_kernel16(a + 256);
    fft_kernel16_odd(a + 288);
    fft_kernel16(a + 320);
    fft_kernel16(a + 352);

    if (split != 0) {
      fft_stage(128, a + 384);
      fft_kernel16(a + 480);
    } else {
      fft_stage_odd(128, a + 384);
      fft_kernel16_odd(a + 480);
    }
    fft_kernel16(a + 384);
    fft_kernel16_odd(a + 416);
    fft_kernel16(a + 448);
  } else {
    fft_stage(64, a);
    fft_kernel8(a);
    fft_kernel8_odd(a + 16);
    fft_kernel8(a + 32);
    fft_kernel8(a + 48);

    fft_stage_odd(64, a + 64);
    fft_kernel8(a + 64);
    fft_kernel8_odd(a + 80);
    fft_kernel8(a + 96);
    fft_kernel8_odd(a + 112);

    fft_stage(64, a + 128);
    fft_kernel8(a + 128);
    fft_kernel8_odd(a + 144);
    fft_kernel8(a + 160);
    fft_kernel8(a + 176);

    if (split != 0) {
      fft_stage(64, a + 192);
      fft_kernel8(a + 240);
    } else {
      fft_stage_odd(64, a + 192);
      fft_kernel8_odd(a + 240);
    }
    fft_kernel8(a + 192);
    fft_kernel8_odd(a + 208);
    fft_kernel8(a + 224);
  }
}

} // namespace fft_internal
