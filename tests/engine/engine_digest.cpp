// Prints one line per length and direction: a 64-bit FNV-1a hash of the bits
// of the engine's output for fixed pseudo-random input. Builds that compute
// the same bits print the same lines, so comparing the output of a gcc build,
// a clang build and a build at another optimisation level checks that no
// compiler or flag has changed the order or the rounding of the arithmetic.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fft/fft.h"

namespace {

// A fixed generator, so that the input does not depend on the standard
// library's distributions: doubles in [-1, 1) with 53 random bits.
std::uint64_t next(std::uint64_t &state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return state;
}

double uniform(std::uint64_t &state) {
  return static_cast<double>(next(state) >> 11) * 0x1p-52 - 1.0;
}

std::uint64_t fnv1a(const std::vector<double> &data) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const double d : data) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      hash = (hash ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ULL;
    }
  }
  return hash;
}

} // namespace

int main() {
  for (int n = 4; n <= (1 << 20); n *= 2) {
    for (const int direction : {1, -1}) {
      std::uint64_t state = static_cast<std::uint64_t>(n) * 2 + (direction > 0 ? 1 : 0);
      std::vector<double> a(static_cast<std::size_t>(n));
      for (double &d : a) {
        d = uniform(state);
      }
      fft_complex(n, direction, a.data());
      std::printf("%8d %+d %016llx\n", n, direction, static_cast<unsigned long long>(fnv1a(a)));
    }
  }
  return 0;
}
