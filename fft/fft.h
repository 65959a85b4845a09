/*
 * In-place split-radix complex FFT for power-of-two lengths.
 *
 * The array holds n doubles: N = n/2 complex points, point k with its real
 * part at index 2k and its imaginary part at index 2k + 1.
 *
 *   forward  (direction >= 0): X[k] = sum_j x_j * exp(+2*pi*i*j*k/N)
 *   backward (direction <  0): X[k] = sum_j x_j * exp(-2*pi*i*j*k/N)
 *
 * Natural order in and out, no scaling in either direction (a backward
 * transform after a forward one multiplies every point by N). The transform
 * overwrites the array, allocates nothing, uses no tables and keeps no state,
 * so calls on distinct arrays may run concurrently.
 *
 * n must be a power of two from 4 to 2^30. Lengths up to 8 other than 4 and 8
 * (including 0 and negative values) leave the array untouched; other lengths
 * are outside the contract.
 */
#ifndef FFT_FFT_H
#define FFT_FFT_H

#ifdef __cplusplus
extern "C" {
#endif

void fft_complex(int n, int direction, double *a);

#ifdef __cplusplus
}
#endif

#endif
