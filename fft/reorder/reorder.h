// Permutations from bit-reversed into natural order.
#ifndef FFT_REORDER_REORDER_H
#define FFT_REORDER_REORDER_H

#include <cstddef>

#include "fft/simd/bits.h"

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

// The tiles behind fft_bitrev (conj false) and fft_bitrev_conj (conj true)
// for any power of two n >= 512 doubles, on the path in use, in units: the
// tiles of n doubles fall into fft_bitrev_tile_units(n) units that share no
// point, so units run in any order or at once on different threads give the
// bits of the whole reordering. fft_bitrev takes the tiles from 2^17 doubles
// up, the threaded transform from its shortest length.
//
// With N = 2^b points, the tiles' middle fields have b - 8 bits; a unit is one
// middle field below 8 bits and 16 x 16 of them from 8 bits up.
inline std::ptrdiff_t fft_bitrev_tile_units(int n) {
  const int bits = log2_points(n) - 8;
  return bits < 8 ? std::ptrdiff_t{1} << bits : std::ptrdiff_t{1} << (bits - 4);
}
void fft_bitrev_tiles(int n, double *a, bool conj, std::ptrdiff_t first, std::ptrdiff_t end);
void fft_bitrev_tiles(int n, double *a, bool conj);

} // namespace fft_internal

#endif
