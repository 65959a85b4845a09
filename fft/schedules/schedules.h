// Schedules that finish a long array after its first stage, leaving the
// transform in bit-reversed order.
#ifndef FFT_SCHEDULES_SCHEDULES_H
#define FFT_SCHEDULES_SCHEDULES_H

namespace fft_internal {

void fft_blocks_small(int n, double *a);             // n = 64 or 128
void fft_leaf(int n, int split, double *a);          // n = 256 or 512; split != 0: plain
void fft_recursive(int n, double *a, int split = 1); // n > 512; split != 0: plain
int fft_tree_stage(int L, int j, int k, double *a);

} // namespace fft_internal

#endif
