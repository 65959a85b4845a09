// Sixteen-point kernels on one block: the network of kernel_impl.h on plain
// doubles (the schedules run it on several blocks at once).
#include "fft/kernels/kernel_impl.h"
#include "fft/kernels/kernels.h"

namespace fft_internal {

void fft_kernel16(double *a) {
  kernel16_plain::run<double>(a);
}

void fft_kernel16_odd(double *a) {
  kernel16_odd::run<double>(a);
}

void fft_kernel16_forward(double *a) {
  kernel_in_natural_order<kernel16_plain, false>(a);
}

void fft_kernel16_backward(double *a) {
  kernel_in_natural_order<kernel16_plain, true>(a);
}

} // namespace fft_internal
