// The C entry points beside fft_complex: the transform with a status, and the
// library's version.
#include "fft/entry/lengths.h"
#include "fft/fft.h"

extern "C" int fft_complex_checked(int n, int direction, double *a) {
  if (a == nullptr) {
    return -1;
  }
  if (n == 2) {
    return 0; // one point is its own transform
  }
  if (!fft_internal::fft_length_served(n)) {
    return -1;
  }
  fft_complex(n, direction, a);
  return 0;
}

extern "C" const char *fft_version(void) {
  return FFT_VERSION_STRING;
}
