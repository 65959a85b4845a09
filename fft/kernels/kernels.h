// Straight-line kernels for 2, 4, 8 and 16 complex points.
//
// fft_kernel4_forward/backward leave natural order. The 8- and 16-point
// kernels compute the forward transform and leave position m holding
// frequency br(m); the _odd variants compute the transform at the
// half-integer frequencies k + 1/2 (Y[k] = sum_j x_j exp(+i*pi*j*(2k+1)/N)).
#ifndef FFT_KERNELS_KERNELS_H
#define FFT_KERNELS_KERNELS_H

namespace fft_internal {

void fft_kernel2(double *a); // two-point butterfly, both directions
void fft_kernel4_forward(double *a);
void fft_kernel4_backward(double *a);
void fft_kernel8(double *a);
void fft_kernel8_odd(double *a);
void fft_kernel16(double *a);
void fft_kernel16_odd(double *a);

// The whole transform of 8 and 16 points: the kernel and then fft_bitrev8/16
// (forward) or fft_bitrev8/16_negated (backward), in one pass.
void fft_kernel8_forward(double *a);
void fft_kernel8_backward(double *a);
void fft_kernel16_forward(double *a);
void fft_kernel16_backward(double *a);

} // namespace fft_internal

#endif
