// The choice of the engine's path: once, at the first transform, the best one
// the processor supports. Every path gives the same bits, so the choice
// changes only the speed.
#include <atomic>
#include <cstring>

#include "fft/simd/paths.h"

namespace fft_internal {

extern const engine_path scalar_path_table;
#if defined(FFT_X86_PATHS)
extern const engine_path sse2_path_table;
extern const engine_path avx2_path_table;
extern const engine_path avx512_path_table;
#endif

namespace {

// Best first.
const engine_path *const paths[] = {
#if defined(FFT_X86_PATHS)
    &avx512_path_table,
    &avx2_path_table,
    &sse2_path_table,
#endif
    &scalar_path_table,
};
constexpr int path_count = static_cast<int>(sizeof paths / sizeof paths[0]);

bool runs_here(const engine_path &path) {
#if defined(FFT_X86_PATHS)
  if (std::strcmp(path.name, "avx512") == 0) {
    // The check includes the system's support for the 512-bit registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
  }
  if (std::strcmp(path.name, "avx2") == 0) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }
#endif
  (void)path;
  return true; // SSE2 is part of x86-64; the scalar path runs anywhere
}

} // namespace

const engine_path *fft_path_named(const char *name) {
  for (const engine_path *path : paths) {
    if (std::strcmp(path->name, name) == 0) {
      return path;
    }
  }
  return nullptr;
}

namespace {

const engine_path *best() {
  for (const engine_path *path : paths) {
    if (runs_here(*path)) {
      return path;
    }
  }
  return &scalar_path_table;
}

// Threads that race on the first call all store the same choice.
std::atomic<const engine_path *> chosen{nullptr};

} // namespace

const engine_path &current_path() {
  const engine_path *path = chosen.load(std::memory_order_acquire);
  if (path == nullptr) {
    path = best();
    chosen.store(path, std::memory_order_release);
  }
  return *path;
}

int fft_isa_count() {
  return path_count;
}

const char *fft_isa_name(int i) {
  return i >= 0 && i < path_count ? paths[i]->name : nullptr;
}

bool fft_isa_supported(const char *name) {
  const engine_path *path = fft_path_named(name);
  return path != nullptr && runs_here(*path);
}

bool fft_force_isa(const char *name) {
  const engine_path *path = fft_path_named(name);
  if (path == nullptr || !runs_here(*path)) {
    return false;
  }
  chosen.store(path, std::memory_order_release);
  return true;
}

const char *fft_isa() {
  return current_path().name;
}

} // namespace fft_internal
