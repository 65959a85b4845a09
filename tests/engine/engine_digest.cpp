// Prints one line per length and direction: a 64-bit FNV-1a hash of the bits
// of the engine's output for fixed pseudo-random input. Builds that compute
// the same bits print the same lines; test_digest compares them with the
// stored tests/engine/engine_digest.expected. To store a new expectation
// after a deliberate change of the engine's arithmetic:
//   engine_digest --expected > tests/engine/engine_digest.expected
#include <cstdio>
#include <cstring>

#include "digest.h"

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--expected") == 0) {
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
