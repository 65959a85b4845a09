// fft_complex_threads against fft_complex: the same bits for every thread
// count, in both directions, at lengths around the one where threads start
// and up to 2^24 doubles, through the C and the C++ interface; lengths it
// does not serve, long enough for threads, left untouched.
#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <cstring>
#include <vector>

#include "fft/fft.h"
#include "fft/fft.hpp"
#include "fft/threads/threaded.h"
#include "tests/support/engine_support.h"

namespace {

bool same_bits(const std::vector<double> &x, const std::vector<double> &y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

// Through fft_complex_threads, and through the schedule it runs on exactly
// the threads given, which below the length where threads pay
// (thread_count.h) it does not reach.
TEST(Threads, ThreadedTransformHasTheBitsOfOneThread) {
  std::uint64_t seed = 7;
  for (int b = 14; b <= 22; ++b) {
    const int n = 1 << b;
    const std::vector<double> input = test_support::random_doubles(n, seed++);
    for (const int direction : {1, -1}) {
      std::vector<double> expected = input;
      fft_complex(n, direction, expected.data());
      for (const int threads : {1, 2, 3, 8, 15}) {
        std::vector<double> got = input;
        fft_complex_threads(n, direction, got.data(), threads);
        EXPECT_TRUE(same_bits(got, expected))
            << "n = " << n << ", direction " << direction << ", " << threads << " threads";
        got = input;
        fft_internal::fft_threaded(n, direction, got.data(), threads);
        EXPECT_TRUE(same_bits(got, expected))
            << "n = " << n << ", direction " << direction << ", exactly " << threads << " threads";
      }
    }
  }
}

// From 2^24 doubles the threads run two pairs of levels before the blocks
// they finish alone, the second pair over odd blocks too.
TEST(Threads, LongestThreadedLevelsHaveTheBitsOfOneThread) {
  for (const int b : {23, 24}) {
    const int n = 1 << b;
    const std::vector<double> input = test_support::random_doubles(n, 31);
    for (const int direction : {1, -1}) {
      std::vector<double> expected = input;
      fft_complex(n, direction, expected.data());
      for (const int threads : {4, 15}) {
        std::vector<double> got = input;
        fft_complex_threads(n, direction, got.data(), threads);
        EXPECT_TRUE(same_bits(got, expected))
            << "n = " << n << ", direction " << direction << ", " << threads << " threads";
      }
    }
  }
}

// Lengths that are not powers of two are refused whatever the thread count,
// as fft_complex refuses them: beyond 2^16 doubles, where threads start, a
// length such as 3 * 2^15 would otherwise be transformed as if it were one,
// and an odd one would be written past its end.
TEST(Threads, RefusedLengthsLeaveTheArrayUntouched) {
  for (const int n : {65537, 98304, 131068, 196608, 3 << 20, (1 << 22) + 2}) {
    const std::vector<double> input = test_support::random_doubles(n, 5);
    for (const int threads : {2, 3, 8}) {
      test_support::Guarded got(input);
      fft_complex_threads(n, 1, got.data(), threads);
      EXPECT_TRUE(same_bits(got.values(), input)) << "n = " << n << ", " << threads << " threads";
      EXPECT_TRUE(got.guards_intact()) << "n = " << n << ", " << threads << " threads";
    }
  }
}

TEST(Threads, CheckedInterfaceSpreadsWithTheSameBits) {
  const std::size_t points = std::size_t{1} << 18;
  const std::vector<double> raw = test_support::random_doubles(static_cast<int>(2 * points), 99);
  std::vector<std::complex<double>> one(points);
  for (std::size_t k = 0; k < points; ++k) {
    one[k] = {raw[2 * k], raw[2 * k + 1]};
  }
  std::vector<std::complex<double>> many = one;
  fftmul::fft::forward(one);
  fftmul::fft::forward(many, 4);
  EXPECT_EQ(std::memcmp(one.data(), many.data(), raw.size() * sizeof(double)), 0);
  fftmul::fft::backward(one);
  fftmul::fft::backward(many, 6);
  EXPECT_EQ(std::memcmp(one.data(), many.data(), raw.size() * sizeof(double)), 0);
  std::vector<std::complex<double>> bad(3);
  EXPECT_THROW(fftmul::fft::forward(bad, 4), std::invalid_argument);
}

} // namespace
