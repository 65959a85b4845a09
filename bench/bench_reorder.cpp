// The general reordering (fft_bitrev, fft_bitrev_conj) in one run against a
// streaming copy of the same array (memcpy into a second array), against the
// two-counter walk alone (bitrev_walk.h), which reordered every length before
// the tiles, and against the tiles on their portable moves (the scalar path's,
// from 1024 doubles; the AVX2 path takes them too for points off 16-byte
// boundaries), at every power of two from 16 doubles up. With
// --benchmark_repetitions and --benchmark_enable_random_interleaving the
// runs of all benchmarks are mixed; at the end the program prints, per
// length, the fastest time of each, each reordering's time divided by
// memcpy's, and the engine's time divided by the walk's.
//
//   bench_reorder                              every length up to 2^28 doubles
//   bench_reorder --benchmark_filter='/1024$'  one length
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "fft/reorder/bitrev_walk.h"
#include "fft/reorder/reorder.h"
#include "fft/simd/paths.h"

namespace {

constexpr int kLongest = 28; // log2 of the longest array, in doubles (2 GiB)

// An array of n doubles aligned to a page, plus `offset` bytes before it,
// holding distinct values.
class Array {
public:
  Array(std::size_t n, std::size_t offset)
      : base_(static_cast<double *>(std::aligned_alloc(kPage, n * sizeof(double) + kPage))),
        data_(base_ + offset / sizeof(double)) {
    if (base_ == nullptr) {
      throw std::bad_alloc();
    }
    for (std::size_t i = 0; i < n; ++i) {
      data_[i] = static_cast<double>(i) - 0.5;
    }
  }
  Array(const Array &) = delete;
  Array &operator=(const Array &) = delete;
  ~Array() {
    std::free(base_);
  }
  double *data() {
    return data_;
  }

private:
  static constexpr std::size_t kPage = 4096;
  double *base_;
  double *data_;
};

void set_counters(benchmark::State &state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n * sizeof(double)));
}

void BM_memcpy(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  // glibc's copy on this processor is many times slower when the destination
  // is 16 bytes or 0 bytes past the source modulo a page: the destination
  // starts 256 bytes into its page, the source at a page boundary.
  Array src(n, 0);
  Array dst(n, 256);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n * sizeof(double));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  set_counters(state, n);
}

template <void (*reorder)(int, double *)> void BM_reorder(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  // 16 bytes into a page, where malloc puts a long array.
  Array a(static_cast<std::size_t>(n), 16);
  for (auto _ : state) {
    reorder(n, a.data());
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  set_counters(state, static_cast<std::size_t>(n));
}

void walk(int n, double *a) {
  fft_internal::fft_bitrev_walk(
      n, a,
      [](double *p, double *q) {
        const double re = p[0];
        const double im = p[1];
        p[0] = q[0];
        p[1] = q[1];
        q[0] = re;
        q[1] = im;
      },
      [](double *) {});
}

void walk_conj(int n, double *a) {
  fft_internal::fft_bitrev_walk(
      n, a,
      [](double *p, double *q) {
        const double re = p[0];
        const double im = p[1];
        p[0] = q[0];
        p[1] = -q[1];
        q[0] = re;
        q[1] = -im;
      },
      [](double *p) { p[1] = -p[1]; });
}

void tiles(int n, double *a) {
  fft_internal::fft_bitrev(n, a);
}

void tiles_conj(int n, double *a) {
  fft_internal::fft_bitrev_conj(n, a);
}

// The tiles of the scalar path, which moves the two doubles of a point one at
// a time.
void tiles_portable(int n, double *a) {
  static const fft_internal::engine_path *const scalar = fft_internal::fft_path_named("scalar");
  scalar->bitrev_tiles(n, a, false, 0, fft_internal::fft_bitrev_tile_units(n));
}

void tiles_portable_conj(int n, double *a) {
  static const fft_internal::engine_path *const scalar = fft_internal::fft_path_named("scalar");
  scalar->bitrev_tiles(n, a, true, 0, fft_internal::fft_bitrev_tile_units(n));
}

const char *const kNames[] = {"memcpy",      "walk",           "walk_conj",          "bitrev",
                              "bitrev_conj", "tiles_portable", "tiles_portable_conj"};

void register_all() {
  for (int log2n = 4; log2n <= kLongest; ++log2n) {
    const std::int64_t n = std::int64_t{1} << log2n;
    benchmark::RegisterBenchmark(kNames[0], BM_memcpy)->Arg(n);
    benchmark::RegisterBenchmark(kNames[1], BM_reorder<walk>)->Arg(n);
    benchmark::RegisterBenchmark(kNames[2], BM_reorder<walk_conj>)->Arg(n);
    benchmark::RegisterBenchmark(kNames[3], BM_reorder<tiles>)->Arg(n);
    benchmark::RegisterBenchmark(kNames[4], BM_reorder<tiles_conj>)->Arg(n);
    if (log2n >= 10) {
      benchmark::RegisterBenchmark(kNames[5], BM_reorder<tiles_portable>)->Arg(n);
      benchmark::RegisterBenchmark(kNames[6], BM_reorder<tiles_portable_conj>)->Arg(n);
    }
  }
}

// Keeps the time per iteration of every run, by name and length, for the
// table of ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) {
        continue;
      }
      const std::string name = run.run_name.function_name;
      const std::string args = run.run_name.args;
      // The fastest repetition: on a shared machine the others carry noise.
      double &best = times_[std::stoll(args)][name];
      const double time = run.GetAdjustedRealTime();
      if (best == 0 || time < best) {
        best = time;
      }
    }
  }

  // Per length: memcpy's and fft_bitrev's times, every reordering's time
  // divided by memcpy's, and the engine's time divided by the walk's.
  void print_ratios() const {
    std::printf("\n%10s %11s %11s | %31s | %31s | %s\n", "", "", "", "time / memcpy's, plain",
                "time / memcpy's, conj", "engine / walk");
    std::printf("%10s %11s %11s | %9s %9s %9s | %9s %9s %9s | %6s %6s\n", "doubles", "memcpy ns",
                "bitrev ns", "walk", "engine", "portable", "walk", "engine", "portable", "plain",
                "conj");
    for (const auto &[n, t] : times_) {
      const auto get = [&t](const char *name) {
        const auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
      };
      const auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
      const double copy = get("memcpy");
      std::printf("%10lld %11.4g %11.4g | %9.2f %9.2f %9.2f | %9.2f %9.2f %9.2f | %6.2f %6.2f\n", n,
                  copy, get("bitrev"), ratio(get("walk"), copy), ratio(get("bitrev"), copy),
                  ratio(get("tiles_portable"), copy), ratio(get("walk_conj"), copy),
                  ratio(get("bitrev_conj"), copy), ratio(get("tiles_portable_conj"), copy),
                  ratio(get("bitrev"), get("walk")), ratio(get("bitrev_conj"), get("walk_conj")));
    }
  }

private:
  std::map<long long, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char **argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
