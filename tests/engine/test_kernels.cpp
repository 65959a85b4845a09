// Tests of the fixed-size kernels: the two-point butterfly, the four-point
// kernels (natural order) and the eight- and sixteen-point kernels with their
// odd-block variants (bit-reversed order).
//
// Every kernel runs inside a guarded buffer: the NaN guards around the block
// must survive, and a kernel that read one would turn its results into NaN.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fft/kernels/kernels.h"
#include "fft/reorder/reorder.h"
#include "fft/simd/paths.h"
#include "tests/support/engine_support.h"

namespace {

using namespace fft_internal;
using test_support::bit_reverse;
using test_support::cld;
using test_support::Guarded;

// The stored constants the kernels are defined with.
constexpr double c4 = 0.7071067811865476;
constexpr double c8 = 0.9238795325112867;
constexpr double s8 = 0.3826834323650898;
constexpr double c16 = 0.9807852804032304;
constexpr double s16 = 0.19509032201612828;
constexpr double c316 = 0.8314696123025452;
constexpr double s316 = 0.5555702330196022;

using Kernel = void (*)(double *);

enum class Order { natural, bit_reversed };
enum class Transform { forward, backward, odd };

struct KernelInfo {
  const char *name;
  Kernel run;
  int n; // doubles
  Order order;
  Transform transform;
};

const KernelInfo kKernels[] = {
    {"fft_kernel2", fft_kernel2, 4, Order::natural, Transform::forward},
    {"fft_kernel4_forward", fft_kernel4_forward, 8, Order::natural, Transform::forward},
    {"fft_kernel4_backward", fft_kernel4_backward, 8, Order::natural, Transform::backward},
    {"fft_kernel8", fft_kernel8, 16, Order::bit_reversed, Transform::forward},
    {"fft_kernel8_odd", fft_kernel8_odd, 16, Order::bit_reversed, Transform::odd},
    {"fft_kernel16", fft_kernel16, 32, Order::bit_reversed, Transform::forward},
    {"fft_kernel16_odd", fft_kernel16_odd, 32, Order::bit_reversed, Transform::odd},
};

// Runs `kernel` on a copy of `input` inside a guarded buffer and returns the
// block afterwards; fails the test if a guard double was touched.
std::vector<double> run_guarded(Kernel kernel, const std::vector<double> &input) {
  const int n = static_cast<int>(input.size());
  Guarded g(n);
  for (int i = 0; i < n; ++i) {
    g[i] = input[static_cast<std::size_t>(i)];
  }
  kernel(g.data());
  EXPECT_TRUE(g.guards_intact());
  EXPECT_FALSE(g.any_nan());
  return std::vector<double>(g.data(), g.data() + n);
}

std::vector<double> impulse(int n, int point) {
  std::vector<double> v(static_cast<std::size_t>(n), 0.0);
  v[static_cast<std::size_t>(2 * point)] = 1.0;
  return v;
}

// Interleaved doubles from (re, im) pairs.
std::vector<double> points(std::initializer_list<std::pair<double, double>> list) {
  std::vector<double> v;
  for (const auto &[re, im] : list) {
    v.push_back(re);
    v.push_back(im);
  }
  return v;
}

std::vector<double> repeat(int count, double re, double im) {
  std::vector<double> v;
  for (int k = 0; k < count; ++k) {
    v.push_back(re);
    v.push_back(im);
  }
  return v;
}

std::vector<double> concat(std::vector<double> a, const std::vector<double> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void expect_points_equal(const std::vector<double> &got, const std::vector<double> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << (i % 2 == 0 ? "real" : "imaginary") << " part of position "
                               << i / 2;
  }
}

// Results that are exact: every output is reached through additions of exact
// values only, or through a single product of 1 with a stored constant.
TEST(Kernels, ExactResultsOnSimpleInputs) {
  struct Case {
    std::string what;
    Kernel kernel;
    std::vector<double> input;
    std::vector<double> want;
  };
  const std::vector<double> i4 = repeat(4, 0, 1);
  const std::vector<double> minus_i4 = repeat(4, 0, -1);
  const Case cases[] = {
      {"kernel2 on (1,2), (3,4)", fft_kernel2, points({{1, 2}, {3, 4}}),
       points({{4, 6}, {-2, -2}})},
      {"kernel2 on an impulse at point 1", fft_kernel2, impulse(4, 1), points({{1, 0}, {-1, 0}})},
      {"kernel4_forward on (1,2) .. (7,8)", fft_kernel4_forward,
       points({{1, 2}, {3, 4}, {5, 6}, {7, 8}}), points({{16, 20}, {0, -8}, {-4, -4}, {-8, 0}})},
      {"kernel4_backward on (1,2) .. (7,8)", fft_kernel4_backward,
       points({{1, 2}, {3, 4}, {5, 6}, {7, 8}}), points({{16, 20}, {-8, 0}, {-4, -4}, {0, -8}})},
      {"kernel4_forward on an impulse at point 1", fft_kernel4_forward, impulse(8, 1),
       points({{1, 0}, {0, 1}, {-1, 0}, {0, -1}})},
      {"kernel4_backward on an impulse at point 1", fft_kernel4_backward, impulse(8, 1),
       points({{1, 0}, {0, -1}, {-1, 0}, {0, 1}})},
      {"kernel4_forward on all ones", fft_kernel4_forward, repeat(4, 1, 0),
       concat(points({{4, 0}}), repeat(3, 0, 0))},
      {"kernel4_backward on all ones", fft_kernel4_backward, repeat(4, 1, 0),
       concat(points({{4, 0}}), repeat(3, 0, 0))},
      {"kernel8 on all ones", fft_kernel8, repeat(8, 1, 0),
       concat(points({{8, 0}}), repeat(7, 0, 0))},
      {"kernel16 on all ones", fft_kernel16, repeat(16, 1, 0),
       concat(points({{16, 0}}), repeat(15, 0, 0))},
      {"kernel8 on an impulse at point 1", fft_kernel8, impulse(16, 1),
       points({{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {c4, c4}, {-c4, -c4}, {-c4, c4}, {c4, -c4}})},
      {"kernel8_odd on an impulse at point 4", fft_kernel8_odd, impulse(16, 4),
       concat(i4, minus_i4)},
      {"kernel8_odd on an impulse at point 1", fft_kernel8_odd, impulse(16, 1),
       points({{c8, s8},
               {-c8, -s8},
               {-s8, c8},
               {s8, -c8},
               {s8, c8},
               {-s8, -c8},
               {-c8, s8},
               {c8, -s8}})},
      {"kernel16 on an impulse at point 1", fft_kernel16, impulse(32, 1),
       points({{1, 0},
               {-1, 0},
               {0, 1},
               {0, -1},
               {c4, c4},
               {-c4, -c4},
               {-c4, c4},
               {c4, -c4},
               {c8, s8},
               {-c8, -s8},
               {-s8, c8},
               {s8, -c8},
               {s8, c8},
               {-s8, -c8},
               {-c8, s8},
               {c8, -s8}})},
      {"kernel16_odd on an impulse at point 8", fft_kernel16_odd, impulse(32, 8),
       concat(repeat(8, 0, 1), repeat(8, 0, -1))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    expect_points_equal(run_guarded(c.kernel, c.input), c.want);
  }
  for (const KernelInfo &k : kKernels) {
    SCOPED_TRACE(std::string(k.name) + " on an impulse at point 0");
    expect_points_equal(run_guarded(k.run, impulse(k.n, 0)), repeat(k.n / 2, 1, 0));
  }
}

// z * psi^e with psi = exp(+i*pi/16), rounded the way the kernels define their
// twiddle products: psi^(8t + r) = i^t * psi^r, where psi^r is a plain
// four-multiplication product with the stored (cos, sin) of r*pi/16, except
// psi^4 = w, which takes the two-multiplication form ((p - q)*c4, (p + q)*c4).
// Multiplying by i and negating are exact, so this is the only rounding.
struct Point {
  double re;
  double im;
};

Point times_psi(Point z, int e) {
  e = ((e % 32) + 32) % 32;
  const double p = z.re;
  const double q = z.im;
  Point r{};
  switch (e % 8) {
  case 0:
    r = {p, q};
    break;
  case 1:
    r = {p * c16 - q * s16, p * s16 + q * c16};
    break;
  case 2:
    r = {p * c8 - q * s8, p * s8 + q * c8};
    break;
  case 3:
    r = {p * c316 - q * s316, p * s316 + q * c316};
    break;
  case 4:
    r = {(p - q) * c4, (p + q) * c4};
    break;
  case 5:
    r = {p * s316 - q * c316, p * c316 + q * s316};
    break;
  case 6:
    r = {p * s8 - q * c8, p * c8 + q * s8};
    break;
  default:
    r = {p * s16 - q * c16, p * c16 + q * s16};
    break;
  }
  for (int t = 0; t < e / 8; ++t) {
    r = {-r.im, r.re};
  }
  return r;
}

// A single non-zero point z at j meets at most one twiddle product on its way
// to each output (two in the odd sixteen-point kernel: its twiddle, then the
// 8-point network's w), every other step adding exact zeros or exchanging
// parts. So each output is known to the last bit from the product forms alone:
// this catches a full complex product used in place of the two-multiplication
// forms for w and w^3, a wrong sign or factor, and a misplaced output.
TEST(Kernels, SinglePointInputsFollowTheProductFormsBitForBit) {
  const std::vector<double> values = test_support::random_doubles(2 * 16 * 4, 77);
  for (const KernelInfo &k : kKernels) {
    const int points_n = k.n / 2;
    const int bits = test_support::log2_exact(points_n);
    for (int j = 0; j < points_n; ++j) {
      for (int trial = 0; trial < 4; ++trial) {
        const std::size_t at = static_cast<std::size_t>(2 * (4 * j + trial));
        const Point z{values[at], values[at + 1]};
        std::vector<double> input(static_cast<std::size_t>(k.n), 0.0);
        input[static_cast<std::size_t>(2 * j)] = z.re;
        input[static_cast<std::size_t>(2 * j + 1)] = z.im;
        std::vector<double> want;
        for (int m = 0; m < points_n; ++m) {
          Point r{};
          if (k.order == Order::natural) {
            // exp(+-2*pi*i*j*m/N): N = 2 or 4, no products at all.
            const int sign = k.transform == Transform::backward ? -1 : 1;
            r = times_psi(z, sign * 32 * j * m / points_n);
          } else if (k.transform == Transform::forward) {
            r = times_psi(z, 32 * j * bit_reverse(m, bits) / points_n);
          } else if (points_n == 8) {
            // exp(+i*pi*j*(2k + 1)/8) = psi^(2j(2k + 1)).
            r = times_psi(z, 2 * j * (2 * bit_reverse(m, bits) + 1));
          } else {
            // Half u (positions 0-7) or v (8-15): twiddle psi^j or psi^(3j),
            // then the 8-point network's w^((j mod 8)*k') at its output k'.
            const int half = m / 8;
            const int kp = bit_reverse(m % 8, 3);
            r = times_psi(times_psi(z, half == 0 ? j : 3 * j), 4 * (j % 8) * kp);
          }
          want.push_back(r.re);
          want.push_back(r.im);
        }
        SCOPED_TRACE(std::string(k.name) + ", point " + std::to_string(j));
        expect_points_equal(run_guarded(k.run, input), want);
      }
    }
  }
}

// Random blocks against the long-double oracles: the plain kernels against the
// direct DFT (in bit-reversed order for 8 and 16 points), the odd kernels
// against the direct odd-block transform. The bound is the usual one for a
// radix-2-like network, max |error| <= 2*log2(N)*eps*||x||_2; over 20000 blocks
// the largest observed error is about 0.7, 1.2, 2.7 and 3.3 eps*||x||_2 for
// N = 2, 4, 8 and 16, against bounds of 2, 4, 6 and 8.
TEST(Kernels, AgreeWithLongDoubleOracles) {
  for (const KernelInfo &k : kKernels) {
    SCOPED_TRACE(k.name);
    const int points_n = k.n / 2;
    const long double bound =
        2.0L * test_support::log2_exact(points_n) * static_cast<long double>(DBL_EPSILON);
    for (std::uint64_t seed = 1; seed <= 500; ++seed) {
      const std::vector<double> x = test_support::random_doubles(k.n, seed);
      const std::vector<double> out = run_guarded(k.run, x);
      long double norm = 0;
      for (double d : x) {
        norm += static_cast<long double>(d) * d;
      }
      norm = std::sqrt(norm);
      long double err = 0;
      if (k.transform == Transform::odd) {
        err = test_support::max_abs_error_bitrev(out.data(),
                                                 test_support::reference_odd_dft(x.data(), k.n));
      } else {
        const int sign = k.transform == Transform::backward ? -1 : 1;
        const std::vector<cld> ref = test_support::reference_dft(x.data(), k.n, sign);
        err = k.order == Order::natural ? test_support::max_abs_error(out.data(), ref)
                                        : test_support::max_abs_error_bitrev(out.data(), ref);
      }
      ASSERT_LE(err, bound * norm) << "seed " << seed;
    }
  }
}

TEST(Kernels, Kernel4BackwardIsForwardWithPositionsOneAndThreeExchanged) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const std::vector<double> x = test_support::random_doubles(8, seed);
    const std::vector<double> fwd = run_guarded(fft_kernel4_forward, x);
    const std::vector<double> bwd = run_guarded(fft_kernel4_backward, x);
    const std::vector<double> swapped = {fwd[0], fwd[1], fwd[6], fwd[7],
                                         fwd[4], fwd[5], fwd[2], fwd[3]};
    ASSERT_TRUE(test_support::bitwise_equal(bwd.data(), swapped.data(), 8)) << "seed " << seed;
  }
}

// Integers of magnitude below 2^50 keep every sum of the two- and four-point
// kernels below 2^53, so the results are exact: compared with the transform
// in 64-bit integers, and a forward-backward round trip gives exactly N times
// the input.
TEST(Kernels, TwoAndFourPointKernelsExactOnLargeIntegers) {
  const std::vector<double> r = test_support::random_doubles(8 * 100, 11);
  for (int t = 0; t < 100; ++t) {
    std::int64_t v[8];
    std::vector<double> x(8);
    for (int i = 0; i < 8; ++i) {
      v[i] = static_cast<std::int64_t>(std::ldexp(r[static_cast<std::size_t>(8 * t + i)], 49));
      x[static_cast<std::size_t>(i)] = static_cast<double>(v[i]);
    }
    SCOPED_TRACE("block " + std::to_string(t));

    // Forward: X[k] = sum_j x_j i^(jk); backward: i^(-jk).
    for (const int sign : {1, -1}) {
      std::vector<double> want;
      for (int k = 0; k < 4; ++k) {
        std::int64_t re = 0;
        std::int64_t im = 0;
        for (int j = 0; j < 4; ++j) {
          const std::int64_t xr = v[2 * j];
          const std::int64_t xi = v[2 * j + 1];
          switch (((sign * j * k) % 4 + 4) % 4) {
          case 0:
            re += xr, im += xi;
            break;
          case 1:
            re -= xi, im += xr;
            break;
          case 2:
            re -= xr, im -= xi;
            break;
          default:
            re += xi, im -= xr;
            break;
          }
        }
        want.push_back(static_cast<double>(re));
        want.push_back(static_cast<double>(im));
      }
      expect_points_equal(run_guarded(sign > 0 ? fft_kernel4_forward : fft_kernel4_backward, x),
                          want);
    }

    const std::vector<double> round4 =
        run_guarded(fft_kernel4_backward, run_guarded(fft_kernel4_forward, x));
    const std::vector<double> x2(x.begin(), x.begin() + 4);
    const std::vector<double> round2 = run_guarded(fft_kernel2, run_guarded(fft_kernel2, x2));
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(round4[i], 4 * x[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(round2[i], 2 * x2[i]);
    }
  }
}

// The sixteen-point kernel's first half is an 8-point network on the sums
// x_j + x_{j+8}, operation for operation the eight-point kernel.
TEST(Kernels, Kernel16FirstHalfIsKernel8OnFoldedSums) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const std::vector<double> x = test_support::random_doubles(32, seed);
    const std::vector<double> out16 = run_guarded(fft_kernel16, x);
    std::vector<double> sums(16);
    for (std::size_t i = 0; i < 16; ++i) {
      sums[i] = x[i] + x[i + 16];
    }
    const std::vector<double> out8 = run_guarded(fft_kernel8, sums);
    ASSERT_TRUE(test_support::bitwise_equal(out16.data(), out8.data(), 16)) << "seed " << seed;
  }
}

// The kernels that store straight into natural order are the kernel followed
// by its fixed reordering, bit for bit, on random data (one case with both
// signs of zero among it).
TEST(Kernels, NaturalOrderKernelsAreKernelThenReorderBitForBit) {
  struct Case {
    const char *name;
    Kernel fused;
    Kernel kernel;
    Kernel reorder;
    int n;
  };
  const Case cases[] = {
      {"fft_kernel8_forward", fft_kernel8_forward, fft_kernel8, fft_bitrev8, 16},
      {"fft_kernel8_backward", fft_kernel8_backward, fft_kernel8, fft_bitrev8_negated, 16},
      {"fft_kernel16_forward", fft_kernel16_forward, fft_kernel16, fft_bitrev16, 32},
      {"fft_kernel16_backward", fft_kernel16_backward, fft_kernel16, fft_bitrev16_negated, 32},
  };
  for (const Case &c : cases) {
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
      std::vector<double> x = test_support::random_doubles(c.n, seed);
      if (seed == 1) {
        x[0] = -0.0;
        x[1] = 0.0;
        x[5] = -0.0;
      }
      const std::vector<double> fused = run_guarded(c.fused, x);
      Guarded g(x);
      c.kernel(g.data());
      c.reorder(g.data());
      ASSERT_TRUE(g.guards_intact()) << c.name;
      ASSERT_TRUE(test_support::bitwise_equal(fused.data(), g.data(), c.n))
          << c.name << " seed " << seed;
    }
  }
}

// Each path runs the 8- and 16-point kernels in its own layout (one point of
// 1, 2 or 4 blocks to a vector; one point to a register for the whole
// transforms of 16 and 32 doubles): those, the routines that finish 64
// and 128 doubles and the leaves of 256 and 512 doubles of both kinds (whose
// 16 blocks split 11 and 5 or 10 and 6 between the kernels, leaving rests of
// every size) must give the scalar path's bits on every path the processor
// runs, on inputs where a regrouped sum or a lost sign of zero would show.
TEST(KernelsOnEveryPath, TheKernelsOfEveryPathGiveTheScalarBits) {
  struct Run {
    const char *name;
    int n; // doubles
    void (*run)(const engine_path &, int, double *);
  };
  const Run runs[] = {
      {"kernel8_forward", 16, [](const engine_path &p, int, double *a) { p.kernel8_forward(a); }},
      {"kernel8_backward", 16, [](const engine_path &p, int, double *a) { p.kernel8_backward(a); }},
      {"kernel16_forward", 32, [](const engine_path &p, int, double *a) { p.kernel16_forward(a); }},
      {"kernel16_backward", 32,
       [](const engine_path &p, int, double *a) { p.kernel16_backward(a); }},
      {"blocks_small", 64, [](const engine_path &p, int n, double *a) { p.blocks_small(n, a); }},
      {"blocks_small", 128, [](const engine_path &p, int n, double *a) { p.blocks_small(n, a); }},
      {"plain leaf", 256, [](const engine_path &p, int n, double *a) { p.leaf(n, 1, a); }},
      {"odd leaf", 256, [](const engine_path &p, int n, double *a) { p.leaf(n, 0, a); }},
      {"plain leaf", 512, [](const engine_path &p, int n, double *a) { p.leaf(n, 1, a); }},
      {"odd leaf", 512, [](const engine_path &p, int n, double *a) { p.leaf(n, 0, a); }},
  };
  const std::string before = fft_isa();
  for (const Run &r : runs) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      // Seeds 1 to 20: zeros of random signs only, then mostly zeros with a
      // few small integers (exact zeros all through the networks), then
      // random values over wide exponents.
      const std::vector<double> r0 = test_support::random_doubles(r.n, seed);
      std::vector<double> x(r0.size());
      for (std::size_t k = 0; k < x.size(); ++k) {
        const int i = static_cast<int>(k);
        const bool negative = r0[k] < 0;
        if (seed <= 7) {
          x[k] = negative ? -0.0 : 0.0;
        } else if (seed <= 14) {
          x[k] = (i * 7 + static_cast<int>(seed)) % 11 == 0 ? std::floor(8 * r0[k])
                                                            : (negative ? -0.0 : 0.0);
        } else {
          x[k] = std::ldexp(r0[k], (i * 37 + static_cast<int>(seed)) % 601 - 300);
        }
      }
      ASSERT_TRUE(fft_force_isa("scalar"));
      std::vector<double> expected = x;
      r.run(current_path(), r.n, expected.data());
      for (int i = 0; i < fft_isa_count(); ++i) {
        const char *name = fft_isa_name(i);
        if (!fft_force_isa(name)) {
          continue; // a path this processor lacks
        }
        Guarded g(x);
        r.run(current_path(), r.n, g.data());
        ASSERT_TRUE(g.guards_intact()) << name << " " << r.name << " " << r.n;
        ASSERT_TRUE(test_support::bitwise_equal(expected.data(), g.data(), r.n))
            << name << " " << r.name << " " << r.n << " seed " << seed;
      }
    }
  }
  ASSERT_TRUE(fft_force_isa(before.c_str()));
}

} // namespace
