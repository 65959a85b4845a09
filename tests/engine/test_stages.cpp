// Tests of the radix-4 stages: bit-for-bit agreement with a deliberately plain
// model of the twiddle generator and the butterflies, agreement with the
// stage formulas under exact twiddles, the meaning of the four quarters, the
// conjugation identities, the accuracy of the generated factors, and impulses.
#include <gtest/gtest.h>

#include <math.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fft/simd/paths.h"
#include "fft/stages/stages.h"
#include "tests/support/engine_support.h"

namespace {

using fft_internal::fft_stage;
using fft_internal::fft_stage_first_conj;
using fft_internal::fft_stage_odd;
using test_support::cld;
using test_support::Guarded;

const long double kPi = 3.141592653589793238462643383279502884L;
constexpr double kUlp = 0x1p-52; // the last place of 1

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

// The platform's cosine and sine, called through volatile pointers so that the
// compiler neither folds nor merges them: the model must see the same values
// that the stages get.
double (*volatile platform_cos)(double) = ::cos;
double (*volatile platform_sin)(double) = ::sin;

// ---------------------------------------------------------------------------
// The model. It follows the generator index by index: every index j >= 2 comes
// from j - 2 and j - 1 by the three-term recurrence, except that at an anchor
// P (a multiple of 64 with 64 <= P < N/8 - 2) the value used for P stays the
// recurrence value while the values the recurrence continues from at P and
// P + 1 are fresh ones from the platform.

struct ModelFactors {
  double c, s, c3, m3;       // cos jθ, sin jθ, cos 3jθ, -sin 3jθ
  double d1r, d1i, d3r, d3i; // odd-block stage only: D1, D3
};

constexpr double kC4 = 0.7071067811865476;

// The rotation rule of the odd-block stage: D1 and D3 from W1 = (c, s) and
// W3 = (c3, -m3) wherever these are set directly.
ModelFactors with_rotation(ModelFactors f) {
  const double a3 = f.c3;
  const double b3 = -f.m3;
  f.d1r = (f.c - f.s) * kC4;
  f.d1i = (f.c + f.s) * kC4;
  f.d3r = -(a3 + b3) * kC4;
  f.d3i = (a3 - b3) * kC4;
  return f;
}

// The triple-angle rule on a platform value or an angle addition.
ModelFactors model_triple(double cx, double sx) {
  const double t = (4.0 * sx) * cx;
  return with_rotation({cx, sx, cx - t * sx, sx - t * cx, 0, 0, 0, 0});
}

// Factors of j = 0 ... count - 1 for the per-double angle e (count = N/8).
std::vector<ModelFactors> model_factors(double e, int count) {
  const double theta = e + e;
  const double c1 = platform_cos(theta);
  const double s1 = platform_sin(theta);
  const double D = s1 * 2.0;
  const double t1 = (D * 2.0) * c1;
  const double A1 = c1 - t1 * s1;
  const double B1 = s1 - t1 * c1;
  const double E = 2.0 * B1;

  auto is_anchor = [count](int P) { return P >= 64 && P % 64 == 0 && P < count - 2; };

  std::vector<ModelFactors> used(at(count)), basis(at(count));
  used[0] = {1.0, 0.0, 1.0, 0.0, kC4, kC4, -kC4, kC4};
  if (count > 1) {
    used[1] = with_rotation({c1, s1, A1, B1, 0, 0, 0, 0});
  }
  basis = used;
  for (int j = 2; j < count; ++j) {
    if (is_anchor(j - 1)) {
      continue; // set fresh by the anchor at j - 1
    }
    const ModelFactors &a = basis[at(j - 2)];
    const ModelFactors &b = basis[at(j - 1)];
    ModelFactors f;
    f.c = a.c - D * b.s;
    f.s = a.s + D * b.c;
    f.c3 = a.c3 - E * b.m3;
    f.m3 = a.m3 + E * b.c3;
    f.d1r = a.d1r - D * b.d1i;
    f.d1i = a.d1i + D * b.d1r;
    f.d3r = a.d3r - (-E) * b.d3i;
    f.d3i = a.d3i + (-E) * b.d3r;
    used[at(j)] = f;
    basis[at(j)] = f;
    if (is_anchor(j)) {
      const double x = static_cast<double>(2 * j) * e;
      const double cx = platform_cos(x);
      const double sx = platform_sin(x);
      basis[at(j)] = model_triple(cx, sx);
      const ModelFactors next = model_triple(c1 * cx - s1 * sx, c1 * sx + s1 * cx);
      basis[at(j + 1)] = next;
      used[at(j + 1)] = next;
    }
  }
  return used;
}

// The plain stage, one butterfly at a time, on the points of x (n doubles).
std::vector<double> model_stage(const std::vector<double> &x, int n) {
  const int q = n / 8;
  const int eighth = n / 16;
  const double e = 1.5707963267948966 / static_cast<double>(n / 4);
  const std::vector<ModelFactors> f = model_factors(e, eighth);
  const double h = 0.7071067811865476;
  std::vector<double> y(x.size());
  auto re = [&](int p) { return x[at(2 * p)]; };
  auto im = [&](int p) { return x[at(2 * p + 1)]; };
  for (int j = 0; j < q; ++j) {
    const double x0r = re(j) + re(j + 2 * q), x0i = im(j) + im(j + 2 * q);
    const double x1r = re(j) - re(j + 2 * q), x1i = im(j) - im(j + 2 * q);
    const double x2r = re(j + q) + re(j + 3 * q), x2i = im(j + q) + im(j + 3 * q);
    const double x3r = re(j + q) - re(j + 3 * q), x3i = im(j + q) - im(j + 3 * q);
    const double ur = x1r - x3i, ui = x3r + x1i;
    const double vr = x3i + x1r, vi = x1i - x3r;
    double y2r, y2i, y3r, y3i;
    if (j == 0) {
      y2r = ur, y2i = ui, y3r = vr, y3i = vi;
    } else if (j < eighth) {
      const ModelFactors &w = f[at(j)];
      y2r = ur * w.c - ui * w.s;
      y2i = ui * w.c + ur * w.s;
      y3r = vi * w.m3 + vr * w.c3;
      y3i = vi * w.c3 - vr * w.m3;
    } else if (j == eighth) {
      y2r = (ur - ui) * h;
      y2i = (ur + ui) * h;
      y3r = (vi + vr) * -h;
      y3i = (vi - vr) * -h;
    } else {
      const ModelFactors &w = f[at(q - j)];
      y2r = ur * w.s - ui * w.c;
      y2i = ui * w.s + ur * w.c;
      y3r = vi * w.c3 + vr * w.m3;
      y3i = vi * w.m3 - vr * w.c3;
    }
    y[at(2 * j)] = x0r + x2r;
    y[at(2 * j + 1)] = x2i + x0i;
    y[at(2 * (j + q))] = x0r - x2r;
    y[at(2 * (j + q) + 1)] = x0i - x2i;
    y[at(2 * (j + 2 * q))] = y2r;
    y[at(2 * (j + 2 * q) + 1)] = y2i;
    y[at(2 * (j + 3 * q))] = y3r;
    y[at(2 * (j + 3 * q) + 1)] = y3i;
  }
  return y;
}

// The odd-block stage, one point group at a time.
std::vector<double> model_stage_odd(const std::vector<double> &z, int n) {
  const int M = n / 8;
  const double e = 1.5707963267948966 / static_cast<double>(4 * (n / 8));
  const std::vector<ModelFactors> f = model_factors(e, M / 2);
  const double c8 = 0.9238795325112867, s8 = 0.3826834323650898;
  std::vector<double> y(z.size());
  auto re = [&](int p) { return z[at(2 * p)]; };
  auto im = [&](int p) { return z[at(2 * p + 1)]; };
  auto mul_re = [](double a, double b, double c, double d) { return a * c - b * d; };
  auto mul_im = [](double a, double b, double c, double d) { return a * d + b * c; };
  for (int p = 0; p < M; ++p) {
    // x0 = u0 + i·u2, x1 = u0 - i·u2, x2 = u1 + i·u3, x3 = u1 - i·u3.
    const double x0r = re(p) - im(p + 2 * M), x0i = im(p) + re(p + 2 * M);
    const double x1r = re(p) + im(p + 2 * M), x1i = im(p) - re(p + 2 * M);
    const double x2r = re(p + M) - im(p + 3 * M), x2i = im(p + M) + re(p + 3 * M);
    const double x3r = re(p + M) + im(p + 3 * M), x3i = im(p + M) - re(p + 3 * M);
    double ar, ai, br, bi, cr, ci, dr, di; // W1·x0, D1·x2, W3·x1, D3·x3
    if (p == 0) {
      ar = x0r, ai = x0i;
      br = (x2r - x2i) * kC4, bi = (x2r + x2i) * kC4;
      cr = x1r, ci = x1i;
      const double yr = (x3r - x3i) * kC4, yi = (x3r + x3i) * kC4;
      dr = -yi, di = yr; // i·y
    } else {
      double w1r, w1i, d1r, d1i, w3r, w3i, d3r, d3i;
      if (p < M / 2) {
        const ModelFactors &g = f[at(p)];
        w1r = g.c, w1i = g.s, d1r = g.d1r, d1i = g.d1i;
        w3r = g.c3, w3i = -g.m3, d3r = g.d3r, d3i = g.d3i;
      } else if (p == M / 2) {
        w1r = c8, w1i = s8, d1r = s8, d1i = c8;
        w3r = s8, w3i = c8, d3r = -c8, d3i = -s8;
      } else {
        const ModelFactors &g = f[at(M - p)];
        w1r = g.d1i, w1i = g.d1r, d1r = g.s, d1i = g.c;
        w3r = -g.d3i, w3i = -g.d3r, d3r = -(-g.m3), d3i = -g.c3;
      }
      ar = mul_re(w1r, w1i, x0r, x0i), ai = mul_im(w1r, w1i, x0r, x0i);
      br = mul_re(d1r, d1i, x2r, x2i), bi = mul_im(d1r, d1i, x2r, x2i);
      cr = mul_re(w3r, w3i, x1r, x1i), ci = mul_im(w3r, w3i, x1r, x1i);
      dr = mul_re(d3r, d3i, x3r, x3i), di = mul_im(d3r, d3i, x3r, x3i);
    }
    y[at(2 * p)] = ar + br;
    y[at(2 * p + 1)] = ai + bi;
    y[at(2 * (p + M))] = ar - br;
    y[at(2 * (p + M) + 1)] = ai - bi;
    y[at(2 * (p + 2 * M))] = cr + dr;
    y[at(2 * (p + 2 * M) + 1)] = ci + di;
    y[at(2 * (p + 3 * M))] = cr - dr;
    y[at(2 * (p + 3 * M) + 1)] = ci - di;
  }
  return y;
}

// ---------------------------------------------------------------------------
// Helpers.

using StageFn = void (*)(int, double *);

// Runs a stage on a guarded copy of x and checks the guards.
std::vector<double> run(StageFn stage, const std::vector<double> &x) {
  const int n = static_cast<int>(x.size());
  Guarded g(n);
  for (int i = 0; i < n; ++i) {
    g[i] = x[at(i)];
  }
  stage(n, g.data());
  EXPECT_TRUE(g.guards_intact()) << "n = " << n;
  EXPECT_FALSE(g.any_nan()) << "n = " << n;
  return std::vector<double>(g.data(), g.data() + n);
}

std::vector<double> conjugated(std::vector<double> x) {
  for (std::size_t i = 1; i < x.size(); i += 2) {
    x[i] = -x[i];
  }
  return x;
}

// Index of the first double that differs in its bits, or -1.
int first_difference(const std::vector<double> &a, const std::vector<double> &b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

cld point(const std::vector<double> &a, int p) {
  return cld(a[at(2 * p)], a[at(2 * p + 1)]);
}

// exp(+i·pi·r/half) with r reduced modulo 2·half first, in long double.
cld unit(long long r, long long half) {
  r %= 2 * half;
  const long double angle = kPi * static_cast<long double>(r) / static_cast<long double>(half);
  return cld(cosl(angle), sinl(angle));
}

std::vector<int> lengths(int from, int to) {
  std::vector<int> v;
  for (int n = from; n <= to; n *= 2) {
    v.push_back(n);
  }
  return v;
}

// ---------------------------------------------------------------------------
// Bit-for-bit agreement with the model.

TEST(StageModel, PlainStageMatchesModelBitForBit) {
  for (int n : lengths(32, 1 << 17)) {
    const std::vector<double> x = test_support::random_doubles(n, 1000 + static_cast<unsigned>(n));
    const std::vector<double> got = run(fft_stage, x);
    const std::vector<double> want = model_stage(x, n);
    EXPECT_EQ(first_difference(got, want), -1) << "n = " << n;
  }
}

TEST(StageModel, ConjugatingStageMatchesModelOfConjugateBitForBit) {
  for (int n : lengths(32, 1 << 17)) {
    const std::vector<double> x = test_support::random_doubles(n, 2000 + static_cast<unsigned>(n));
    const std::vector<double> got = run(fft_stage_first_conj, x);
    const std::vector<double> want = model_stage(conjugated(x), n);
    EXPECT_EQ(first_difference(got, want), -1) << "n = " << n;
  }
}

TEST(StageModel, OddStageMatchesModelBitForBit) {
  for (int n : lengths(32, 1 << 17)) {
    const std::vector<double> x = test_support::random_doubles(n, 3000 + static_cast<unsigned>(n));
    const std::vector<double> got = run(fft_stage_odd, x);
    const std::vector<double> want = model_stage_odd(x, n);
    EXPECT_EQ(first_difference(got, want), -1) << "n = " << n;
  }
}

// ---------------------------------------------------------------------------
// Conjugation identities.

TEST(StageConjugate, EqualsPlainStageOnConjugatedInputBitForBit) {
  for (int n : lengths(32, 1 << 16)) {
    const std::vector<double> x = test_support::random_doubles(n, 4000 + static_cast<unsigned>(n));
    EXPECT_EQ(first_difference(run(fft_stage_first_conj, x), run(fft_stage, conjugated(x))), -1)
        << "n = " << n;
  }
}

TEST(StageConjugate, RealInputGivesTheSameNumbersAsPlainStage) {
  for (int n : lengths(32, 1 << 14)) {
    std::vector<double> x = test_support::random_doubles(n, 5000 + static_cast<unsigned>(n));
    for (std::size_t i = 1; i < x.size(); i += 2) {
      x[i] = 0.0;
    }
    const std::vector<double> a = run(fft_stage_first_conj, x);
    const std::vector<double> b = run(fft_stage, x);
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i], b[i]) << "n = " << n << ", double " << i; // -0 == +0
    }
  }
}

// ---------------------------------------------------------------------------
// The formulas with exact twiddles, in long double.

// y of the plain stage with w^j = exp(+2·pi·i·j/N) exact.
std::vector<cld> exact_stage(const std::vector<double> &x, int n) {
  const int N = n / 2, q = N / 4;
  std::vector<cld> y(at(N));
  for (int j = 0; j < q; ++j) {
    const cld x0 = point(x, j) + point(x, j + 2 * q), x1 = point(x, j) - point(x, j + 2 * q);
    const cld x2 = point(x, j + q) + point(x, j + 3 * q);
    const cld x3 = point(x, j + q) - point(x, j + 3 * q);
    const cld i(0, 1);
    y[at(j)] = x0 + x2;
    y[at(j + q)] = x0 - x2;
    y[at(j + 2 * q)] = (x1 + i * x3) * unit(2LL * j, N);
    y[at(j + 3 * q)] = (x1 - i * x3) * unit(6LL * j, N);
  }
  return y;
}

// z of the odd-block stage with W1 = w^p, D1 = w^(p+M), W3 = w^(3p),
// D3 = w^(3(p+M)), w = exp(+i·pi/N), exact.
std::vector<cld> exact_stage_odd(const std::vector<double> &z, int n) {
  const int N = n / 2, M = N / 4;
  std::vector<cld> y(at(N));
  const cld i(0, 1);
  for (int p = 0; p < M; ++p) {
    const cld u0 = point(z, p), u1 = point(z, p + M), u2 = point(z, p + 2 * M),
              u3 = point(z, p + 3 * M);
    const cld x0 = u0 + i * u2, x1 = u0 - i * u2, x2 = u1 + i * u3, x3 = u1 - i * u3;
    const cld W1 = unit(p, N), D1 = unit(p + M, N), W3 = unit(3LL * p, N),
              D3 = unit(3LL * (p + M), N);
    y[at(p)] = W1 * x0 + D1 * x2;
    y[at(p + M)] = W1 * x0 - D1 * x2;
    y[at(p + 2 * M)] = W3 * x1 + D3 * x3;
    y[at(p + 3 * M)] = W3 * x1 - D3 * x3;
  }
  return y;
}

TEST(StageAccuracy, PlainStageAgreesWithExactFormulas) {
  for (int n : lengths(32, 1 << 20)) {
    const std::vector<double> x = test_support::random_doubles(n, 6000 + static_cast<unsigned>(n));
    const std::vector<double> got = run(fft_stage, x);
    const std::vector<cld> want = exact_stage(x, n);
    const long double scale = test_support::max_magnitude(want) * kUlp;
    const long double err = test_support::max_abs_error(got.data(), want) / scale;
    EXPECT_LT(err, 8.0L) << "n = " << n;
  }
}

TEST(StageAccuracy, OddStageAgreesWithExactFormulas) {
  for (int n : lengths(32, 1 << 20)) {
    const std::vector<double> x = test_support::random_doubles(n, 7000 + static_cast<unsigned>(n));
    const std::vector<double> got = run(fft_stage_odd, x);
    const std::vector<cld> want = exact_stage_odd(x, n);
    const long double err = test_support::max_abs_error(got.data(), want);
    const long double scale = test_support::max_magnitude(want) * kUlp;
    EXPECT_LT(err, 1e-14L) << "n = " << n;
    EXPECT_LT(err / scale, 8.0L) << "n = " << n;
  }
}

// ---------------------------------------------------------------------------
// What the quarters mean: after the stage, the transforms of the quarters (the
// plain one or the odd-block one, by the kind of the quarter) are every fourth
// output of the block's own transform.

struct QuarterKinds {
  bool odd[4];
  int residue[4]; // quarter r yields the outputs 4k + residue[r]
};

void expect_quarters(StageFn stage, const QuarterKinds &kinds,
                     std::vector<cld> (*whole)(const double *, int), int n, unsigned seed) {
  const std::vector<double> x = test_support::random_doubles(n, seed);
  const std::vector<cld> X = whole(x.data(), n);
  const std::vector<double> y = run(stage, x);
  const int N = n / 2, q = N / 4;
  const long double tol = 64 * kUlp * test_support::max_magnitude(X);
  for (int r = 0; r < 4; ++r) {
    const double *quarter = y.data() + 2 * r * q;
    const std::vector<cld> Q = kinds.odd[r] ? test_support::reference_odd_dft(quarter, n / 4)
                                            : test_support::reference_dft(quarter, n / 4, 1);
    long double err = 0;
    for (int k = 0; k < q; ++k) {
      err = std::max(err, std::abs(Q[at(k)] - X[at(4 * k + kinds.residue[r])]));
    }
    EXPECT_LT(err, tol) << "n = " << n << ", quarter " << r;
  }
}

std::vector<cld> forward_dft(const double *a, int n) {
  return test_support::reference_dft(a, n, 1);
}

TEST(StageMeaning, PlainStageLeavesPlainOddPlainPlainQuarters) {
  for (int n : lengths(32, 2048)) {
    expect_quarters(fft_stage, {{false, true, false, false}, {0, 2, 1, 3}}, forward_dft, n,
                    8000 + static_cast<unsigned>(n));
  }
}

TEST(StageMeaning, OddStageLeavesPlainOddPlainOddQuarters) {
  for (int n : lengths(32, 2048)) {
    expect_quarters(fft_stage_odd, {{false, true, false, true}, {0, 2, 1, 3}},
                    test_support::reference_odd_dft, n, 9000 + static_cast<unsigned>(n));
  }
}

// ---------------------------------------------------------------------------
// The generated factors against correctly rounded cosines and sines. With the
// first quarter all ones, x1 = 1 and x3 = 0 at every j, so the plain stage
// writes w^j itself at point 2q + j and w^(3j) at 3q + j (the mirrored j as
// i·conj and -i·conj of its front factors, by exchange and sign only). The
// odd-block stage likewise writes W1 at p and W3 at 2M + p; with quarter 1 all
// ones it writes D1 and D3 there.

struct FactorError {
  long double single = 0; // w^j, W1, D1
  long double triple = 0; // w^(3j), W3, D3
};

long double distance_in_ulps(double got, long double exact) {
  const double rounded = static_cast<double>(exact);
  return std::fabs(static_cast<long double>(got) - static_cast<long double>(rounded)) / kUlp;
}

long double point_distance(const std::vector<double> &y, int p, const cld &exact) {
  return std::max(distance_in_ulps(y[at(2 * p)], exact.real()),
                  distance_in_ulps(y[at(2 * p + 1)], exact.imag()));
}

FactorError plain_factor_error(int n) {
  const int N = n / 2, q = N / 4;
  std::vector<double> x(at(n), 0.0);
  for (int j = 0; j < q; ++j) {
    x[at(2 * j)] = 1.0;
  }
  const std::vector<double> y = run(fft_stage, x);
  FactorError err;
  for (int j = 1; j < q; ++j) {
    err.single = std::max(err.single, point_distance(y, 2 * q + j, unit(2LL * j, N)));
    err.triple = std::max(err.triple, point_distance(y, 3 * q + j, unit(6LL * j, N)));
  }
  return err;
}

// The odd-block stage's factors of the points 1 ... M/2 - 1 (those of M - p are
// exchanges of them): W1 and W3 with the quarter 0 all ones (generated), D1 and
// D3 with quarter 1 all ones (carried along by the rotation rule and the
// recurrence).
FactorError odd_factor_error(int n, bool carried) {
  const int N = n / 2, M = N / 4;
  const int r = carried ? 1 : 0;
  std::vector<double> x(at(n), 0.0);
  for (int p = 0; p < M; ++p) {
    x[at(2 * (r * M + p))] = 1.0;
  }
  const std::vector<double> y = run(fft_stage_odd, x);
  FactorError err;
  for (int p = 1; p < M / 2; ++p) {
    const long long shift = r * M;
    err.single = std::max(err.single, point_distance(y, p, unit(p + shift, N)));
    err.triple = std::max(err.triple, point_distance(y, 2 * M + p, unit(3 * (p + shift), N)));
  }
  return err;
}

// Measured with glibc up to 2^20 doubles: w^j within 3.5 units (at 131072
// doubles), w^(3j) within 5; the odd-block stage's W1 within 3.5, W3 within 5,
// D1 within 4 and D3 within 4.
TEST(StageFactors, PlainStageFactorsAreCloseToCorrectlyRounded) {
  for (int n : lengths(32, 1 << 20)) {
    const FactorError err = plain_factor_error(n);
    EXPECT_LE(err.single, 4.0L) << "n = " << n;
    EXPECT_LE(err.triple, 5.0L) << "n = " << n;
  }
}

TEST(StageFactors, OddStageFactorsAreCloseToCorrectlyRounded) {
  for (int n : lengths(32, 1 << 20)) {
    const FactorError w = odd_factor_error(n, false);
    const FactorError d = odd_factor_error(n, true);
    EXPECT_LE(w.single, 4.0L) << "n = " << n;
    EXPECT_LE(w.triple, 5.0L) << "n = " << n;
    EXPECT_LE(d.single, 5.0L) << "n = " << n;
    EXPECT_LE(d.triple, 6.0L) << "n = " << n;
  }
}

// ---------------------------------------------------------------------------
// Impulses, all ones, short blocks.

std::vector<double> impulse(int n, int p, double re, double im) {
  std::vector<double> x(at(n), 0.0);
  x[at(2 * p)] = re;
  x[at(2 * p + 1)] = im;
  return x;
}

// Every double is zero except those listed (point, value).
void expect_points(const std::vector<double> &y, const std::vector<std::pair<int, cld>> &points,
                   int n) {
  std::vector<bool> listed(y.size() / 2, false);
  for (const auto &[p, v] : points) {
    listed[at(p)] = true;
    EXPECT_EQ(y[at(2 * p)], static_cast<double>(v.real())) << "n = " << n << ", point " << p;
    EXPECT_EQ(y[at(2 * p + 1)], static_cast<double>(v.imag())) << "n = " << n << ", point " << p;
  }
  for (std::size_t p = 0; p < listed.size(); ++p) {
    if (!listed[p]) {
      ASSERT_EQ(y[2 * p], 0.0) << "n = " << n << ", point " << p;
      ASSERT_EQ(y[2 * p + 1], 0.0) << "n = " << n << ", point " << p;
    }
  }
}

TEST(StageImpulse, ImpulseAtZeroReachesTheFirstPointOfEveryQuarter) {
  for (StageFn stage : {fft_stage, fft_stage_first_conj, fft_stage_odd}) {
    for (int n : lengths(32, 4096)) {
      const int q = n / 8;
      expect_points(run(stage, impulse(n, 0, 1.0, 0.0)), {{0, 1}, {q, 1}, {2 * q, 1}, {3 * q, 1}},
                    n);
    }
  }
}

TEST(StageImpulse, ImpulseAtOneGivesThePlatformFactorAndItsTripleAngle) {
  for (int n : lengths(32, 4096)) {
    const int q = n / 8;
    const double theta = 1.5707963267948966 / static_cast<double>(n / 4) * 2.0;
    const double c1 = platform_cos(theta), s1 = platform_sin(theta);
    const double t1 = ((s1 * 2.0) * 2.0) * c1;
    const cld w(c1, s1), w3(c1 - t1 * s1, -(s1 - t1 * c1));
    const std::vector<std::pair<int, cld>> want = {
        {1, 1}, {q + 1, 1}, {2 * q + 1, w}, {3 * q + 1, w3}};
    expect_points(run(fft_stage, impulse(n, 1, 1.0, 0.0)), want, n);
    expect_points(run(fft_stage_first_conj, impulse(n, 1, 1.0, 0.0)), want, n);
    // Also close to the exact values.
    const std::vector<double> y = run(fft_stage, impulse(n, 1, 1.0, 0.0));
    EXPECT_LE(point_distance(y, 2 * q + 1, unit(2, n / 2)), 1.0L);
    EXPECT_LE(point_distance(y, 3 * q + 1, unit(6, n / 2)), 2.0L);
  }
}

TEST(StageImpulse, OddStageImpulseAtQuarterOne) {
  for (int n : lengths(32, 4096)) {
    const int M = n / 8;
    expect_points(run(fft_stage_odd, impulse(n, M, 1.0, 0.0)),
                  {{0, cld(kC4, kC4)},
                   {M, cld(-kC4, -kC4)},
                   {2 * M, cld(-kC4, kC4)},
                   {3 * M, cld(kC4, -kC4)}},
                  n);
  }
}

TEST(StageImpulse, AllOnesGivesFourInTheFirstQuarter) {
  for (StageFn stage : {fft_stage, fft_stage_first_conj}) {
    for (int n : lengths(32, 4096)) {
      std::vector<double> x(at(n), 0.0);
      for (int p = 0; p < n / 2; ++p) {
        x[at(2 * p)] = 1.0;
      }
      std::vector<std::pair<int, cld>> want;
      for (int j = 0; j < n / 8; ++j) {
        want.push_back({j, 4});
      }
      expect_points(run(stage, x), want, n);
    }
  }
}

TEST(StageShort, BlocksBelowThirtyTwoDoublesAreLeftUntouched) {
  for (StageFn stage : {fft_stage, fft_stage_first_conj, fft_stage_odd}) {
    for (int n : {16, 8, 4, 0}) {
      const std::vector<double> x = test_support::random_doubles(n, 77);
      EXPECT_EQ(first_difference(run(stage, x), x), -1) << "n = " << n;
    }
  }
}

// ---------------------------------------------------------------------------
// The stages in parts, as a threaded transform runs them: parts of whole
// twiddle segments, in any order, give the bits of the whole stage, on every
// path this processor runs. Guards catch a part that writes outside its block.

using PartFn = void (*)(int, double *, int, int);

TEST(StageParts, SegmentsPerLength) {
  EXPECT_EQ(fft_internal::fft_stage_segments(32), 1);
  EXPECT_EQ(fft_internal::fft_stage_segments(1024), 1);
  EXPECT_EQ(fft_internal::fft_stage_segments(2048), 2);
  EXPECT_EQ(fft_internal::fft_stage_segments(1 << 20), 1024);
}

TEST(StageParts, PartsInAnyOrderGiveTheWholeStage) {
  const struct {
    StageFn whole;
    PartFn part;
  } stages[] = {{fft_stage, fft_internal::fft_stage_part},
                {fft_stage_first_conj, fft_internal::fft_stage_first_conj_part},
                {fft_stage_odd, fft_internal::fft_stage_odd_part}};
  const std::string default_path = fft_internal::fft_isa();
  for (int p = 0; p < fft_internal::fft_isa_count(); ++p) {
    if (!fft_internal::fft_force_isa(fft_internal::fft_isa_name(p))) {
      continue;
    }
    for (const auto &st : stages) {
      for (int n : {32, 64, 1024, 2048, 4096, 8192, 1 << 16}) {
        const std::vector<double> x = test_support::random_doubles(n, 91);
        const std::vector<double> whole = run(st.whole, x);
        const int segments = fft_internal::fft_stage_segments(n);
        // Parts of one segment, last first; then of two and three segments,
        // the middle one last; then one part past the end.
        std::vector<std::pair<int, int>> orders[3];
        for (int r = segments - 1; r >= 0; --r) {
          orders[0].push_back({64 * r, 64});
        }
        for (int r = 0; r < segments; r += 5) {
          orders[1].push_back({64 * r, 64 * 2});
          if (r + 2 < segments) {
            orders[1].push_back({64 * (r + 2), 64 * 3});
          }
        }
        std::swap(orders[1].front(), orders[1].back());
        orders[2].push_back({0, 64 * (segments + 3)});
        for (const auto &order : orders) {
          Guarded g(n);
          for (int i = 0; i < n; ++i) {
            g[i] = x[at(i)];
          }
          for (const auto &[first, count] : order) {
            st.part(n, g.data(), first, count);
          }
          EXPECT_TRUE(g.guards_intact());
          const std::vector<double> got(g.data(), g.data() + n);
          EXPECT_EQ(first_difference(got, whole), -1)
              << "n = " << n << ", path " << fft_internal::fft_isa();
        }
      }
    }
  }
  EXPECT_TRUE(fft_internal::fft_force_isa(default_path.c_str()));
}

// Two levels in one pass, as a threaded transform runs them: a block's stage
// and then its quarters' stages, against the pair in ranges of the quarters'
// segments, the cuts first and the ranges in any order, for every form and
// every path this processor runs. The ranges include single segments at both
// ends, so that the first and the middle butterflies of both levels fall in
// ranges with cuts on either side.
TEST(StagePairs, RangesInAnyOrderGiveTheBlocksStageAndItsQuarters) {
  using fft_internal::stage_form;
  const struct {
    stage_form form;
    StageFn whole;
    bool odd_block;
  } forms[] = {{stage_form::plain, fft_stage, false},
               {stage_form::plain_conj, fft_stage_first_conj, false},
               {stage_form::odd, fft_stage_odd, true}};
  const std::string default_path = fft_internal::fft_isa();
  for (int p = 0; p < fft_internal::fft_isa_count(); ++p) {
    if (!fft_internal::fft_force_isa(fft_internal::fft_isa_name(p))) {
      continue;
    }
    for (const auto &f : forms) {
      for (const int n : {1 << 14, 1 << 15, 1 << 17}) {
        const std::vector<double> x = test_support::random_doubles(n, 57);
        std::vector<double> expected = run(f.whole, x);
        const int q = n / 4;
        for (int m = 0; m < 4; ++m) {
          // Quarter 1 is odd, quarter 3 of the block's kind (tree.h).
          const bool odd = m == 1 || (m == 3 && f.odd_block);
          (odd ? fft_stage_odd : fft_stage)(q, expected.data() + m * q);
        }
        const int segments = fft_internal::fft_stage_segments(q);
        // Cut lists: none; every segment; uneven ranges with one-segment
        // ranges at both ends.
        std::vector<std::vector<int>> cut_lists = {{}, {}, {1, 3, segments / 2 + 1, segments - 1}};
        for (int c = 1; c < segments; ++c) {
          cut_lists[1].push_back(c);
        }
        if (segments < 16) {
          cut_lists[2] = {1, segments - 1};
        }
        for (const auto &cuts : cut_lists) {
          std::vector<int> edges = {0};
          edges.insert(edges.end(), cuts.begin(), cuts.end());
          edges.push_back(segments);
          Guarded g(n);
          for (int i = 0; i < n; ++i) {
            g[i] = x[at(i)];
          }
          for (const int cut : cuts) {
            fft_internal::fft_stage_pair_cut(f.form, n, g.data(), cut);
          }
          // The ranges from the second one on, the first last.
          for (std::size_t r = 1; r <= edges.size() - 1; ++r) {
            const std::size_t k = r % (edges.size() - 1);
            fft_internal::fft_stage_pair_part(f.form, n, g.data(), edges[k], edges[k + 1]);
          }
          EXPECT_TRUE(g.guards_intact());
          const std::vector<double> got(g.data(), g.data() + n);
          EXPECT_EQ(first_difference(got, expected), -1)
              << "n = " << n << ", form " << static_cast<int>(f.form) << ", " << cuts.size()
              << " cuts, path " << fft_internal::fft_isa();
        }
      }
    }
  }
  EXPECT_TRUE(fft_internal::fft_force_isa(default_path.c_str()));
}

} // namespace
