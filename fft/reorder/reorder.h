// Permutations from bit-reversed into natural order.
#ifndef FFT_REORDER_REORDER_H
#define FFT_REORDER_REORDER_H

namespace fft_internal {

// Fixed sizes: position k receives point br(k), or br((-k) mod N) for the
// _negated variants.
void fft_bitrev8(double *a);
void fft_bitrev8_negated(double *a);
void fft_bitrev16(double *a);
void fft_bitrev16_negated(double *a);

// Any power of two n >= 16 doubles; _conj also negates every imaginary part.
void fft_bitrev(int n, double *a);
void fft_bitrev_conj(int n, double *a);

} // namespace fft_internal

#endif
