// fft_complex_threads over 1, 2, 4, 8 and 15 threads (or those of
// --threads=a,b,...) at every length from 2^10 to 2^24 points, FFTW's threaded
// transform (FFTW_MEASURE, fftw_plan_with_nthreads, the plans made before the
// timing) side by side.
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
// FFTW's plans are measured once per case in a process; with --wisdom=FILE
// they are read from FILE, if it exists, and written back at the end, so that
// later runs skip the measuring and time the same plans.
//
// At the end a table gives, per length, the engine's one-thread time, its
// time on each thread count over that one-thread time (above 1 the threads
// cost more than they save) and over FFTW's on as many threads (above 1 FFTW
// is faster): the median of the repetitions of each. Run it as
//
//   bench_threads [--threads=1,2,4,8,15] [--wisdom=FILE] [--benchmark_filter=...]
//                 --benchmark_repetitions=5
//                 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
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
  bench_data::run_batches(state, data, init, batch_of(log2_points), transform);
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
  // Planning with FFTW_MEASURE overwrites the array, so fill it afterwards; a
  // second plan of the same case in the process takes what the first
  // measured. FFTW's "backward" sign is the engine's forward,
  // exp(+2*pi*i*j*k/N).
  fftw_plan plus = fftw_plan_dft_1d(points, a, a, FFTW_BACKWARD, FFTW_MEASURE);
  fftw_plan minus = fftw_plan_dft_1d(points, a, a, FFTW_FORWARD, FFTW_MEASURE);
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

// The value of --NAME=VALUE among the flags, taken out of them; "" where it
// is not there.
std::string take_flag(int &argc, char **argv, const std::string &name) {
  const std::string flag = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0) {
      const std::string value = argv[i] + flag.size();
      for (int j = i; j + 1 < argc; ++j) {
        argv[j] = argv[j + 1];
      }
      --argc;
      return value;
    }
  }
  return "";
}

std::vector<int> thread_counts(const std::string &list) {
  if (list.empty()) {
    return {1, 2, 4, 8, 15};
  }
  std::vector<int> counts;
  for (const char *p = list.c_str(); *p != '\0';) {
    char *end = nullptr;
    const long t = std::strtol(p, &end, 10);
    if (end == p) {
      break;
    }
    counts.push_back(static_cast<int>(t));
    p = *end == ',' ? end + 1 : end;
  }
  return counts;
}

// Keeps the time per iteration of every run of engine/B/T and fftw/B/T, for
// the table printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  explicit RatioReporter(std::vector<int> counts)
      : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular),
        counts_(std::move(counts)) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) {
        continue;
      }
      // engine/B/T/real_time: the library, log2 of the points, the threads.
      const std::string name = run.benchmark_name();
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) {
        continue;
      }
      const std::string library = name.substr(0, slash);
      if (library != "engine" && library != "fftw") {
        continue;
      }
      char *end = nullptr;
      const long b = std::strtol(name.c_str() + slash + 1, &end, 10);
      const long t = *end == '/' ? std::strtol(end + 1, nullptr, 10) : 0;
      times_[{static_cast<int>(b), library, static_cast<int>(t)}].push_back(
          run.GetAdjustedRealTime());
    }
  }

  // Per length: the engine's one-thread time, then for every thread count the
  // engine's time over its one-thread time, then over FFTW's on as many
  // threads; "-" where a run is missing.
  void print_ratios() const {
    std::printf("\nmedians; engine(T) / engine(1) | engine(T) / fftw_measure(T)\n%6s %12s |",
                "points", "engine(1) us");
    for (const int t : counts_) {
      std::printf(" %6d", t);
    }
    std::printf(" |");
    for (const int t : counts_) {
      std::printf(" %6d", t);
    }
    std::printf("\n");
    for (int b = 0; b <= 30; ++b) {
      const double one = median(b, "engine", 1);
      bool any = false;
      for (const int t : counts_) {
        any = any || median(b, "engine", t) > 0 || median(b, "fftw", t) > 0;
      }
      if (!any) {
        continue;
      }
      if (one > 0) {
        std::printf("  2^%-2d %12.1f |", b, one / 1e3);
      } else {
        std::printf("  2^%-2d %12s |", b, "-");
      }
      for (const int t : counts_) {
        print_ratio(median(b, "engine", t), one);
      }
      std::printf(" |");
      for (const int t : counts_) {
        print_ratio(median(b, "engine", t), median(b, "fftw", t));
      }
      std::printf("\n");
    }
  }

private:
  static void print_ratio(double x, double y) {
    if (x > 0 && y > 0) {
      std::printf(" %6.2f", x / y);
    } else {
      std::printf(" %6s", "-");
    }
  }

  // The median time in nanoseconds, 0 where there is none.
  double median(int b, const std::string &library, int t) const {
    const auto it = times_.find({b, library, t});
    if (it == times_.end() || it->second.empty()) {
      return 0;
    }
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
  }

  std::vector<int> counts_;
  std::map<std::tuple<int, std::string, int>, std::vector<double>> times_;
};

} // namespace

int main(int argc, char **argv) {
  fftw_init_threads();
  const std::vector<int> counts = thread_counts(take_flag(argc, argv, "threads"));
  // FFTW's measured plans are kept in this file between runs, if named.
  const std::string wisdom = take_flag(argc, argv, "wisdom");
  if (!wisdom.empty()) {
    fftw_import_wisdom_from_filename(wisdom.c_str());
  }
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
  RatioReporter reporter(counts);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  if (!wisdom.empty() && fftw_export_wisdom_to_filename(wisdom.c_str()) == 0) {
    std::fprintf(stderr, "bench_threads: cannot write FFTW's wisdom to %s\n", wisdom.c_str());
    return 1;
  }
  benchmark::Shutdown();
  fftw_cleanup_threads();
  return 0;
}
