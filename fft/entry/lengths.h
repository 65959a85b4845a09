// The lengths that the engine serves, shared by its C entry points.
#ifndef FFT_ENTRY_LENGTHS_H
#define FFT_ENTRY_LENGTHS_H

namespace fft_internal {

// Whether fft_complex transforms an array of n doubles: a power of two from 4
// to 2^30, the largest power of two that an int holds. Every other length,
// negative ones included, returns without touching the array.
inline bool fft_length_served(int n) {
  return n >= 4 && (n & (n - 1)) == 0;
}

} // namespace fft_internal

#endif
