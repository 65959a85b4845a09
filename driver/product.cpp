// Placeholder until the multiplication core lands.
#include "driver/product.h"

namespace fftmul {

ProductResult multiply(Operand, Operand, const MultiplyOptions &) {
  return {ProductStatus::unverified, false, {}, "not implemented"};
}

std::size_t max_operand_digits() { return 0; }

bool product_within_limits(std::size_t, std::size_t) { return false; }

// Multiplies a by b in place, as n/2 complex values stored real part first; n must be even, since
// each step touches k and k + 1.
void multiply_spectra(int n, const double *b, double *a) {
  for (int k = 0; k < n; k += 2) {
    // All four parts are copied before a is written, so b may equal a, which squares it. (1 +
    // 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
    const double p = a[k];
    const double q = a[k + 1];
    const double r = b[k];
    const double s = b[k + 1];
    a[k] = p * r - q * s;
    a[k + 1] = p * s + q * r;
  }
}

} // namespace fftmul
