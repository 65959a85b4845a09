// The engine's real-input transforms against FFTW's r2c and c2r, in place on
// the same padded arrays: N real values in N + 2 doubles, which hold the
// N/2 + 1 points of the spectrum after the forward transform.
//
// Each iteration is one round trip: the forward real transform, the backward
// one, and a scaling by 1/N (a power of two, exact) so that the data stays
// bounded however many iterations run. The engine's forward transform has the
// positive exponent and FFTW's r2c the negative one; the two spectra are each
// other's conjugates and cost the same. The argument is N, the number of real
// values (the doubles of the input), so the names and columns are those of
// bench_fft and tools/bench_ratio.py reads both.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstddef>
#include <random>
#include <vector>

#include "bench/bench_data.h"
#include "fft/fft.h"

namespace {

using bench_data::random_data;
using bench_data::scale;

void set_counters(benchmark::State &state, std::size_t values) {
  // Two transforms per iteration; half the usual 5 N log2 N flop count of a
  // complex transform of N points each, as is customary for real data.
  double log2n = 0;
  for (std::size_t m = values; m > 1; m /= 2) {
    log2n += 1;
  }
  state.counters["values"] = static_cast<double>(values);
  state.counters["MFlops"] = benchmark::Counter(2 * 2.5 * static_cast<double>(values) * log2n *
                                                    static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_engine(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0)); // real values
  std::vector<double> a = random_data(static_cast<std::size_t>(n) + 2);
  const double inv = 1.0 / n;
  for (auto _ : state) {
    fft_real_forward(n, a.data(), a.data());
    fft_real_backward(n, a.data(), a.data());
    scale(a.data(), static_cast<std::size_t>(n), inv);
    benchmark::DoNotOptimize(a.data());
  }
  set_counters(state, static_cast<std::size_t>(n));
}

void fftw_round_trip(benchmark::State &state, unsigned flags) {
  const int n = static_cast<int>(state.range(0)); // real values
  auto *d = static_cast<double *>(fftw_malloc(sizeof(double) * (static_cast<std::size_t>(n) + 2)));
  auto *c = reinterpret_cast<fftw_complex *>(d);
  // Planning with FFTW_MEASURE overwrites the array, so fill it afterwards.
  fftw_plan r2c = fftw_plan_dft_r2c_1d(n, d, c, flags);
  fftw_plan c2r = fftw_plan_dft_c2r_1d(n, c, d, flags);
  const std::vector<double> init = random_data(static_cast<std::size_t>(n) + 2);
  for (std::size_t i = 0; i < init.size(); ++i) {
    d[i] = init[i];
  }
  const double inv = 1.0 / n;
  for (auto _ : state) {
    fftw_execute(r2c);
    fftw_execute(c2r);
    scale(d, static_cast<std::size_t>(n), inv);
    benchmark::DoNotOptimize(d);
  }
  fftw_destroy_plan(r2c);
  fftw_destroy_plan(c2r);
  fftw_free(d);
  set_counters(state, static_cast<std::size_t>(n));
}

void BM_fftw_estimate(benchmark::State &state) {
  fftw_round_trip(state, FFTW_ESTIMATE);
}

void BM_fftw_measure(benchmark::State &state) {
  fftw_round_trip(state, FFTW_MEASURE);
}

} // namespace

BENCHMARK(BM_engine)->RangeMultiplier(4)->Range(16, 1 << 22)->Arg(1 << 23);
BENCHMARK(BM_fftw_estimate)->RangeMultiplier(4)->Range(16, 1 << 22)->Arg(1 << 23);
BENCHMARK(BM_fftw_measure)->RangeMultiplier(4)->Range(16, 1 << 22)->Arg(1 << 23);

BENCHMARK_MAIN();
