// The bit reversal of an index, for every reordering of the engine and the
// kernels that store into natural order.
#ifndef FFT_SIMD_BITS_H
#define FFT_SIMD_BITS_H

#include <bit>

namespace fft_internal {

// The reversal of the low `bits` bits of m (any integer type).
template <typename Index> constexpr Index bit_reversed(Index m, int bits) {
  Index r = 0;
  for (int i = 0; i < bits; ++i) {
    r = static_cast<Index>((r << 1) | ((m >> i) & 1));
  }
  return r;
}

// The source of position k in the fixed reorderings of `points` points (8 or
// 16) after a kernel that leaves position m holding frequency br(m): br(k)
// for the forward transform, br((-k) mod points) for the backward one, which
// puts the forward value of frequency -k at k.
constexpr int fixed_source(int points, bool negated, int k) {
  const int bits = points == 16 ? 4 : 3;
  return bit_reversed(negated ? (points - k) % points : k, bits);
}

// log2 of the points of an array of n doubles, n a power of two >= 2.
constexpr int log2_points(int n) {
  return std::countr_zero(static_cast<unsigned>(n)) - 1;
}

} // namespace fft_internal

#endif
