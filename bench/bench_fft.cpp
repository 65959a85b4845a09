// The engine against FFTW on the same in-place interleaved complex arrays.
//
// One iteration is one transform. The directions alternate (exp(+2*pi*i*j*k/N),
// then exp(-2*pi*i*j*k/N)) on the same array, so both are measured. Neither
// library scales, so the data grows by about N per pair of transforms; after a
// batch of transforms short enough to stay far from overflow the input is
// copied back with the timer paused, once per batch. Both libraries run the
// same loop, so the ratio of their times is the ratio of their transforms.
//
// For every length the engine, FFTW_MEASURE and FFTW_ESTIMATE are registered
// one after the other, so a run (and, with
// --benchmark_enable_random_interleaving, each repetition) measures the three
// side by side rather than one library after another.
//
// With --isa=NAME the engine runs on the named path (avx512, avx2, sse2,
// scalar) instead of the best one this processor runs.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "fft/fft.h"
#include "fft/simd/paths.h"

namespace {

using bench_data::random_data;

int log2_of(int points) {
  int log2n = 0;
  for (int m = points; m > 1; m /= 2) {
    ++log2n;
  }
  return log2n;
}

// Transforms per batch: an even count whose growth, at most N per pair,
// stays below 2^600 (far from the 2^1024 of overflow).
int batch_of(int points) {
  const int pairs = 300 / (log2_of(points) > 0 ? log2_of(points) : 1);
  return 2 * (pairs > 1 ? pairs : 1);
}

void set_counters(benchmark::State &state, int points) {
  // The usual 5 N log2 N flop count of one complex transform.
  state.counters["points"] = static_cast<double>(points);
  state.counters["MFlops"] = benchmark::Counter(5.0 * points * log2_of(points) *
                                                    static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// Runs transform(direction) once per iteration, restoring the input from
// `init` (timer paused) after every batch.
template <typename Transform>
void run_batches(benchmark::State &state, double *data, const std::vector<double> &init, int points,
                 Transform transform) {
  bench_data::run_batches(state, data, init, batch_of(points), transform);
  set_counters(state, points);
}

void bench_engine(benchmark::State &state, int n) {
  const std::vector<double> init = random_data(static_cast<std::size_t>(n));
  std::vector<double> a = init;
  run_batches(state, a.data(), init, n / 2,
              [&](int direction) { fft_complex(n, direction, a.data()); });
}

void bench_fftw(benchmark::State &state, int n, unsigned flags) {
  const int points = n / 2;
  auto *a = static_cast<fftw_complex *>(
      fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(points)));
  // Planning with FFTW_MEASURE overwrites the array, so fill it afterwards.
  // FFTW's "backward" sign is the engine's forward, exp(+2*pi*i*j*k/N).
  fftw_plan plus = fftw_plan_dft_1d(points, a, a, FFTW_BACKWARD, flags);
  fftw_plan minus = fftw_plan_dft_1d(points, a, a, FFTW_FORWARD, flags);
  const std::vector<double> init = random_data(static_cast<std::size_t>(n));
  auto *d = reinterpret_cast<double *>(a);
  std::memcpy(d, init.data(), init.size() * sizeof(double));
  run_batches(state, d, init, points,
              [&](int direction) { fftw_execute(direction > 0 ? plus : minus); });
  fftw_destroy_plan(plus);
  fftw_destroy_plan(minus);
  fftw_free(a);
}

} // namespace

int main(int argc, char **argv) {
  // --isa NAME, anywhere among the flags, is ours; the rest are the benchmark's.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const std::string isa = flag.rfind("--isa=", 0) == 0 ? flag.substr(6) : "";
    if (!isa.empty()) {
      if (!fft_internal::fft_force_isa(isa.c_str())) {
        std::fprintf(stderr, "bench_fft: this build has no path %s that this processor runs\n",
                     isa.c_str());
        return 1;
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Every power of two from 2^1 to 2^22 points (4 to 2^23 doubles).
  for (int n = 4; n <= (1 << 23); n *= 2) {
    const std::string len = std::to_string(n);
    benchmark::RegisterBenchmark(("engine/" + len).c_str(),
                                 [n](benchmark::State &s) { bench_engine(s, n); });
    benchmark::RegisterBenchmark(("fftw_measure/" + len).c_str(),
                                 [n](benchmark::State &s) { bench_fftw(s, n, FFTW_MEASURE); });
    benchmark::RegisterBenchmark(("fftw_estimate/" + len).c_str(),
                                 [n](benchmark::State &s) { bench_fftw(s, n, FFTW_ESTIMATE); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
