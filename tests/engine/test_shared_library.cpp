// The shared library: the program runs with the library it was linked with
// (its version is the header's), and its transforms are the static library's,
// bit for bit, on the cases that the static tests pin exactly.
#include <gtest/gtest.h>

#include <vector>

#include "fft/fft.h"
#include "fft/fft.hpp"

namespace {

TEST(SharedLibrary, VersionIsTheHeaders) {
  EXPECT_STREQ(fft_version(), FFT_VERSION_STRING);
}

TEST(SharedLibrary, TransformsThroughEveryEntry) {
  std::vector<double> a = {1, 2, 3, 4, 5, 6, 7, 8};
  fft_complex(8, 1, a.data());
  EXPECT_EQ(a, (std::vector<double>{16, 20, 0, -8, -4, -4, -8, 0}));
  EXPECT_EQ(fft_complex_checked(12, 1, a.data()), -1);
  EXPECT_EQ(a, (std::vector<double>{16, 20, 0, -8, -4, -4, -8, 0}));

  const std::vector<double> x = {1, 2, 3, 4};
  std::vector<double> spectrum(6);
  ASSERT_EQ(fft_real_forward(4, x.data(), spectrum.data()), 0);
  EXPECT_EQ(spectrum, (std::vector<double>{10, 0, -2, -2, -2, 0}));
  std::vector<double> back(4);
  ASSERT_EQ(fft_real_backward(4, spectrum.data(), back.data()), 0);
  EXPECT_EQ(back, (std::vector<double>{4, 8, 12, 16}));

  std::vector<std::complex<double>> points = {{0, 0}, {1, 0}, {0, 0}, {0, 0}};
  fftmul::fft::forward(points);
  EXPECT_EQ(points[1], std::complex<double>(0, 1));
}

} // namespace
