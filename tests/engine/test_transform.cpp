// The whole engine through its public entry: exact values at the smallest
// lengths, the direction flag, the lengths that leave the array alone, exact
// impulses, the structure that ties the two directions together, round trips,
// and accuracy against long-double oracles at every length from 4 doubles to
// 2^20.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fft/fft.h"
#include "tests/support/engine_support.h"

namespace {

using test_support::error_unit;
using test_support::Guarded;
using test_support::norm2;
using test_support::transform_accuracy;
using test_support::TransformAccuracy;

constexpr int kMaxLog2 = 20; // longest array tested: 2^20 doubles

void expect_values(const Guarded &g, const std::vector<double> &want) {
  ASSERT_EQ(static_cast<std::size_t>(g.size()), want.size());
  for (int i = 0; i < g.size(); ++i) {
    EXPECT_EQ(g.data()[i], want[static_cast<std::size_t>(i)]) << "double " << i;
  }
  EXPECT_TRUE(g.guards_intact());
}

std::vector<double> transformed(const std::vector<double> &x, int direction) {
  Guarded g(x);
  fft_complex(g.size(), direction, g.data());
  EXPECT_TRUE(g.guards_intact());
  return g.values();
}

std::vector<int> all_lengths() {
  std::vector<int> out;
  for (int b = 2; b <= kMaxLog2; ++b) {
    out.push_back(1 << b);
  }
  return out;
}

// --- exact values at the smallest lengths ---------------------------------------

TEST(SmallLengths, ExactValues) {
  struct Case {
    std::vector<double> input;
    std::vector<double> forward;
    std::vector<double> backward;
  };
  const std::vector<Case> cases = {
      // Two points: the same in both directions.
      {{1, 2, 3, 4}, {4, 6, -2, -2}, {4, 6, -2, -2}},
      // Four points.
      {{1, 2, 3, 4, 5, 6, 7, 8}, {16, 20, 0, -8, -4, -4, -8, 0}, {16, 20, -8, 0, -4, -4, 0, -8}},
      // Impulse at point 1: the powers of i, or of -i.
      {{0, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 0, 1, -1, 0, 0, -1}, {1, 0, 0, -1, -1, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input.size());
    Guarded f(c.input);
    fft_complex(f.size(), 1, f.data());
    expect_values(f, c.forward);
    Guarded b(c.input);
    fft_complex(b.size(), -1, b.data());
    expect_values(b, c.backward);
  }
}

// Integer data stay exact through both small kernels: the round trip gives
// exactly N times the input.
TEST(SmallLengths, IntegerRoundTripIsExact) {
  for (int n : {4, 8}) {
    SCOPED_TRACE(n);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      x[static_cast<std::size_t>(i)] = static_cast<double>((i * 37 + 11) % 23 - 11);
    }
    Guarded g(x);
    fft_complex(n, 1, g.data());
    fft_complex(n, -1, g.data());
    std::vector<double> want(x);
    for (double &d : want) {
      d *= n / 2;
    }
    expect_values(g, want);
  }
}

// --- arguments ---------------------------------------------------------------------

// Only the sign of the direction counts.
TEST(Direction, OnlyTheSignCounts) {
  for (int n : {4, 8, 16, 32, 64, 256, 512, 2048}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(n, 100 + static_cast<unsigned>(n));
    const std::vector<double> forward = transformed(x, 1);
    const std::vector<double> backward = transformed(x, -1);
    for (int direction : {0, 7, INT_MAX}) {
      SCOPED_TRACE(direction);
      EXPECT_TRUE(test_support::bitwise_equal(transformed(x, direction).data(), forward.data(), n));
    }
    for (int direction : {-5, INT_MIN}) {
      SCOPED_TRACE(direction);
      EXPECT_TRUE(
          test_support::bitwise_equal(transformed(x, direction).data(), backward.data(), n));
    }
    if (n > 4) {
      EXPECT_FALSE(test_support::bitwise_equal(forward.data(), backward.data(), n));
    }
  }
}

// Lengths up to 8 other than 4 and 8 return at once: the array (here 8
// doubles, with guards) is neither read into anything nor written.
TEST(Length, ShortLengthsOtherThanFourAndEightLeaveTheArrayAlone) {
  const std::vector<double> x = test_support::random_doubles(8, 5);
  for (int n : {0, -8, 2, 6, 1, 3, 5, 7, -1, -4, INT_MIN}) {
    SCOPED_TRACE(n);
    for (int direction : {1, -1}) {
      Guarded g(x);
      fft_complex(n, direction, g.data());
      EXPECT_TRUE(test_support::bitwise_equal(g.data(), x.data(), 8));
      EXPECT_TRUE(g.guards_intact());
    }
  }
}

// Every length that is not a power of two from 4 to 2^30 doubles returns at
// once in every build, rather than run the schedule of a nearby power of two
// over memory the caller may not have: the array (here 8 doubles, with guards)
// is left as it is. fft_complex_checked says so with -1; it serves the same
// lengths, and one point (n = 2), which is its own transform.
TEST(Length, UnservedLengthsLeaveTheArrayAloneInEveryBuild) {
  const std::vector<double> x = test_support::random_doubles(8, 6);
  for (int n : {12, 48, 1000, 1 << 20 | 1, (1 << 30) + 2, INT_MAX, 0, 6, -8, INT_MIN}) {
    SCOPED_TRACE(n);
    for (int direction : {1, -1}) {
      Guarded g(x);
      fft_complex(n, direction, g.data());
      EXPECT_TRUE(test_support::bitwise_equal(g.data(), x.data(), 8));
      EXPECT_EQ(fft_complex_checked(n, direction, g.data()), -1);
      EXPECT_TRUE(test_support::bitwise_equal(g.data(), x.data(), 8));
      EXPECT_TRUE(g.guards_intact());
    }
  }
  EXPECT_EQ(fft_complex_checked(8, 1, nullptr), -1);
}

TEST(Length, CheckedEntryServesPowersOfTwoWithTheSameBits) {
  for (int n : {2, 4, 8, 64, 4096}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(n, 8);
    for (int direction : {1, -1}) {
      Guarded g(x);
      ASSERT_EQ(fft_complex_checked(n, direction, g.data()), 0);
      const std::vector<double> want = n == 2 ? x : transformed(x, direction);
      EXPECT_TRUE(test_support::bitwise_equal(g.data(), want.data(), n));
      EXPECT_TRUE(g.guards_intact());
    }
  }
}

// --- exact structure ----------------------------------------------------------------

// A unit impulse at point 0 transforms to exactly 1 + 0i everywhere.
TEST(Structure, ImpulseAtZeroGivesExactOnes) {
  for (int n : all_lengths()) {
    SCOPED_TRACE(n);
    for (int direction : {1, -1}) {
      Guarded g(n);
      g[0] = 1;
      fft_complex(n, direction, g.data());
      EXPECT_TRUE(g.guards_intact());
      for (int p = 0; p < n / 2; ++p) {
        ASSERT_EQ(g[2 * p], 1.0) << "point " << p << " direction " << direction;
        ASSERT_EQ(g[2 * p + 1], 0.0) << "point " << p << " direction " << direction;
      }
    }
  }
}

// How each length class carries the direction, to the last bit: for 8 and 16
// points the backward value at k is the forward value at (N - k) mod N; from
// 32 points up the backward transform is the conjugate of the forward
// transform of the conjugated input.
TEST(Structure, BackwardIsTheMirroredOrConjugatedForward) {
  for (int n : all_lengths()) {
    if (n < 16) {
      continue;
    }
    SCOPED_TRACE(n);
    const int N = n / 2;
    const std::vector<double> x = test_support::random_doubles(n, 200 + static_cast<unsigned>(n));
    const std::vector<double> backward = transformed(x, -1);
    std::vector<double> want(static_cast<std::size_t>(n));
    if (n <= 32) {
      const std::vector<double> forward = transformed(x, 1);
      for (int k = 0; k < N; ++k) {
        const auto from = static_cast<std::size_t>(2 * ((N - k) % N));
        want[static_cast<std::size_t>(2 * k)] = forward[from];
        want[static_cast<std::size_t>(2 * k + 1)] = forward[from + 1];
      }
    } else {
      std::vector<double> conj(x);
      for (int k = 0; k < N; ++k) {
        conj[static_cast<std::size_t>(2 * k + 1)] = -conj[static_cast<std::size_t>(2 * k + 1)];
      }
      want = transformed(conj, 1);
      for (int k = 0; k < N; ++k) {
        want[static_cast<std::size_t>(2 * k + 1)] = -want[static_cast<std::size_t>(2 * k + 1)];
      }
    }
    EXPECT_TRUE(test_support::bitwise_equal(backward.data(), want.data(), n));
  }
}

// --- accuracy -----------------------------------------------------------------------

// Largest error of one output point accepted, in error units, at every
// length. Measured (seeded random data, both directions) the worst point sits
// between 0.9 units at 64 doubles and 2.4 at 2^20 doubles, rising slowly as
// the largest of more points is taken; 6 keeps a margin of 2.5 or more. The
// twiddles come from the platform's cosine and sine every 64 points, with a
// short recurrence in between, so the error does not drift with length.
constexpr long double kAccuracyBound = 6;

// tools/engine_accuracy prints these figures as a table.
TEST(Accuracy, EveryLengthBothDirectionsAgainstLongDoubleOracle) {
  for (int n : all_lengths()) {
    for (const TransformAccuracy &row : transform_accuracy(n, 300 + static_cast<unsigned>(n))) {
      SCOPED_TRACE(testing::Message() << n << " doubles, direction " << row.direction);
      EXPECT_TRUE(row.guards_intact);
      EXPECT_FALSE(row.any_nan);
      EXPECT_LE(row.max_error / row.unit, kAccuracyBound);
    }
  }
}

// The two oracles agree with each other far below the engine's error, so the
// switch between them does not move the figures above.
TEST(Accuracy, OraclesAgree) {
  for (int n : {64, 1024}) {
    const std::vector<double> x = test_support::random_doubles(n, 7);
    for (int sign : {1, -1}) {
      const auto direct = test_support::reference_dft(x.data(), n, sign);
      const auto fast = test_support::reference_fft(x.data(), n, sign);
      long double worst = 0;
      for (std::size_t k = 0; k < direct.size(); ++k) {
        worst = std::max(worst, std::abs(direct[k] - fast[k]));
      }
      EXPECT_LE(worst, 1e-2L * error_unit(n, norm2(x)));
    }
  }
}

// Forward then backward gives N times the input, to rounding: about twice the
// error of one transform, scaled by N.
TEST(Accuracy, RoundTripGivesNTimesTheInput) {
  for (int n : all_lengths()) {
    SCOPED_TRACE(n);
    const std::vector<double> x = test_support::random_doubles(n, 400 + static_cast<unsigned>(n));
    Guarded g(x);
    fft_complex(n, 1, g.data());
    fft_complex(n, -1, g.data());
    EXPECT_TRUE(g.guards_intact());
    const long double N = n / 2;
    long double worst = 0;
    for (int i = 0; i < n; ++i) {
      worst = std::max(worst, std::fabs(g[i] / N - x[static_cast<std::size_t>(i)]));
    }
    // The backward transform of the forward result: its input norm is
    // sqrt(N) |x|_2, its output is N x, so per point of x the error unit is
    // error_unit / sqrt(N), twice over. Measured: at most 3.4 units (2^20
    // doubles), against the 12 accepted.
    const long double unit = error_unit(n, norm2(x)) / std::sqrt(N);
    EXPECT_LE(worst / unit, 2 * kAccuracyBound);
  }
}

} // namespace
