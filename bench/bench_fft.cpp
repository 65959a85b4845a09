// The engine against FFTW on the same in-place interleaved complex arrays.
//
// Each iteration is one round trip: a transform with exp(+2*pi*i*j*k/N), the
// inverse transform, and a scaling by 1/N (a power of two, exact) so the data
// stays bounded however many iterations run. Both libraries do exactly this
// work, so the ratio of their times is the ratio of their transforms.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstddef>
#include <random>
#include <vector>

#include "fft/fft.h"

namespace {

std::vector<double> random_data(std::size_t n) {
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (double &d : v) {
    d = dist(gen);
  }
  return v;
}

void scale(double *a, std::size_t n, double factor) {
  for (std::size_t i = 0; i < n; ++i) {
    a[i] *= factor;
  }
}

void set_counters(benchmark::State &state, std::size_t points) {
  // Two transforms per iteration; the usual 5 N log2 N flop count each.
  double log2n = 0;
  for (std::size_t m = points; m > 1; m /= 2) {
    log2n += 1;
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["MFlops"] = benchmark::Counter(2 * 5.0 * static_cast<double>(points) * log2n *
                                                    static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_engine(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0)); // doubles
  std::vector<double> a = random_data(static_cast<std::size_t>(n));
  const double inv = 1.0 / (n / 2);
  for (auto _ : state) {
    fft_complex(n, 1, a.data());
    fft_complex(n, -1, a.data());
    scale(a.data(), a.size(), inv);
    benchmark::DoNotOptimize(a.data());
  }
  set_counters(state, static_cast<std::size_t>(n / 2));
}

void fftw_round_trip(benchmark::State &state, unsigned flags) {
  const int n = static_cast<int>(state.range(0)); // doubles
  const int points = n / 2;
  auto *a = static_cast<fftw_complex *>(
      fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(points)));
  // Planning with FFTW_MEASURE overwrites the array, so fill it afterwards.
  fftw_plan plus = fftw_plan_dft_1d(points, a, a, FFTW_BACKWARD, flags);
  fftw_plan minus = fftw_plan_dft_1d(points, a, a, FFTW_FORWARD, flags);
  const std::vector<double> init = random_data(static_cast<std::size_t>(n));
  auto *d = reinterpret_cast<double *>(a);
  for (std::size_t i = 0; i < init.size(); ++i) {
    d[i] = init[i];
  }
  const double inv = 1.0 / points;
  for (auto _ : state) {
    fftw_execute(plus);
    fftw_execute(minus);
    scale(d, init.size(), inv);
    benchmark::DoNotOptimize(d);
  }
  fftw_destroy_plan(plus);
  fftw_destroy_plan(minus);
  fftw_free(a);
  set_counters(state, static_cast<std::size_t>(points));
}

void BM_fftw_estimate(benchmark::State &state) {
  fftw_round_trip(state, FFTW_ESTIMATE);
}
void BM_fftw_measure(benchmark::State &state) {
  fftw_round_trip(state, FFTW_MEASURE);
}

// Lengths in doubles: 2^4 (8 points) to 2^23 (4 Mi points).
BENCHMARK(BM_engine)->RangeMultiplier(4)->Range(16, 1 << 22)->Arg(1 << 23);
BENCHMARK(BM_fftw_estimate)->RangeMultiplier(4)->Range(16, 1 << 22)->Arg(1 << 23);
BENCHMARK(BM_fftw_measure)->RangeMultiplier(4)->Range(16, 1 << 22)->Arg(1 << 23);

} // namespace

BENCHMARK_MAIN();
