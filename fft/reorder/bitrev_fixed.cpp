// Fixed reorderings of 8 and 16 points, the last step of the transforms of 16
// and 32 doubles. The kernels before them leave the forward transform in
// bit-reversed order; the plain routines bring it into natural order, and the
// _negated routines put the forward value of frequency (-k) mod N at position
// k, which is the backward transform at k.
//
// Every routine is the sequence of point moves that its permutation
// (fixed_source, shared with the kernels that store in natural order) gives,
// followed cycle by cycle at compile time: both doubles of a point move
// together and unchanged, a swap or cycle keeps in locals only the point whose
// place it overwrites first, and points that stay are never touched.
#include <utility>

#include "fft/reorder/reorder.h"
#include "fft/simd/bits.h"

namespace fft_internal {

namespace {

// Whether position k is the smallest position of its cycle: each cycle is
// followed once, from there.
template <int points, bool negated> constexpr bool leads_cycle(int k) {
  for (int p = fixed_source(points, negated, k); p != k; p = fixed_source(points, negated, p)) {
    if (p < k) {
      return false;
    }
  }
  return true;
}

// The cycle through `first`: position p receives the point from
// fixed_source(p), starting at first, until the source is first again, whose
// point was kept.
template <int points, bool negated, int first> inline void follow_cycle(double *a) {
  constexpr int source = fixed_source(points, negated, first);
  if constexpr (source != first && leads_cycle<points, negated>(first)) {
    const double re = a[2 * first];
    const double im = a[2 * first + 1];
    int p = first;
    for (int q = source; q != first; q = fixed_source(points, negated, q)) {
      a[2 * p] = a[2 * q];
      a[2 * p + 1] = a[2 * q + 1];
      p = q;
    }
    a[2 * p] = re;
    a[2 * p + 1] = im;
  }
}

template <int points, bool negated> inline void fixed_reorder(double *a) {
  [&]<int... k>(std::integer_sequence<int, k...>) {
    (follow_cycle<points, negated, k>(a), ...);
  }
  (std::make_integer_sequence<int, points>{});
}

} // namespace

void fft_bitrev8(double *a) {
  fixed_reorder<8, false>(a);
}

void fft_bitrev8_negated(double *a) {
  fixed_reorder<8, true>(a);
}

void fft_bitrev16(double *a) {
  fixed_reorder<16, false>(a);
}

void fft_bitrev16_negated(double *a) {
  fixed_reorder<16, true>(a);
}

} // namespace fft_internal
