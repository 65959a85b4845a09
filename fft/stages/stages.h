// Radix-4 decimation-in-frequency stages with run-time twiddle factors.
#ifndef FFT_STAGES_STAGES_H
#define FFT_STAGES_STAGES_H

namespace fft_internal {

// Plain block of n doubles (n >= 32) -> quarters plain, odd, plain, plain.
void fft_stage(int n, double *a);
// fft_stage applied to the conjugate of the block.
void fft_stage_first_conj(int n, double *a);
// Odd block of n doubles (n >= 32) -> quarters plain, odd, plain, odd.
void fft_stage_odd(int n, double *a);

} // namespace fft_internal

#endif
