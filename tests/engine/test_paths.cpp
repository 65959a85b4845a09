// The choice of the engine's path: the names a build has, forcing one, and
// refusing a name it lacks. That every path gives the stored bits is
// test_digest's part.
#include <gtest/gtest.h>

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

} // namespace
