// The engine's paths: the stages, schedules, kernels and reorderings built once for each
// instruction set (scalar everywhere; SSE2, AVX2 and AVX-512 on x86-64), all with the
// same bits. The path is chosen once, at the first call, by the processor's
// features; tests and tools may force another one.
#ifndef FFT_SIMD_PATHS_H
#define FFT_SIMD_PATHS_H

#include <cstddef>

namespace fft_internal {

// The routines of one path (see stages.h and schedules.h for what they do).
struct engine_path {
  const char *name;
  void (*stage)(int n, double *a);
  void (*stage_first_conj)(int n, double *a);
  void (*stage_odd)(int n, double *a);
  void (*stage_part)(int n, double *a, int first, int count);
  void (*stage_first_conj_part)(int n, double *a, int first, int count);
  void (*stage_odd_part)(int n, double *a, int first, int count);
  // fft_stage_pair_cut and fft_stage_pair_part, the form as an int.
  void (*stage_pair_cut)(int form, int n, double *a, int cut);
  void (*stage_pair_part)(int form, int n, double *a, int first, int end);
  void (*blocks_small)(int n, double *a);
  void (*leaf)(int n, int split, double *a);
  void (*recursive)(int n, int split, double *a);
  int (*tree_stage)(int L, int j, int k, double *a);
  // For 64 doubles after the first stage: blocks_small and the reordering in
  // one pass (fft_bitrev's result, or fft_bitrev_conj's for the _conj one).
  // Null on paths that run the two apart.
  void (*blocks64_reordered)(double *a);
  void (*blocks64_reordered_conj)(double *a);
  // The whole transforms of 16 and 32 doubles (kernels.h: fft_kernel8_forward
  // and so on), on this path's values.
  void (*kernel8_forward)(double *a);
  void (*kernel8_backward)(double *a);
  void (*kernel16_forward)(double *a);
  void (*kernel16_backward)(double *a);
  // The whole transforms of 64 to 512 doubles in one routine each
  // (fft_forward's and fft_backward's bits), indexed by log2(n / 64); null
  // where the path runs the steps apart.
  void (*whole_forward[4])(double *a);
  void (*whole_backward[4])(double *a);
  // The reorderings of reorder.h: fft_bitrev, fft_bitrev_conj and the units
  // [first, end) of fft_bitrev_tiles.
  void (*bitrev)(int n, double *a);
  void (*bitrev_conj)(int n, double *a);
  void (*bitrev_tiles)(int n, double *a, bool conj, std::ptrdiff_t first, std::ptrdiff_t end);
};

// The path in use: the best one the processor supports, unless forced.
const engine_path &current_path();

// The paths this build has, best first, and whether this processor can run
// each. Names: "avx512", "avx2", "sse2", "scalar".
int fft_isa_count();
const char *fft_isa_name(int i);
bool fft_isa_supported(const char *name);

// The named path of this build, or null; for the benchmarks that compare
// paths side by side (a path may run only where fft_isa_supported says so).
const engine_path *fft_path_named(const char *name);

// For tests and tools only: runs every later transform on the named path.
// Returns false, changing nothing, for a path this build lacks or this
// processor cannot run. Not to be called while transforms run on other
// threads.
bool fft_force_isa(const char *name);

// The name of the path in use.
const char *fft_isa();

} // namespace fft_internal

#endif
