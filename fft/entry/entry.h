// Direction-specific drivers behind fft_complex.
#ifndef FFT_ENTRY_ENTRY_H
#define FFT_ENTRY_ENTRY_H

namespace fft_internal {

void fft_forward(int n, double *a);
void fft_backward(int n, double *a);

} // namespace fft_internal

#endif
