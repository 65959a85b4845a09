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

// The tiles behind fft_bitrev (conj false) and fft_bitrev_conj (conj true) on
// a chosen path, for the tests and benchmarks that compare the paths: any
// power of two n >= 512 doubles. Every path gives the same bits; the AVX path
// may run only where bitrev_avx_available() says so, on
// an array whose points lie on 16-byte boundaries.
bool bitrev_avx_available();
void bitrev_tiles_portable(int n, double *a, bool conj);
void bitrev_tiles_avx(int n, double *a, bool conj);

} // namespace fft_internal

#endif
