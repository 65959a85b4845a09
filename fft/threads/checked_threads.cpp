// The threaded transform with a status, as fft_complex_checked is to
// fft_complex.
#include "fft/fft.h"

extern "C" int fft_complex_threads_checked(int n, int direction, double *a, int threads) {
  if (a == nullptr || n < 2 || (n & (n - 1)) != 0) {
    return -1;
  }
  if (n > 2) {
    fft_complex_threads(n, direction, a, threads);
  }
  return 0; // n = 2: one point is its own transform
}
