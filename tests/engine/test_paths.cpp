// The choice of the engine's path: the names a build has, forcing one, and
// refusing a name it lacks; and that the paths' whole transforms of short
// arrays, which some paths run as one routine, give the scalar path's bits
// where a lost sign of zero or a product taken in the wrong form would show.
// That every path gives the stored bits on random data is test_digest's part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fft/fft.h"
#include "fft/simd/paths.h"
#include "tests/support/engine_support.h"

namespace {

using fft_internal::fft_force_isa;
using fft_internal::fft_isa;
using fft_internal::fft_isa_count;
using fft_internal::fft_isa_name;
using fft_internal::fft_isa_supported;

TEST(Paths, EveryBuildHasTheScalarPathLastAndTheDefaultIsTheBestSupported) {
  ASSERT_GE(fft_isa_count(), 1);
  EXPECT_STREQ(fft_isa_name(fft_isa_count() - 1), "scalar");
  EXPECT_TRUE(fft_isa_supported("scalar"));
  EXPECT_EQ(fft_isa_name(fft_isa_count()), nullptr);
  EXPECT_EQ(fft_isa_name(-1), nullptr);
  for (int i = 0; i < fft_isa_count(); ++i) {
    if (fft_isa_supported(fft_isa_name(i))) {
      EXPECT_STREQ(fft_isa(), fft_isa_name(i)) << "the default path is not the best one";
      break;
    }
  }
}

TEST(Paths, ForcingAPathRunsTransformsOnItAndAnUnknownNameChangesNothing) {
  const std::string before = fft_isa();
  EXPECT_FALSE(fft_force_isa("neon"));
  EXPECT_FALSE(fft_force_isa(""));
  EXPECT_EQ(fft_isa(), before);
  const std::vector<double> x = test_support::random_doubles(4096, 5);
  std::vector<double> first;
  for (int i = 0; i < fft_isa_count(); ++i) {
    const char *name = fft_isa_name(i);
    if (!fft_force_isa(name)) {
      EXPECT_FALSE(fft_isa_supported(name));
      continue;
    }
    EXPECT_STREQ(fft_isa(), name);
    std::vector<double> a = x;
    fft_complex(4096, 1, a.data());
    if (first.empty()) {
      first = a;
    } else {
      EXPECT_EQ(std::memcmp(a.data(), first.data(), a.size() * sizeof(double)), 0)
          << "path " << name;
    }
  }
  EXPECT_TRUE(fft_force_isa(before.c_str()));
}

// Inputs on which every operation's form shows: zeros of random signs (the
// first and middle butterflies and the odd blocks' point 0 have forms of
// their own, and a product by 1 + 0i would turn -0 into +0), mostly zeros with
// a few small integers (exact zeros through the networks), a lone point at
// each place of the first vector and of the middle of the array, and random
// values over wide exponents.
std::vector<std::vector<double>> telling_inputs(int n) {
  std::vector<std::vector<double>> inputs;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    const std::vector<double> r = test_support::random_doubles(n, seed);
    std::vector<double> x(r.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
      const int i = static_cast<int>(k);
      const double zero = r[k] < 0 ? -0.0 : 0.0;
      if (seed <= 4) {
        x[k] = zero;
      } else if (seed <= 8) {
        x[k] = (i * 7 + static_cast<int>(seed)) % 13 == 0 ? std::floor(8 * r[k]) : zero;
      } else {
        x[k] = std::ldexp(r[k], (i * 37 + static_cast<int>(seed)) % 601 - 300);
      }
    }
    inputs.push_back(x);
  }
  for (const int at : {0, 1, 2, 3, 5, 7, n / 4, n / 2 + 1, n / 2 + 3}) {
    std::vector<double> x(static_cast<std::size_t>(n), -0.0);
    x[static_cast<std::size_t>(at)] = at % 2 == 0 ? 1.0 : -1.0;
    inputs.push_back(x);
  }
  return inputs;
}

TEST(Paths, EveryPathGivesTheScalarBitsOnShortArrays) {
  const std::string before = fft_isa();
  for (int n = 64; n <= 2048; n *= 2) {
    for (const int direction : {1, -1}) {
      for (const std::vector<double> &x : telling_inputs(n)) {
        ASSERT_TRUE(fft_force_isa("scalar"));
        std::vector<double> expected = x;
        fft_complex(n, direction, expected.data());
        for (int i = 0; i < fft_isa_count(); ++i) {
          const char *name = fft_isa_name(i);
          if (!fft_force_isa(name)) {
            continue; // a path this processor lacks
          }
          test_support::Guarded g(x);
          fft_complex(n, direction, g.data());
          ASSERT_TRUE(g.guards_intact()) << name << " n = " << n;
          ASSERT_TRUE(test_support::bitwise_equal(expected.data(), g.data(), n))
              << name << " n = " << n << " direction " << direction;
        }
      }
    }
  }
  ASSERT_TRUE(fft_force_isa(before.c_str()));
}

} // namespace
