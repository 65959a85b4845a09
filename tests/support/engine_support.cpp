/*
 * Builds guarded input buffers, computes Fourier transforms independently in long double, and
 * measures how far the engine's output lies from them. Arrays hold interleaved real and imaginary
 * parts, so n doubles are n/2 complex points. transform_accuracy ties the pieces together: seeded
 * random input goes through an oracle once, then through fft_complex in each direction inside a
 * fresh Guarded, and the errors, guard state and NaN state go into one row per direction. The
 * functions share no mutable state.
 */
#include "tests/support/engine_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "fft/fft.h"

namespace test_support {

namespace {

constexpr std::uint64_t kGuardBits = 0x7ff8dead'beefcafeULL;

double guard_value() {
  double d;
  std::memcpy(&d, &kGuardBits, sizeof d);
  return d;
}

// Compares bits because a NaN is unequal even to itself. A NaN with any other payload counts as an
// overwritten guard.
bool is_guard(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits == kGuardBits;
}

const long double kPi = 3.141592653589793238462643383279502884L;

} // namespace

// The block starts out zeroed between the guards. With n = 32 the buffer has 48 doubles: guards at
// 0 to 7 and 40 to 47, the block at 8 to 39.
Guarded::Guarded(int n) : n_(n), buf_(static_cast<std::size_t>(n) + 2 * kGuard, 0.0) {
  for (int i = 0; i < kGuard; ++i) {
    buf_[static_cast<std::size_t>(i)] = guard_value();
    buf_[static_cast<std::size_t>(n) + kGuard + static_cast<std::size_t>(i)] = guard_value();
  }
}

Guarded::Guarded(const std::vector<double> &values) : Guarded(static_cast<int>(values.size())) {
  std::copy(values.begin(), values.end(), data());
}

std::vector<double> Guarded::values() const {
  return {data(), data() + n_};
}

bool Guarded::guards_intact() const {
  for (int i = 0; i < kGuard; ++i) {
    if (!is_guard(buf_[static_cast<std::size_t>(i)]) ||
        !is_guard(buf_[static_cast<std::size_t>(n_) + kGuard + static_cast<std::size_t>(i)])) {
      return false;
    }
  }
  return true;
}

// Scans the block alone, since the guards are NaN themselves.
bool Guarded::any_nan() const {
  for (int i = 0; i < n_; ++i) {
    if (std::isnan(data()[i])) {
      return true;
    }
  }
  return false;
}

// The standard fixes the generator's sequence but not how the distribution maps it to doubles, so
// a seed repeats its values only within one standard library.
std::vector<double> random_doubles(int n, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double &d : v) {
    d = dist(gen);
  }
  return v;
}

int bit_reverse(int p, int bits) {
  int r = 0;
  for (int b = 0; b < bits; ++b) {
    // Takes bits from the lowest up and pushes each in from the right. For p = 3 and bits = 4, r
    // runs 1, 3, 6, 12.
    r = (r << 1) | ((p >> b) & 1);
  }
  return r;
}

// Gives the exponent of the first power of two not below n, exact only when n is one: 8 gives 3,
// but so does 5. For n = 1 it is 0.
int log2_exact(int n) {
  int b = 0;
  while ((1 << b) < n) {
    ++b;
  }
  return b;
}

std::vector<cld> to_points(const double *a, int n) {
  std::vector<cld> z(static_cast<std::size_t>(n / 2));
  for (int k = 0; k < n / 2; ++k) {
    z[static_cast<std::size_t>(k)] = cld(a[2 * k], a[2 * k + 1]);
  }
  return z;
}

std::vector<cld> reference_dft(const double *a, int n, int sign) {
  const int N = n / 2;
  const std::vector<cld> x = to_points(a, n);
  std::vector<cld> X(static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) {
    cld sum = 0;
    for (int j = 0; j < N; ++j) {
      // The product is formed in 64 bits because j * k can exceed an int for long arrays.
      const long long r = (static_cast<long long>(j) * k) % N;
      const long double angle = sign * 2 * kPi * static_cast<long double>(r) / N;
      sum += x[static_cast<std::size_t>(j)] * cld(cosl(angle), sinl(angle));
    }
    X[static_cast<std::size_t>(k)] = sum;
  }
  return X;
}

std::vector<cld> reference_odd_dft(const double *a, int n) {
  const int N = n / 2;
  const std::vector<cld> x = to_points(a, n);
  std::vector<cld> Y(static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) {
    cld sum = 0;
    for (int j = 0; j < N; ++j) {
      // exp(+i*pi*j*(2k+1)/N), reduced modulo 2N.
      const long long r = (static_cast<long long>(j) * (2 * k + 1)) % (2 * N);
      // The half step in frequency makes r repeat after 2N, not N. With N = 4, j = 3, k = 1, r is
      // 9 mod 8 = 1 and the angle pi/4.
      const long double angle = kPi * static_cast<long double>(r) / N;
      sum += x[static_cast<std::size_t>(j)] * cld(cosl(angle), sinl(angle));
    }
    Y[static_cast<std::size_t>(k)] = sum;
  }
  return Y;
}

std::vector<cld> reference_fft(const double *a, int n, int sign) {
  const int N = n / 2;
  const int bits = log2_exact(N);
  std::vector<cld> z(static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) {
    // Scattering the input in bit-reversed order lets the in-place butterflies finish in natural
    // order. N must be a power of two.
    z[static_cast<std::size_t>(bit_reverse(k, bits))] = cld(a[2 * k], a[2 * k + 1]);
  }
  // Iterative radix-2 decimation in time; every twiddle straight from cosl/sinl.
  for (int len = 2; len <= N; len *= 2) {
    const int half = len / 2;
    // With j outside the block loop, each twiddle is computed once per length and reused by every
    // block.
    for (int j = 0; j < half; ++j) {
      const long double angle = sign * 2 * kPi * j / len;
      const cld w(cosl(angle), sinl(angle));
      for (int start = 0; start < N; start += len) {
        const cld u = z[static_cast<std::size_t>(start + j)];
        const cld v = z[static_cast<std::size_t>(start + j + half)] * w;
        z[static_cast<std::size_t>(start + j)] = u + v;
        z[static_cast<std::size_t>(start + j + half)] = u - v;
      }
    }
  }
  return z;
}

// A NaN distance leaves worst unchanged, because std::max keeps its first argument when the
// comparison is false. Callers therefore need any_nan() as well as this result.
long double max_abs_error(const double *a, const std::vector<cld> &ref) {
  long double worst = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    worst = std::max(worst, std::abs(cld(a[2 * k], a[2 * k + 1]) - ref[k]));
  }
  return worst;
}

long double max_magnitude(const std::vector<cld> &ref) {
  long double worst = 0;
  for (const cld &z : ref) {
    worst = std::max(worst, std::abs(z));
  }
  return worst;
}

long double max_abs_error_bitrev(const double *a, const std::vector<cld> &ref) {
  const int bits = log2_exact(static_cast<int>(ref.size()));
  long double worst = 0;
  for (std::size_t p = 0; p < ref.size(); ++p) {
    const cld want = ref[static_cast<std::size_t>(bit_reverse(static_cast<int>(p), bits))];
    worst = std::max(worst, std::abs(cld(a[2 * p], a[2 * p + 1]) - want));
  }
  return worst;
}

// Stricter than ==: 0.0 and -0.0 differ, while NaNs with identical bits match.
bool bitwise_equal(const double *a, const double *b, int n) {
  return std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(n)) == 0;
}

long double norm2(const std::vector<double> &x) {
  long double s = 0;
  for (double d : x) {
    s += static_cast<long double>(d) * d;
  }
  return std::sqrt(s);
}

long double error_unit(int n, long double input_norm) {
  const int levels = log2_exact(n / 2);
  const long double eps = std::numeric_limits<double>::epsilon();
  // A single point has zero levels; counting at least one keeps the unit from collapsing to zero.
  // For n = 2048 there are 10 levels.
  return eps * std::sqrt(static_cast<long double>(levels < 1 ? 1 : levels)) * input_norm;
}

std::vector<cld> reference_forward(const std::vector<double> &x) {
  const int n = static_cast<int>(x.size());
  return n <= 1024 ? reference_dft(x.data(), n, +1) : reference_fft(x.data(), n, +1);
}

std::vector<cld> mirrored(const std::vector<cld> &forward) {
  const std::size_t N = forward.size();
  std::vector<cld> out(N);
  for (std::size_t k = 0; k < N; ++k) {
    // The outer modulo sends k = 0 to point 0 instead of one past the end. For N = 4 the order
    // read is 0, 3, 2, 1.
    out[k] = forward[(N - k) % N];
  }
  return out;
}

std::vector<TransformAccuracy> transform_accuracy(int n, std::uint64_t seed) {
  const std::vector<double> x = random_doubles(n, seed);
  const std::vector<cld> forward = reference_forward(x);
  std::vector<TransformAccuracy> rows;
  for (const int direction : {1, -1}) {
    const std::vector<cld> want = direction > 0 ? forward : mirrored(forward);
    // fft_complex overwrites its array, so each direction starts from a new copy of x.
    Guarded g(x);
    fft_complex(n, direction, g.data());
    TransformAccuracy row;
    row.direction = direction;
    row.max_error = max_abs_error(g.data(), want);
    row.max_output = max_magnitude(want);
    row.input_norm = norm2(x);
    row.unit = error_unit(n, row.input_norm);
    row.guards_intact = g.guards_intact();
    row.any_nan = g.any_nan();
    rows.push_back(row);
  }
  return rows;
}

} // namespace test_support
