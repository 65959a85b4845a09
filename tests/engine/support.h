// Shared test support for the transform engine: guarded buffers, random data
// and long-double oracles that are independent of the engine.
#ifndef TESTS_ENGINE_SUPPORT_H
#define TESTS_ENGINE_SUPPORT_H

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

} // namespace test_support

#endif
