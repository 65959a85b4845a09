// The straight-line kernels on every path, side by side: the benchmarks are
// registered by the per-path translation units (bench_kernels_isa.cpp).
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
