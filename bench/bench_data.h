// What the benchmarks share: their input data, the scaling after a round
// trip and the timing loop of alternating directions.
#ifndef BENCH_BENCH_DATA_H
#define BENCH_BENCH_DATA_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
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

// Times transform(1) and transform(-1) in turn on data, `batch` transforms
// (an even number) per batch, copying init back into data (timer paused)
// after each batch so that the values stay far from overflow.
template <typename Transform>
void run_batches(benchmark::State &state, double *data, const std::vector<double> &init, int batch,
                 Transform transform) {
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
}

} // namespace bench_data

#endif
