// The batched, 2-D, 3-D and real 2-D transforms against FFTW's equivalents
// (fftw_plan_many_dft, fftw_plan_dft_2d and _3d, fftw_plan_dft_r2c_2d and
// c2r_2d), in place on the same arrays.
//
// One iteration is a round trip: the transform with one sign, the transform
// with the other, and a scaling by 1/N (a power of two, exact) that keeps the
// data bounded however many iterations run; both libraries run the same
// loop, so the ratio of their times is that of their transforms. The engine's
// work array is allocated once, outside the loop, as FFTW's plan is.
//
// For every case the engine, FFTW_MEASURE and FFTW_ESTIMATE are registered
// one after the other, on one thread and then on `kThreads` threads (FFTW's
// threads library, its plans made after fftw_plan_with_nthreads), so that a
// run measures them side by side. Run it with
//   build/bench/bench/bench_multi --benchmark_repetitions=3
//     --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2
// (one thread pinned with `taskset -c N`, eight with `taskset -c N-M`) and
// divide the engine's median by FFTW's, case by case. The engine's figures
// follow its 1-D transforms at the row and column lengths (see bench_fft):
// every row and column is one of them, plus a copy in and out of the work
// array for the columns.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "fft/fft.h"

namespace {

using bench_data::random_data;
using bench_data::scale;

constexpr int kThreads = 8;

enum class Kind { many, grid2, grid3, real2 };

// A transform of `points` points in all: `count` transforms of dims[0]
// points (many), or dims[0] x dims[1] (x dims[2]) points, or real values.
struct Case {
  std::string name;
  Kind kind;
  int dims[3];
  int count = 1;    // many
  int stride = 1;   // many, in points
  int distance = 0; // many, in points
};

std::size_t doubles_of(const Case &c) {
  switch (c.kind) {
  case Kind::many:
    return 2 *
           static_cast<std::size_t>((c.count - 1) * c.distance + (c.dims[0] - 1) * c.stride + 1);
  case Kind::grid2:
    return 2 * static_cast<std::size_t>(c.dims[0]) * static_cast<std::size_t>(c.dims[1]);
  case Kind::grid3:
    return 2 * static_cast<std::size_t>(c.dims[0]) * static_cast<std::size_t>(c.dims[1]) *
           static_cast<std::size_t>(c.dims[2]);
  case Kind::real2:
    return static_cast<std::size_t>(c.dims[0]) * 2 * (static_cast<std::size_t>(c.dims[1]) / 2 + 1);
  }
  return 0;
}

// The points of one round trip's transforms, for the scaling and the rate.
double points_of(const Case &c) {
  switch (c.kind) {
  case Kind::many:
    return static_cast<double>(c.dims[0]) * c.count;
  case Kind::grid2:
  case Kind::real2:
    return static_cast<double>(c.dims[0]) * c.dims[1];
  case Kind::grid3:
    return static_cast<double>(c.dims[0]) * c.dims[1] * c.dims[2];
  }
  return 0;
}

// The doubles to scale after a round trip: the real values of each padded
// row, or every double.
void scale_back(const Case &c, double *a) {
  const double inv = 1.0 / (c.kind == Kind::many ? c.dims[0] : points_of(c));
  if (c.kind == Kind::real2) {
    const std::size_t row = 2 * (static_cast<std::size_t>(c.dims[1]) / 2 + 1);
    for (int r = 0; r < c.dims[0]; ++r) {
      scale(a + static_cast<std::size_t>(r) * row, static_cast<std::size_t>(c.dims[1]), inv);
    }
    return;
  }
  scale(a, doubles_of(c), inv);
}

void set_counters(benchmark::State &state, const Case &c) {
  state.counters["points"] = points_of(c);
  state.counters["Mpoints/s"] = benchmark::Counter(
      points_of(c) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void bench_engine(benchmark::State &state, const Case &c, int threads) {
  std::vector<double> a = random_data(doubles_of(c));
  int longest = c.kind == Kind::grid3 ? std::max(c.dims[0], c.dims[1]) : c.dims[0];
  if (c.kind == Kind::many) {
    longest = c.dims[0];
  }
  std::vector<double> work(16 * static_cast<std::size_t>(longest) *
                           static_cast<std::size_t>(threads));
  const auto run = [&](int direction) {
    switch (c.kind) {
    case Kind::many:
      fft_complex_many(2 * c.dims[0], c.count, 2 * c.stride, 2 * c.distance, direction, a.data(),
                       work.data(), work.size(), threads);
      break;
    case Kind::grid2:
      fft_complex_2d(c.dims[0], 2 * c.dims[1], direction, a.data(), work.data(), work.size(),
                     threads);
      break;
    case Kind::grid3:
      fft_complex_3d(c.dims[0], c.dims[1], 2 * c.dims[2], direction, a.data(), work.data(),
                     work.size(), threads);
      break;
    case Kind::real2:
      if (direction > 0) {
        fft_real_to_complex_2d(c.dims[0], c.dims[1], FFT_BACKWARD, a.data(), work.data(),
                               work.size(), threads);
      } else {
        fft_complex_to_real_2d(c.dims[0], c.dims[1], FFT_FORWARD, a.data(), work.data(),
                               work.size(), threads);
      }
      break;
    }
  };
  for (auto _ : state) {
    run(1);
    run(-1);
    scale_back(c, a.data());
    benchmark::DoNotOptimize(a.data());
  }
  set_counters(state, c);
}

void bench_fftw(benchmark::State &state, const Case &c, unsigned flags, int threads) {
  fftw_plan_with_nthreads(threads);
  const std::size_t doubles = doubles_of(c);
  auto *d = static_cast<double *>(fftw_malloc(sizeof(double) * doubles));
  auto *z = reinterpret_cast<fftw_complex *>(d);
  fftw_plan there = nullptr;
  fftw_plan back = nullptr;
  switch (c.kind) {
  case Kind::many:
    there = fftw_plan_many_dft(1, c.dims, c.count, z, nullptr, c.stride, c.distance, z, nullptr,
                               c.stride, c.distance, FFTW_BACKWARD, flags);
    back = fftw_plan_many_dft(1, c.dims, c.count, z, nullptr, c.stride, c.distance, z, nullptr,
                              c.stride, c.distance, FFTW_FORWARD, flags);
    break;
  case Kind::grid2:
    there = fftw_plan_dft_2d(c.dims[0], c.dims[1], z, z, FFTW_BACKWARD, flags);
    back = fftw_plan_dft_2d(c.dims[0], c.dims[1], z, z, FFTW_FORWARD, flags);
    break;
  case Kind::grid3:
    there = fftw_plan_dft_3d(c.dims[0], c.dims[1], c.dims[2], z, z, FFTW_BACKWARD, flags);
    back = fftw_plan_dft_3d(c.dims[0], c.dims[1], c.dims[2], z, z, FFTW_FORWARD, flags);
    break;
  case Kind::real2:
    there = fftw_plan_dft_r2c_2d(c.dims[0], c.dims[1], d, z, flags);
    back = fftw_plan_dft_c2r_2d(c.dims[0], c.dims[1], z, d, flags);
    break;
  }
  // Planning with FFTW_MEASURE overwrites the array, so fill it afterwards.
  const std::vector<double> init = random_data(doubles);
  std::memcpy(d, init.data(), doubles * sizeof(double));
  for (auto _ : state) {
    fftw_execute(there);
    fftw_execute(back);
    scale_back(c, d);
    benchmark::DoNotOptimize(d);
  }
  fftw_destroy_plan(there);
  fftw_destroy_plan(back);
  fftw_free(d);
  set_counters(state, c);
}

} // namespace

int main(int argc, char **argv) {
  fftw_init_threads();
  const std::vector<Case> cases = {
      {"many_1024x1024_contiguous", Kind::many, {1024, 0, 0}, 1024, 1, 1024},
      {"many_4096x64_interleaved", Kind::many, {4096, 0, 0}, 64, 64, 1},
      {"c2d_256x256", Kind::grid2, {256, 256, 0}},
      {"c2d_1024x1024", Kind::grid2, {1024, 1024, 0}},
      {"c2d_4096x64", Kind::grid2, {4096, 64, 0}},
      {"c2d_64x4096", Kind::grid2, {64, 4096, 0}},
      {"c3d_32x32x32", Kind::grid3, {32, 32, 32}},
      {"c3d_128x128x128", Kind::grid3, {128, 128, 128}},
      {"r2d_256x256", Kind::real2, {256, 256, 0}},
      {"r2d_2048x2048", Kind::real2, {2048, 2048, 0}},
  };
  for (const int threads : {1, kThreads}) {
    const std::string t = "/threads:" + std::to_string(threads);
    for (const Case &c : cases) {
      benchmark::RegisterBenchmark((c.name + "/engine" + t).c_str(), [c, threads](
                                                                         benchmark::State &s) {
        bench_engine(s, c, threads);
      })->UseRealTime();
      benchmark::RegisterBenchmark(
          (c.name + "/fftw_measure" + t).c_str(),
          [c, threads](benchmark::State &s) { bench_fftw(s, c, FFTW_MEASURE, threads); })
          ->UseRealTime();
      benchmark::RegisterBenchmark(
          (c.name + "/fftw_estimate" + t).c_str(),
          [c, threads](benchmark::State &s) { bench_fftw(s, c, FFTW_ESTIMATE, threads); })
          ->UseRealTime();
    }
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
