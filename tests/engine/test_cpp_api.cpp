// The checked C++ interface of fft.hpp: the lengths it accepts and refuses,
// what it leaves untouched when it refuses, and that an accepted span gets
// exactly the engine's transform in the direction named.
#include <gtest/gtest.h>

#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "fft/fft.h"
#include "fft/fft.hpp"
#include "tests/support/engine_support.h"

namespace {

using cd = std::complex<double>;
using fftmul::fft::max_points;

// The acceptance rule at its boundaries; the 2^29-point case cannot be run in
// a test (8 GiB), so this is where the largest accepted length is pinned.
static_assert(!fftmul::fft::is_supported_length(0));
static_assert(fftmul::fft::is_supported_length(1));
static_assert(fftmul::fft::is_supported_length(2));
static_assert(!fftmul::fft::is_supported_length(3));
static_assert(fftmul::fft::is_supported_length(max_points));
static_assert(max_points == std::size_t{1} << 29);
static_assert(!fftmul::fft::is_supported_length(max_points + 1));
static_assert(!fftmul::fft::is_supported_length(2 * max_points));
static_assert(sizeof(cd) == 2 * sizeof(double));

std::vector<cd> random_points(std::size_t count, std::uint64_t seed) {
  const std::vector<double> d = test_support::random_doubles(static_cast<int>(2 * count), seed);
  std::vector<cd> out(count);
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = {d[2 * k], d[2 * k + 1]};
  }
  return out;
}

bool same_bits(const std::vector<cd> &a, const std::vector<cd> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(cd)) == 0;
}

using Transform = void (*)(std::span<cd>);

struct Named {
  const char *name;
  Transform run;
  int direction;
};

const Named kBoth[] = {
    {"fftmul::fft::forward", fftmul::fft::forward, 1},
    {"fftmul::fft::backward", fftmul::fft::backward, -1},
};

// The sign convention through the wrapper: an impulse at point 1 of 4 goes to
// exp(+2*pi*i*k/4) forward and exp(-2*pi*i*k/4) backward; and the exact values
// of a 4-point transform of small integers.
TEST(CppApi, KnownValuesInBothDirections) {
  struct Case {
    std::vector<cd> input, forward, backward;
  };
  const Case cases[] = {
      {{0, 1, 0, 0}, {1, {0, 1}, -1, {0, -1}}, {1, {0, -1}, -1, {0, 1}}},
      {{{1, 2}, {3, 4}, {5, 6}, {7, 8}},
       {{16, 20}, {0, -8}, {-4, -4}, {-8, 0}},
       {{16, 20}, {-8, 0}, {-4, -4}, {0, -8}}},
      {{{1, 2}, {3, 4}}, {{4, 6}, {-2, -2}}, {{4, 6}, {-2, -2}}},
  };
  for (const Case &c : cases) {
    std::vector<cd> a = c.input;
    fftmul::fft::forward(a);
    EXPECT_EQ(a, c.forward);
    a = c.input;
    fftmul::fft::backward(a);
    EXPECT_EQ(a, c.backward);
  }
}

// Every accepted length from 2 points up gives the same bits as fft_complex
// on the same doubles, and nothing next to the span is written: the span is
// cut from the middle of a longer array.
TEST(CppApi, SameBitsAsTheEngineAndNothingOutsideTheSpan) {
  constexpr std::size_t kMargin = 3;
  for (std::size_t count = 2; count <= (std::size_t{1} << 16); count *= 2) {
    for (const Named &t : kBoth) {
      SCOPED_TRACE(std::to_string(count) + " points, " + t.name);
      const std::vector<cd> whole = random_points(count + 2 * kMargin, count);
      std::vector<cd> got = whole;
      t.run(std::span<cd>(got).subspan(kMargin, count));

      std::vector<cd> want = whole;
      fft_complex(static_cast<int>(2 * count), t.direction,
                  reinterpret_cast<double *>(want.data() + kMargin));
      EXPECT_TRUE(same_bits(got, want));
    }
  }
}

TEST(CppApi, OnePointIsTheIdentity) {
  for (const Named &t : kBoth) {
    std::vector<cd> a = {{-0.0, 2.5}, {7, 8}};
    t.run(std::span<cd>(a).first(1));
    EXPECT_TRUE(same_bits(a, {{-0.0, 2.5}, {7, 8}})) << t.name;
  }
}

// A refused length throws the documented type with a message that names the
// function and the length, and leaves the data as it was.
TEST(CppApi, RefusesLengthsThatAreNotPowersOfTwo) {
  const std::size_t counts[] = {0, 3, 5, 6, 7, 12, 48, 1000, (1 << 16) + 1, (1 << 17) - 1};
  for (std::size_t count : counts) {
    for (const Named &t : kBoth) {
      SCOPED_TRACE(std::to_string(count) + " points, " + t.name);
      const std::vector<cd> before = random_points(count + 1, 5);
      std::vector<cd> a = before;
      try {
        t.run(std::span<cd>(a).first(count));
        ADD_FAILURE() << "no exception";
      } catch (const std::invalid_argument &e) {
        EXPECT_EQ(std::string(e.what()), std::string(t.name) + ": " + std::to_string(count) +
                                             " points is not a power of two");
      }
      EXPECT_TRUE(same_bits(a, before));
    }
  }
}

// Longer than 2^29 points: std::length_error, before the span is touched. The
// spans cover address space mapped without access, so any read or write of
// them would crash the test.
TEST(CppApi, RefusesLengthsAboveTheLongest) {
  const std::size_t longest = 2 * max_points;
  const std::size_t bytes = longest * sizeof(cd);
  void *map = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) {
    GTEST_SKIP() << "cannot reserve " << bytes << " bytes of address space";
  }
  cd *base = static_cast<cd *>(map);
  for (std::size_t count : {max_points + 1, max_points + 2, 2 * max_points}) {
    for (const Named &t : kBoth) {
      SCOPED_TRACE(std::to_string(count) + " points, " + t.name);
      try {
        t.run(std::span<cd>(base, count));
        ADD_FAILURE() << "no exception";
      } catch (const std::length_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string(t.name) + ": " + std::to_string(count) +
                      " points is more than the longest transform, 536870912 points");
      }
    }
  }
  munmap(map, bytes);
}

} // namespace
