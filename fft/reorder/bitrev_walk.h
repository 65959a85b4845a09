// The walk behind the general reordering from bit-reversed into natural order,
// written once over its two primitive steps:
//   swap(p, q)  exchanges the points whose real parts are at p and q;
//   negate(p)   acts on the point at p that stays in place.
// fft_bitrev passes a plain exchange and a step that does nothing;
// fft_bitrev_conj passes an exchange that negates both imaginary parts as they
// move and an in-place negation of the imaginary part. The steps are callables
// known at compile time and inlined, so each routine compiles to its own
// straight walk; the walk keeps no state beyond its locals.
//
// Offsets are double indices of a point's real part. With N = n/2 points and
// b = log2 N, an index splits from the low end into bit 0, a low field of t
// bits, a middle field of two bits (branch A, b = 2t + 4) or one bit (branch
// B, b = 2t + 3), a high field of t bits and the top bit, where m/4 = 2^t and
// m is the block stride. Bit reversal exchanges bit 0 with the top bit (+ 2
// against + nh), the low field with the reversed high field, and reverses the
// middle field in place (in branch A + m pairs with + 2m). Two counters run
// over the low and high fields in bit-reversed steps; each pair of counter
// values serves one group of 16 (branch A) or 8 (branch B) exchanges at fixed
// offsets. A group with j0 = reversal of k0 (the diagonal) ends the outer
// iteration: it exchanges the combinations of middle field, bit 0 and top bit
// that differ from their reversal and visits, through negate, the four that
// equal it, the points that stay.
#ifndef FFT_REORDER_BITREV_WALK_H
#define FFT_REORDER_BITREV_WALK_H

#include <cstddef>

namespace fft_internal {

// Every offset the walk forms is the index of a double inside the block, and
// the largest loop bound is j0 + k0 < n, so with n <= 2^30 (the largest power
// of two an int holds) int arithmetic could not overflow. The pointer-sized
// type takes that reasoning off the table and spares the sign extensions in
// the address arithmetic.
using bitrev_index = std::ptrdiff_t;

// Adds one to the counter k counted from its high end, whose unit is
// top = n/4: from the top bit down, set bits are cleared up to the first clear
// bit, which is set.
inline bitrev_index bitrev_increment(bitrev_index k, bitrev_index top) {
  bitrev_index t = top;
  k ^= t;
  while (t > k) {
    t /= 2;
    k ^= t;
  }
  return k;
}

// Branch A: the 16 exchanges of one pair of counters j, k below the diagonal.
template <typename Swap>
inline void bitrev_inner_a(double *a, bitrev_index j, bitrev_index k, bitrev_index nh,
                           bitrev_index m, Swap &swap) {
  swap(a + j, a + k);
  swap(a + j + m, a + k + 2 * m);
  swap(a + j + 2 * m, a + k + m);
  swap(a + j + 3 * m, a + k + 3 * m);
  swap(a + j + nh + 3 * m, a + k + 3 * m + 2);
  swap(a + j + nh + 2 * m, a + k + m + 2);
  swap(a + j + nh + m, a + k + 2 * m + 2);
  swap(a + j + nh, a + k + 2);
  swap(a + j + nh + 2, a + k + nh + 2);
  swap(a + j + nh + m + 2, a + k + nh + 2 * m + 2);
  swap(a + j + nh + 2 * m + 2, a + k + nh + m + 2);
  swap(a + j + nh + 3 * m + 2, a + k + nh + 3 * m + 2);
  swap(a + j + 3 * m + 2, a + k + nh + 3 * m);
  swap(a + j + 2 * m + 2, a + k + nh + m);
  swap(a + j + m + 2, a + k + nh + 2 * m);
  swap(a + j + 2, a + k + nh);
}

// Branch B: the 8 exchanges of one pair of counters j, k below the diagonal.
template <typename Swap>
inline void bitrev_inner_b(double *a, bitrev_index j, bitrev_index k, bitrev_index nh,
                           bitrev_index m, Swap &swap) {
  swap(a + j, a + k);
  swap(a + j + m, a + k + m);
  swap(a + j + m + nh, a + k + m + 2);
  swap(a + j + nh, a + k + 2);
  swap(a + j + nh + 2, a + k + nh + 2);
  swap(a + j + m + nh + 2, a + k + m + nh + 2);
  swap(a + j + m + 2, a + k + m + nh);
  swap(a + j + 2, a + k + nh);
}

// Branch A on the diagonal jd = j0 + k0: six exchanges and four points that stay.
template <typename Swap, typename Negate>
inline void bitrev_closing_a(double *a, bitrev_index jd, bitrev_index nh, bitrev_index m,
                             Swap &swap, Negate &negate) {
  negate(a + jd);
  swap(a + jd + 2, a + jd + nh);
  negate(a + jd + nh + 2);
  swap(a + jd + m + 2, a + jd + nh + 2 * m);
  swap(a + jd + 2 * m + 2, a + jd + nh + m);
  swap(a + jd + 2 * m, a + jd + m);
  swap(a + jd + 2 * m + nh + 2, a + jd + m + nh + 2);
  negate(a + jd + 3 * m);
  swap(a + jd + 3 * m + 2, a + jd + 3 * m + nh);
  negate(a + jd + 3 * m + nh + 2);
}

// Branch B on the diagonal jd = j0 + k0: two exchanges and four points that stay.
template <typename Swap, typename Negate>
inline void bitrev_closing_b(double *a, bitrev_index jd, bitrev_index nh, bitrev_index m,
                             Swap &swap, Negate &negate) {
  negate(a + jd);
  swap(a + jd + 2, a + jd + nh);
  negate(a + jd + nh + 2);
  negate(a + jd + m);
  swap(a + jd + m + 2, a + jd + m + nh);
  negate(a + jd + m + nh + 2);
}

// The two-counter traversal: for every k0 = 0, 4, ... below m, the inner
// groups of the counters j = j0, j0 + 4, ... below j0 + k0 (k stepping in
// bit-reversed order from k0), then the diagonal group of j0 + k0.
template <bool branch_a, typename Swap, typename Negate>
inline void bitrev_traverse(double *a, bitrev_index nh, bitrev_index top, bitrev_index m,
                            Swap &swap, Negate &negate) {
  bitrev_index j0 = 0;
  for (bitrev_index k0 = 0; k0 < m; k0 += 4) {
    bitrev_index k = k0;
    for (bitrev_index j = j0; j < j0 + k0; j += 4) {
      if constexpr (branch_a) {
        bitrev_inner_a(a, j, k, nh, m, swap);
      } else {
        bitrev_inner_b(a, j, k, nh, m, swap);
      }
      k = bitrev_increment(k, top);
    }
    if constexpr (branch_a) {
      bitrev_closing_a(a, j0 + k0, nh, m, swap, negate);
    } else {
      bitrev_closing_b(a, j0 + k0, nh, m, swap, negate);
    }
    j0 = bitrev_increment(j0, top);
  }
}

// The whole walk over a block of n doubles, n a power of two of at least 16.
// m is the largest power of two whose square is at most n; branch A serves
// the odd powers of two (the quartering of n/4 ends at 8), branch B the even.
template <typename Swap, typename Negate>
inline void fft_bitrev_walk(int n, double *a, Swap swap, Negate negate) {
  const bitrev_index length = n;
  const bitrev_index nh = length / 2;
  const bitrev_index top = length / 4;
  bitrev_index l = length / 4;
  bitrev_index m = 4;
  while (l > 8) {
    l /= 4;
    m *= 2;
  }
  if (l == 8) {
    bitrev_traverse<true>(a, nh, top, m, swap, negate);
  } else {
    bitrev_traverse<false>(a, nh, top, m, swap, negate);
  }
}

} // namespace fft_internal

#endif
