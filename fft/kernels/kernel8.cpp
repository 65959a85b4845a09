// Eight-point kernels on one block: the network of kernel_impl.h on plain
// doubles (the schedules run it on several blocks at once).
#include "fft/kernels/kernel_impl.h"
#include "fft/kernels/kernels.h"

namespace fft_internal {

void fft_kernel8(double *a) {
  kernel8_plain::run<double>(a);
}

void fft_kernel8_odd(double *a) {
  kernel8_odd::run<double>(a);
}

void fft_kernel8_forward(double *a) {
  kernel_in_natural_order<kernel8_plain, false>(a);
}

void fft_kernel8_backward(double *a) {
  kernel_in_natural_order<kernel8_plain, true>(a);
}

} // namespace fft_internal
