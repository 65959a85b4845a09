// The steps of the real-input transforms that other entry points share: the
// checks of fft_real_forward and fft_real_backward, and the passes between the
// real spectrum and the packed complex transform of N/2 points.
#ifndef FFT_REAL_REAL_H
#define FFT_REAL_REAL_H

#include <cstddef>

namespace fft_internal {

// Whether the real transforms serve n values: a power of two from 1 to 2^30.
bool real_length_served(int n);

// The doubles of the spectrum of n real values: N/2 + 1 points.
std::size_t spectrum_doubles(int n);

// Whether the call can run: both arrays given, and either the same array or
// disjoint (`in` holds in_doubles, `out` out_doubles).
bool arrays_usable(const double *in, std::size_t in_doubles, const double *out,
                   std::size_t out_doubles);

// The spectrum of n >= 4 real values from the packed forward transform Z in
// a[0 ... n-1]: X_0 ... X_(n/2) in a[0 ... n+1].
void untangle(int n, double *a);

// The packed points whose backward transform gives the n >= 4 real values,
// from the spectrum in `in` (n + 2 doubles), into out[0 ... n-1]; `in` may be
// `out`.
void retangle(int n, const double *in, double *out);

} // namespace fft_internal

#endif
