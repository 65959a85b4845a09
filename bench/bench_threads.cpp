// fft_complex_threads over 1, 2, 4, 8 and 15 threads (or those of
// --threads=a,b,...) at every length from 2^10 to 2^24 points, FFTW's threaded
// transform (FFTW_ESTIMATE, fftw_plan_with_nthreads) side by side.
//
// One iteration is one transform; the directions alternate on the same array,
// and the input is copied back (timer paused) after every batch short enough
// to stay far from overflow. Times are wall-clock (UseRealTime), since the
// work is spread over threads. Each length's thread counts are registered one
// after the other so that a run measures them side by side; the ratio to the
// one-thread time of the same run is what tells whether threads pay.
// pool_job/T is one job of 4T empty tasks on the pool (fft/pool.h) with T
// threads: what a pass of the threaded transform costs beyond its work.
//
//   bench_threads [--threads=1,2,4,8,15] [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "fft/fft.h"
#include "fft/pool.h"

namespace {

using bench_data::random_data;

// An even number of transforms whose growth, at most N per pair, stays far
// from overflow, and about 2^20 points long in all, so that the longest
// lengths are timed in short batches.
int batch_of(int log2_points) {
  int pairs = 300 / log2_points;
  const int short_batch = log2_points < 20 ? (1 << (20 - log2_points)) : 1;
  pairs = pairs < short_batch ? pairs : short_batch;
  return 2 * (pairs > 1 ? pairs : 1);
}

template <typename Transform>
void run_batches(benchmark::State &state, double *data, const std::vector<double> &init,
                 int log2_points, Transform transform) {
  const int batch = batch_of(log2_points);
  while (state.KeepRunningBatch(batch)) {
    for (int i = 0; i < batch; i += 2) {
      transform(1);
      transform(-1);
    }
    benchmark::DoNotOptimize(data);
    benchmark::ClobberMemory();
    state.PauseTiming();
    std::memcpy(data, init.data(), init.size() * sizeof(double));
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(std::size_t{1} << log2_points);
}

void bench_engine(benchmark::State &state, int log2_points, int threads) {
  const int n = 2 << log2_points;
  const std::vector<double> init = random_data(static_cast<std::size_t>(n));
  std::vector<double> a = init;
  run_batches(state, a.data(), init, log2_points,
              [&](int direction) { fft_complex_threads(n, direction, a.data(), threads); });
}

void bench_fftw(benchmark::State &state, int log2_points, int threads) {
  const int points = 1 << log2_points;
  auto *a = static_cast<fftw_complex *>(
      fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(points)));
  fftw_plan_with_nthreads(threads);
  // FFTW's "backward" sign is the engine's forward, exp(+2*pi*i*j*k/N).
  fftw_plan plus = fftw_plan_dft_1d(points, a, a, FFTW_BACKWARD, FFTW_ESTIMATE);
  fftw_plan minus = fftw_plan_dft_1d(points, a, a, FFTW_FORWARD, FFTW_ESTIMATE);
  const std::vector<double> init = random_data(2 * static_cast<std::size_t>(points));
  auto *d = reinterpret_cast<double *>(a);
  std::memcpy(d, init.data(), init.size() * sizeof(double));
  run_batches(state, d, init, log2_points,
              [&](int direction) { fftw_execute(direction > 0 ? plus : minus); });
  fftw_destroy_plan(plus);
  fftw_destroy_plan(minus);
  fftw_free(a);
}

void bench_pool_job(benchmark::State &state, int threads) {
  const std::size_t t = static_cast<std::size_t>(threads);
  const fft_pool_task nothing = [](void *, std::size_t) {};
  for (auto _ : state) {
    fft_pool_run(t, 4 * t, nothing, nullptr);
  }
}

std::vector<int> thread_counts(int &argc, char **argv) {
  std::vector<int> counts{1, 2, 4, 8, 15};
  const std::string flag = "--threads=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0) {
      counts.clear();
      for (const char *p = argv[i] + flag.size(); *p != '\0';) {
        char *end = nullptr;
        const long t = std::strtol(p, &end, 10);
        if (end == p) {
          break;
        }
        counts.push_back(static_cast<int>(t));
        p = *end == ',' ? end + 1 : end;
      }
      for (int j = i; j + 1 < argc; ++j) {
        argv[j] = argv[j + 1];
      }
      --argc;
      break;
    }
  }
  return counts;
}

} // namespace

int main(int argc, char **argv) {
  fftw_init_threads();
  const std::vector<int> counts = thread_counts(argc, argv);
  for (int b = 10; b <= 24; ++b) {
    for (const int t : counts) {
      const std::string name = std::to_string(b) + "/" + std::to_string(t);
      benchmark::RegisterBenchmark(("engine/" + name).c_str(), [b, t](benchmark::State &s) {
        bench_engine(s, b, t);
      })->UseRealTime();
    }
    for (const int t : counts) {
      const std::string name = std::to_string(b) + "/" + std::to_string(t);
      benchmark::RegisterBenchmark(("fftw/" + name).c_str(), [b, t](benchmark::State &s) {
        bench_fftw(s, b, t);
      })->UseRealTime();
    }
  }
  for (const int t : counts) {
    benchmark::RegisterBenchmark(("pool_job/" + std::to_string(t)).c_str(),
                                 [t](benchmark::State &s) { bench_pool_job(s, t); })
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fftw_cleanup_threads();
  return 0;
}
