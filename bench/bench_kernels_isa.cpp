// The 8- and 16-point kernels alone, as the leaf schedules run them: blocks
// side by side in the first level of cache (16, and the 11 and 5 or 10 and 6
// of each kind that a leaf holds), each kernel over all of them per iteration, on the path that
// this translation unit is built for (CMakeLists.txt builds it once per instruction set). Registers
// its benchmarks before main runs, named kernels/PATH/KERNEL.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "fft/kernels/kernel_impl.h"

namespace {

using namespace fft_internal;

#if defined(FFT_SCALAR_STAGES)
using bench_path = portable_path;
#elif defined(__AVX512F__)
using bench_path = avx512_path;
#elif defined(__AVX2__)
using bench_path = avx2_path;
#else
using bench_path = sse2_path;
#endif

bool path_runs_here() {
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
#elif !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return true;
#endif
}

// The kernels do not scale: a value grows by at most the kernel's point count
// per run, so the input is restored every `batch` runs, far from overflow.
template <typename Kernel> void bench_kernel(benchmark::State &state) {
  if (!path_runs_here()) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  const int block_count = static_cast<int>(state.range(0));
  const int block = 2 * Kernel::points;
  const std::vector<double> init =
      bench_data::random_data(static_cast<std::size_t>(block * block_count));
  std::vector<double> a = init;
  std::vector<double *> blocks(static_cast<std::size_t>(block_count));
  for (int i = 0; i < block_count; ++i) {
    blocks[static_cast<std::size_t>(i)] = a.data() + i * block;
  }
  constexpr int batch = 64;
  while (state.KeepRunningBatch(batch)) {
    for (int i = 0; i < batch; ++i) {
      run_kernel<bench_path, Kernel>(blocks.data(), block_count);
      benchmark::ClobberMemory();
    }
    std::memcpy(a.data(), init.data(), init.size() * sizeof(double));
  }
  state.counters["ns_per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * block_count,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
  const std::string prefix = std::string("kernels/") + bench_path::name + "/";
  benchmark::RegisterBenchmark((prefix + "8").c_str(), bench_kernel<kernel8_plain>)
      ->Arg(16)
      ->Arg(11)
      ->Arg(10)
      ->Arg(6)
      ->Arg(5);
  benchmark::RegisterBenchmark((prefix + "8_odd").c_str(), bench_kernel<kernel8_odd>)
      ->Arg(16)
      ->Arg(11)
      ->Arg(10)
      ->Arg(6)
      ->Arg(5);
  benchmark::RegisterBenchmark((prefix + "16").c_str(), bench_kernel<kernel16_plain>)
      ->Arg(16)
      ->Arg(11)
      ->Arg(10)
      ->Arg(6)
      ->Arg(5);
  benchmark::RegisterBenchmark((prefix + "16_odd").c_str(), bench_kernel<kernel16_odd>)
      ->Arg(16)
      ->Arg(11)
      ->Arg(10)
      ->Arg(6)
      ->Arg(5);
  return true;
}();

} // namespace
