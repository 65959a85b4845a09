// General reordering from bit-reversed into natural order for any power of two
// n >= 16 doubles, the last step of the transforms above 32 doubles: position
// p receives the point from br(p), by direct exchanges p <-> br(p) driven by
// the two-counter walk of bitrev_walk.h. The conjugating variant, which ends
// the backward transform, folds the conjugation into the same exchanges and
// negates in place the imaginary parts of the points that stay.
#include <cassert>

#include "fft/reorder/bitrev_walk.h"
#include "fft/reorder/reorder.h"

namespace fft_internal {

namespace {

// The offsets of the walk fit the block only for a power of two of at least
// 16 doubles; the engine never passes anything else.
[[maybe_unused]] bool length_fits_walk(int n) {
  return n >= 16 && (n & (n - 1)) == 0;
}

} // namespace

void fft_bitrev(int n, double *a) {
  assert(length_fits_walk(n));
  const auto exchange = [](double *p, double *q) {
    const double re = p[0];
    const double im = p[1];
    p[0] = q[0];
    p[1] = q[1];
    q[0] = re;
    q[1] = im;
  };
  // The points that stay are not touched.
  const auto stay = [](double *) {};
  fft_bitrev_walk(n, a, exchange, stay);
}

void fft_bitrev_conj(int n, double *a) {
  assert(length_fits_walk(n));
  const auto exchange_conj = [](double *p, double *q) {
    const double re = p[0];
    const double im = p[1];
    p[0] = q[0];
    p[1] = -q[1];
    q[0] = re;
    q[1] = -im;
  };
  const auto conjugate = [](double *p) { p[1] = -p[1]; };
  fft_bitrev_walk(n, a, exchange_conj, conjugate);
}

} // namespace fft_internal
