// Measures the round-off of products by factors (convolve_by_factors(),
// whole.h): the cyclic convolution of length L = n/2 and one or two complex
// convolutions modulo real factors of x^L + 1, for the limb patterns of
// tools/adversary.h at the longest products that take them at n = 2^LOG2N
// doubles: both operands of 13L/16 limbs (three factors, L + 5L/8 - 1
// coefficients) or of 3L/4 limbs (two factors).
//
//   roundoff_factors K LOG2N [three | two] [square | product] [LENGTHS]
//
// One line per pattern: the extremes, alternating and random limbs, and the
// blocks of H high and H low limbs for every H of LENGTHS ("1-64,96", or
// "default": 1 to 64 and the powers of two from 128 up), the second operand
// of a product shifted by a quarter period, both with their top limb high;
// then the worst. Each line gives the largest distance of a value rounded on
// the way to the coefficients, that of the convolution of n doubles on the
// same limbs, and whether the coefficients of the two are equal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "driver/core/convolution.h"
#include "driver/core/limbs.h"
#include "driver/core/whole.h"
#include "tools/adversary.h"

namespace {

struct Result {
  double distance = 0;
  double plain = 0; // the convolution of n doubles on the same limbs
  bool exact = false;
};

// The product of limbs a and b (b empty: squares a) by factors, against the
// convolution of n doubles.
Result measure(std::size_t n, const std::vector<double> &a, const std::vector<double> &b) {
  const bool square = b.empty();
  const std::size_t la = a.size();
  const std::size_t lb = square ? la : b.size();
  const std::size_t coefficients = la + lb - 1;
  std::vector<double> x(fftmul::factors_doubles(n, coefficients), 0.0);
  std::vector<double> y(square ? 0 : n / 2, 0.0);
  std::copy(a.begin(), a.end(), x.begin());
  std::copy(b.begin(), b.end(), y.begin());
  fftmul::RoundingReport report;
  Result r;
  if (!fftmul::convolve_by_factors(n, la, lb, x.data(), square ? nullptr : y.data(), 1, report)) {
    std::fprintf(stderr, "out of memory\n");
    std::exit(1);
  }
  r.distance = std::isnan(report.max_distance) ? 1.0 : report.max_distance;
  std::vector<double> wa(n, 0.0);
  std::vector<double> wb(square ? 0 : n, 0.0);
  std::copy(a.begin(), a.end(), wa.begin());
  std::copy(b.begin(), b.end(), wb.begin());
  fftmul::convolve(n, wa.data(), square ? nullptr : wb.data());
  const fftmul::RoundingReport plain = fftmul::round_coefficients(n, coefficients, wa.data());
  r.plain = plain.max_distance;
  r.exact =
      !report.spill && !plain.spill && plain.max_distance < 0.25 &&
      std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(coefficients), wa.begin());
  return r;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s K LOG2N [three | two] [square | product] [LENGTHS]\n", argv[0]);
    return 2;
  }
  const int k = std::atoi(argv[1]);
  const int log2n = std::atoi(argv[2]);
  const bool three = argc <= 3 || std::string(argv[3]) != "two";
  const bool square = argc > 4 && std::string(argv[4]) == "square";
  const std::string lengths = argc > 5 ? argv[5] : "default";
  if (k < 1 || k > fftmul::kMaxLimbDigits || log2n < 13 || log2n > 28) {
    std::fprintf(stderr, "K must be 1 to %d and LOG2N 13 to 28\n", fftmul::kMaxLimbDigits);
    return 2;
  }
  const std::size_t n = std::size_t{1} << log2n;
  const std::size_t l = n / 2;
  const std::size_t limbs = three ? (l + l / 2 + l / 8 + 1) / 2 : (l + l / 2 + 1) / 2;
  // Measured here whatever the table in whole.cpp allows for K.
  if (!fftmul::factors_fit(n, limbs, limbs, 1)) {
    std::fprintf(stderr, "not a product by factors\n");
    return 2;
  }
  const adversary::Extremes e = adversary::extremes(k);
  const char *shape = square ? "square" : "product";
  std::mt19937_64 rng(12345);
  double worst = 0;
  std::string worst_name;
  bool all_exact = true;
  const auto report = [&](const std::string &name, const Result &r) {
    std::printf(
        "k=%d n=2^%d %s factors %-7s %-12s max_distance=%.6f (whole length %.6f) exact=%s\n", k,
        log2n, three ? "three" : "two", shape, name.c_str(), r.distance, r.plain,
        r.exact ? "yes" : "NO");
    std::fflush(stdout);
    all_exact = all_exact && r.exact;
    if (r.distance > worst) {
      worst = r.distance;
      worst_name = name;
    }
  };
  for (const char *pattern : {"high", "low", "alt", "signs", "random"}) {
    std::vector<double> a;
    std::vector<double> b;
    adversary::pattern_limbs(pattern, limbs, k, rng, a);
    if (!square) {
      adversary::pattern_limbs(pattern, limbs, k, rng, b);
    }
    report(pattern, measure(n, a, b));
  }
  for (const std::size_t h : adversary::block_lengths(lengths, limbs / 2)) {
    std::vector<double> a = adversary::blocks(limbs, k, h, 0);
    a.back() = e.hi;
    std::vector<double> b;
    if (!square) {
      b = adversary::blocks(limbs, k, h, adversary::quarter_shift(h));
      b.back() = e.hi;
    }
    report("block:" + std::to_string(h), measure(n, a, b));
  }
  std::printf("k=%d n=2^%d %s factors %-7s worst %s max_distance=%.6f, all exact: %s\n", k, log2n,
              three ? "three" : "two", shape, worst_name.c_str(), worst, all_exact ? "yes" : "NO");
  return all_exact ? 0 : 1;
}
