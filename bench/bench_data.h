// What the benchmarks share: their input data and the scaling after a round
// trip.
#ifndef BENCH_BENCH_DATA_H
#define BENCH_BENCH_DATA_H

#include <cstddef>
#include <random>
#include <vector>

namespace bench_data {

// n doubles drawn uniformly from [-1, 1), the same in every run.
inline std::vector<double> random_data(std::size_t n) {
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (double &d : v) {
    d = dist(gen);
  }
  return v;
}

// Multiplies the n doubles at a by factor.
inline void scale(double *a, std::size_t n, double factor) {
  for (std::size_t i = 0; i < n; ++i) {
    a[i] *= factor;
  }
}

} // namespace bench_data

#endif
