// The real transforms with either sign and over threads. For real data the
// transform with the negative exponent is the conjugate of the one with the
// positive exponent, and the values of the backward transform with the
// positive exponent are those of the negative one in the order j -> N - j: so
// both signs come from the same packed complex transform, exactly, by a
// negation or an exchange. The threaded versions spread that complex
// transform (fft_complex_threads, the bits of fft_complex) and run the same
// untangling as fft_real_forward and fft_real_backward around it.
#include <cstddef>
#include <cstring>

#include "fft/fft.h"
#include "fft/real/real.h"

namespace fft_internal {

namespace {

// Below this many values the packed transform runs on one thread anyway.
constexpr int kMinThreadedValues = 1 << 16;

// X_k -> conj X_k for k = 1 ... N/2 - 1; X_0 and X_(N/2) are real and keep
// their +0 imaginary parts.
void conjugate_inner(int n, double *spectrum) {
  const int points = n / 2;
  for (int k = 1; k < points; ++k) {
    spectrum[2 * k + 1] = -spectrum[2 * k + 1];
  }
}

// x_j <-> x_(N-j) for j = 1 ... N/2 - 1.
void reverse_values(int n, double *x) {
  for (int j = 1, k = n - 1; j < k; ++j, --k) {
    const double t = x[j];
    x[j] = x[k];
    x[k] = t;
  }
}

int forward_threads(int n, const double *in, double *out, int threads) {
  if (threads <= 1 || n < kMinThreadedValues) {
    return fft_real_forward(n, in, out);
  }
  if (!real_length_served(n) ||
      !arrays_usable(in, static_cast<std::size_t>(n), out, spectrum_doubles(n))) {
    return -1;
  }
  if (in != out) {
    std::memcpy(out, in, static_cast<std::size_t>(n) * sizeof(double));
  }
  fft_complex_threads(n, 1, out, threads);
  untangle(n, out);
  return 0;
}

int backward_threads(int n, const double *in, double *out, int threads) {
  if (threads <= 1 || n < kMinThreadedValues) {
    return fft_real_backward(n, in, out);
  }
  if (!real_length_served(n) ||
      !arrays_usable(in, spectrum_doubles(n), out, static_cast<std::size_t>(n))) {
    return -1;
  }
  retangle(n, in, out);
  fft_complex_threads(n, -1, out, threads);
  return 0;
}

} // namespace

} // namespace fft_internal

extern "C" int fft_real_to_complex(int n, int direction, const double *in, double *out,
                                   int threads) {
  using namespace fft_internal;
  if (forward_threads(n, in, out, threads) != 0) {
    return -1;
  }
  if (direction < 0) {
    conjugate_inner(n, out);
  }
  return 0;
}

extern "C" int fft_complex_to_real(int n, int direction, const double *in, double *out,
                                   int threads) {
  using namespace fft_internal;
  if (backward_threads(n, in, out, threads) != 0) {
    return -1;
  }
  if (direction >= 0) {
    reverse_values(n, out);
  }
  return 0;
}
