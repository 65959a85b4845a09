// Prints one line per length and direction: a 64-bit FNV-1a hash of the bits
// of the engine's output for fixed pseudo-random input. Builds that compute
// the same bits print the same lines; test_digest compares them with the
// stored tests/engine/engine_digest.expected. To store a new expectation
// after a deliberate change of the engine's arithmetic:
//   engine_digest --expected > tests/engine/engine_digest.expected
// With --isa NAME the transforms run on the named path of the engine (avx512, avx2,
// sse2, scalar); --list-isa prints the paths this build has and whether this
// processor runs them.
#include <cstdio>
#include <cstring>

#include "digest.h"
#include "fft/simd/paths.h"

int main(int argc, char **argv) {
  bool expected = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--expected") == 0) {
      expected = true;
    } else if (std::strcmp(argv[i], "--list-isa") == 0) {
      for (int p = 0; p < fft_internal::fft_isa_count(); ++p) {
        const char *name = fft_internal::fft_isa_name(p);
        std::printf("%s %s\n", name,
                    fft_internal::fft_isa_supported(name) ? "runs" : "not-on-this-processor");
      }
      return 0;
    } else if (std::strcmp(argv[i], "--isa") == 0 && i + 1 < argc) {
      const char *name = argv[++i];
      if (!fft_internal::fft_force_isa(name)) {
        std::fprintf(stderr,
                     "engine_digest: path '%s' is not in this build or not on this processor\n",
                     name);
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: engine_digest [--expected] [--isa NAME] [--list-isa]\n");
      return 2;
    }
  }
  if (expected) {
    std::printf("# Output bits of the engine: length in doubles, direction, FNV-1a hash.\n");
    std::printf("# Lengths up to %d doubles call no platform cosine or sine and hold everywhere;\n",
                engine_digest::kLongestWithoutPlatformTrig);
    std::printf("# the longer ones were computed with the cos and sin of this platform:\n");
    std::printf("platform %s\n", engine_digest::platform().c_str());
  }
  for (const engine_digest::Line &line : engine_digest::compute()) {
    std::printf("%s\n", engine_digest::format(line).c_str());
  }
  return 0;
}
