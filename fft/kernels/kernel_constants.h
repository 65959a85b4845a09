// The constants of the 8- and 16-point kernels. Internal linkage.
#ifndef FFT_KERNELS_KERNEL_CONSTANTS_H
#define FFT_KERNELS_KERNEL_CONSTANTS_H

namespace fft_internal {
namespace {

// Nearest doubles to cos and sin of pi/4, pi/8, pi/16 and 3*pi/16.
constexpr double k_c4 = 0.7071067811865476;
constexpr double k_c8 = 0.9238795325112867;
constexpr double k_s8 = 0.3826834323650898;
constexpr double k_c16 = 0.9807852804032304;
constexpr double k_s16 = 0.19509032201612828;
constexpr double k_c316 = 0.8314696123025452;
constexpr double k_s316 = 0.5555702330196022;

} // namespace
} // namespace fft_internal

#endif
