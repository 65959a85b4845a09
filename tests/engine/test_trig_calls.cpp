// The stages' calls of the platform's cosine and sine, recorded by link-time
// wrapping (-Wl,--wrap=cos -Wl,--wrap=sin): how many, at which angles to the
// bit, in which order (cosine first), and that the stages use the values the
// platform returns. A lone stage calls at its angle and at every anchor; a
// whole transform calls for each stage kind and length at most once what a
// lone stage of that kind and length calls.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "fft/fft.h"

#include "fft/stages/stages.h"
#include "tests/support/engine_support.h"

extern "C" double __real_cos(double);
extern "C" double __real_sin(double);

namespace {

struct TrigCall {
  char function; // 'c' or 's'
  double angle;
};

std::vector<TrigCall> recorded;
bool recording = false;
int nudge = 0; // the wrappers return the platform value moved by this many ulps

double nudged(double value) {
  for (int i = 0; i < nudge; ++i) {
    value = std::nextafter(value, 2.0);
  }
  return value;
}

} // namespace

extern "C" double __wrap_cos(double x) {
  if (recording) {
    recorded.push_back({'c', x});
  }
  return nudged(__real_cos(x));
}

extern "C" double __wrap_sin(double x) {
  if (recording) {
    recorded.push_back({'s', x});
  }
  return nudged(__real_sin(x));
}

namespace {

using fft_internal::fft_stage;
using fft_internal::fft_stage_first_conj;
using fft_internal::fft_stage_odd;
using StageFn = void (*)(int, double *);

std::vector<TrigCall> calls_of(StageFn stage, int n) {
  test_support::Guarded g(n);
  const std::vector<double> x = test_support::random_doubles(n, 11);
  for (int i = 0; i < n; ++i) {
    g[i] = x[static_cast<std::size_t>(i)];
  }
  recorded.clear();
  recording = true;
  stage(n, g.data());
  recording = false;
  EXPECT_TRUE(g.guards_intact());
  return recorded;
}

// The expected calls: cosine then sine at θ = e + e, then at every anchor
// P = 64, 128, ... below N/8 - 2 (n/16 - 2) at the angle (2·P)·e.
std::vector<TrigCall> expected_calls(int n, double e) {
  std::vector<TrigCall> want;
  want.push_back({'c', e + e});
  want.push_back({'s', e + e});
  for (int P = 64; P < n / 16 - 2; P += 64) {
    const double x = static_cast<double>(2 * P) * e;
    want.push_back({'c', x});
    want.push_back({'s', x});
  }
  return want;
}

double plain_e(int n) {
  return 1.5707963267948966 / static_cast<double>(n / 4);
}

double odd_e(int n) {
  return 1.5707963267948966 / static_cast<double>(4 * (n / 8));
}

void expect_calls(const std::vector<TrigCall> &got, const std::vector<TrigCall> &want, int n) {
  ASSERT_EQ(got.size(), want.size()) << "n = " << n;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].function, want[i].function) << "n = " << n << ", call " << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].angle),
              std::bit_cast<std::uint64_t>(want[i].angle))
        << "n = " << n << ", call " << i << ": " << got[i].angle << " instead of " << want[i].angle;
  }
}

// Two calls up to 1024 doubles, n/512 above, for every stage.
TEST(TrigCalls, CountsByLength) {
  const struct {
    int n;
    std::size_t calls;
  } cases[] = {{32, 2},   {64, 2},   {128, 2},   {256, 2},    {512, 2},     {1024, 2},
               {2048, 4}, {4096, 8}, {8192, 16}, {16384, 32}, {65536, 128}, {1 << 20, 2048}};
  for (const auto &c : cases) {
    for (StageFn stage : {fft_stage, fft_stage_first_conj, fft_stage_odd}) {
      EXPECT_EQ(calls_of(stage, c.n).size(), c.calls) << "n = " << c.n;
    }
  }
}

TEST(TrigCalls, At2048DoublesThetaThen64Theta) {
  const double e = plain_e(2048);
  const std::vector<TrigCall> got = calls_of(fft_stage, 2048);
  expect_calls(got, {{'c', e + e}, {'s', e + e}, {'c', 128.0 * e}, {'s', 128.0 * e}}, 2048);
  // 64θ itself, to rounding: 2·pi·64/1024.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NEAR(got[2].angle, 2 * 3.141592653589793 * 64 / 1024, 1e-15);
}

TEST(TrigCalls, PlainStagesCallAtThetaAndEveryAnchor) {
  for (int n = 32; n <= (1 << 18); n *= 2) {
    const std::vector<TrigCall> want = expected_calls(n, plain_e(n));
    expect_calls(calls_of(fft_stage, n), want, n);
    expect_calls(calls_of(fft_stage_first_conj, n), want, n);
  }
}

TEST(TrigCalls, OddStageCallsAtHalfThetaAndEveryAnchor) {
  for (int n = 32; n <= (1 << 18); n *= 2) {
    expect_calls(calls_of(fft_stage_odd, n), expected_calls(n, odd_e(n)), n);
  }
  // The first anchor of the odd-block stage, at point 64: angle (128·1)·e.
  const double e = odd_e(2048);
  expect_calls(calls_of(fft_stage_odd, 2048),
               {{'c', e + e}, {'s', e + e}, {'c', 128.0 * e}, {'s', 128.0 * e}}, 2048);
}

// The stages use the values the platform returns, not values of their own: with
// every cosine and sine moved up by one ulp, an impulse at point 1 brings the
// moved cos θ and sin θ to point 2q + 1 (plain) or point 1 (odd block).
TEST(TrigCalls, StagesUseThePlatformValues) {
  for (int n : {32, 1024, 4096}) {
    for (StageFn stage : {fft_stage, fft_stage_odd}) {
      const double e = stage == fft_stage ? plain_e(n) : odd_e(n);
      const int point = stage == fft_stage ? 2 * (n / 8) + 1 : 1;
      test_support::Guarded g(n);
      for (int i = 0; i < n; ++i) {
        g[i] = 0.0;
      }
      g[2] = 1.0;
      nudge = 1;
      stage(n, g.data());
      nudge = 0;
      EXPECT_EQ(g[2 * point], std::nextafter(__real_cos(e + e), 2.0)) << "n = " << n;
      EXPECT_EQ(g[2 * point + 1], std::nextafter(__real_sin(e + e), 2.0)) << "n = " << n;
    }
  }
}

// The calls of whole transforms: every call a cosine followed by the sine at
// the same angle, every angle one that a lone stage of the transform calls,
// and the number of calls at most the first stage's plus once per kind and
// length below it what a lone stage of that length calls (the sum of what
// both kinds of stage call for every length n/4, n/16, ... down to 32).
TEST(TrigCalls, TransformsCallOncePerStageKindAndLength) {
  for (int n = 64; n <= (1 << 20); n *= 2) {
    std::set<std::uint64_t> allowed;
    const auto allow = [&](const std::vector<TrigCall> &calls) {
      for (const TrigCall &c : calls) {
        allowed.insert(std::bit_cast<std::uint64_t>(c.angle));
      }
      return calls.size();
    };
    std::size_t bound = allow(expected_calls(n, plain_e(n)));
    for (int len = n / 4; len >= 32; len /= 4) {
      bound += allow(expected_calls(len, plain_e(len)));
      bound += allow(expected_calls(len, odd_e(len)));
    }
    for (int direction : {1, -1}) {
      test_support::Guarded g(test_support::random_doubles(n, 5));
      recorded.clear();
      recording = true;
      fft_complex(n, direction, g.data());
      recording = false;
      EXPECT_TRUE(g.guards_intact());
      EXPECT_LE(recorded.size(), bound) << "n = " << n;
      ASSERT_EQ(recorded.size() % 2, 0u) << "n = " << n;
      for (std::size_t i = 0; i < recorded.size(); i += 2) {
        EXPECT_EQ(recorded[i].function, 'c') << "n = " << n << ", call " << i;
        EXPECT_EQ(recorded[i + 1].function, 's') << "n = " << n << ", call " << i + 1;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(recorded[i].angle),
                  std::bit_cast<std::uint64_t>(recorded[i + 1].angle))
            << "n = " << n << ", call " << i;
        EXPECT_TRUE(allowed.contains(std::bit_cast<std::uint64_t>(recorded[i].angle)))
            << "n = " << n << ", call " << i << " at " << recorded[i].angle;
      }
    }
  }
}

// The transforms use the platform's values too: with every cosine and sine
// moved by one ulp the output changes at every length that has stages, and a
// second run with the same moved values gives the same bits (no value is kept
// from one call to the next).
TEST(TrigCalls, TransformsUseThePlatformValuesOfEachCall) {
  for (int n : {64, 512, 4096, 1 << 16}) {
    const std::vector<double> x = test_support::random_doubles(n, 7);
    const auto run = [&](int moved) {
      std::vector<double> a = x;
      nudge = moved;
      fft_complex(n, 1, a.data());
      nudge = 0;
      return a;
    };
    const std::vector<double> plain = run(0);
    const std::vector<double> moved = run(1);
    EXPECT_NE(plain, moved) << "n = " << n;
    EXPECT_EQ(run(0), plain) << "n = " << n;
    EXPECT_EQ(run(1), moved) << "n = " << n;
  }
}

} // namespace
