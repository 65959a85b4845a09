#include "fft/kernels/kernels.h"

namespace fft_internal {

// Two points: point 0 becomes x1 + x0, point 1 becomes x0 - x1. The same for
// both directions, since exp(+i*pi) = exp(-i*pi) = -1.
void fft_kernel2(double *a) {
  const double r0 = a[0];
  const double i0 = a[1];
  const double r1 = a[2];
  const double i1 = a[3];
  const double dr = r0 - r1;
  const double di = i0 - i1;
  a[0] = r1 + r0;
  a[1] = i1 + i0;
  a[2] = dr;
  a[3] = di;
}

namespace {

// Four points, natural order: (x0 +- x2) +- (x1 +- x3), with i*f and -i*f as
// exchanges of parts. Forward and backward differ only in which of e + i*f
// and e - i*f goes to position 1 and which to position 3.
template <bool backward> inline void kernel4(double *a) {
  const double ar = a[0] + a[4];
  const double ai = a[1] + a[5];
  const double er = a[0] - a[4];
  const double ei = a[1] - a[5];
  const double br = a[2] + a[6];
  const double bi = a[3] + a[7];
  const double fr = a[2] - a[6];
  const double fi = a[3] - a[7];
  // e + i*f and e - i*f.
  const double plus_r = er - fi;
  const double plus_i = ei + fr;
  const double minus_r = er + fi;
  const double minus_i = ei - fr;
  a[0] = ar + br;
  a[1] = ai + bi;
  a[2] = backward ? minus_r : plus_r;
  a[3] = backward ? minus_i : plus_i;
  a[4] = ar - br;
  a[5] = ai - bi;
  a[6] = backward ? plus_r : minus_r;
  a[7] = backward ? plus_i : minus_i;
}

} // namespace

void fft_kernel4_forward(double *a) {
  kernel4<false>(a);
}

void fft_kernel4_backward(double *a) {
  kernel4<true>(a);
}

} // namespace fft_internal
