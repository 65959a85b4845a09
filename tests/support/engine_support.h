// Shared test support for the transform engine: guarded buffers, random data
// and long-double oracles that are independent of the engine.
#ifndef TESTS_SUPPORT_ENGINE_SUPPORT_H
#define TESTS_SUPPORT_ENGINE_SUPPORT_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

using cld = std::complex<long double>;

// n doubles surrounded by kGuard guard doubles on each side. The guards hold
// NaN with a distinctive payload: a routine that writes one is caught by
// guards_intact(), and one that reads one and uses it turns results into NaN.
class Guarded {
public:
  static constexpr int kGuard = 8;
  explicit Guarded(int n);
  // The values, with guards around them.
  explicit Guarded(const std::vector<double> &values);
  double *data() {
    return buf_.data() + kGuard;
  }
  const double *data() const {
    return buf_.data() + kGuard;
  }
  int size() const {
    return n_;
  }
  double &operator[](int i) {
    return data()[i];
  }
  std::vector<double> values() const;
  bool guards_intact() const;
  bool any_nan() const; // inside the block

private:
  int n_;
  std::vector<double> buf_;
};

// Uniform doubles in [-1, 1] from a fixed seed.
std::vector<double> random_doubles(int n, std::uint64_t seed);

// Reverses the low `bits` bits of p.
int bit_reverse(int p, int bits);
int log2_exact(int n);

// Points of an interleaved array as long-double complex values.
std::vector<cld> to_points(const double *a, int n);

// Direct DFT of N = n/2 points in long double: X[k] = sum_j x_j exp(sign*2*pi*i*j*k/N),
// with the angle reduced exactly (j*k mod N) before cosl/sinl.
std::vector<cld> reference_dft(const double *a, int n, int sign);
// Odd-block transform Y[k] = sum_j x_j exp(+i*pi*j*(2k+1)/N), direct, long double.
std::vector<cld> reference_odd_dft(const double *a, int n);
// Long-double radix-2 FFT (natural order, exp(sign*2*pi*i*j*k/N)), for long arrays.
std::vector<cld> reference_fft(const double *a, int n, int sign);

// Largest |a_k - ref_k| over all points, and largest |ref_k|.
long double max_abs_error(const double *a, const std::vector<cld> &ref);
long double max_magnitude(const std::vector<cld> &ref);
// Same error with position p of `a` compared against ref[br(p)].
long double max_abs_error_bitrev(const double *a, const std::vector<cld> &ref);

bool bitwise_equal(const double *a, const double *b, int n);

// sqrt(sum x_i^2), in long double.
long double norm2(const std::vector<double> &x);

// The unit of a transform's error: eps * sqrt(log2 N) * |x|_2, eps = 2^-52.
// |x|_2 is the rms of the exact output, and a rounding error that accumulates
// like a random walk over the log2 N levels of the transform grows with the
// square root of their number.
long double error_unit(int n, long double input_norm);

// The forward transform (exp(+2 pi i j k / N)) by the long-double oracles: the
// direct DFT while it is cheap (up to 1024 doubles), the long-double FFT with
// every twiddle straight from cosl/sinl beyond.
std::vector<cld> reference_forward(const std::vector<double> &x);

// The backward transform from the forward one: its point k is the forward
// one's point (N - k) mod N.
std::vector<cld> mirrored(const std::vector<cld> &forward);

// The engine's transform of n random doubles in one direction, against the
// oracle.
struct TransformAccuracy {
  int direction = 0;
  long double max_error = 0;  // largest distance of an output point from the oracle's
  long double max_output = 0; // largest magnitude of the oracle's points
  long double input_norm = 0; // |x|_2
  long double unit = 0;       // error_unit(n, |x|_2)
  bool guards_intact = false;
  bool any_nan = true;
};

// Both directions, forward first, for random_doubles(n, seed).
std::vector<TransformAccuracy> transform_accuracy(int n, std::uint64_t seed);

} // namespace test_support

#endif
