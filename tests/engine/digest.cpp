/*
 * Turns each power-of-two length and direction into one reproducible hash. A seed made from the
 * length and direction fills an array, the transform overwrites it in place, and the result's bits
 * are hashed, so a line doesn't depend on the lines before it.
 */
#include "digest.h"

#include <cstdio>
#include <cstring>

#include "fft/fft.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace engine_digest {
namespace {

// A fixed generator, so that the input does not depend on the standard
// library's distributions: doubles in [-1, 1) with 53 random bits.
std::uint64_t next(std::uint64_t &state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return state;
}

double uniform(std::uint64_t &state) {
  // Drops the 11 low bits, the weakest of this kind of generator. The remaining 53 fit a double
  // exactly, so nothing rounds: 2^52 becomes 0.0 and 0 becomes -1.0.
  return static_cast<double>(next(state) >> 11) * 0x1p-52 - 1.0;
}

std::uint64_t fnv1a(const std::vector<double> &data) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const double d : data) {
    std::uint64_t bits;
    // Hashing the representation tells 0.0 from -0.0, which compare equal.
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      // Shifts take the low byte first whatever the machine's byte order.
      hash = (hash ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ULL;
    }
  }
  return hash;
}

} // namespace

std::vector<Line> compute() {
  std::vector<Line> lines;
  for (int n = 4; n <= kLongest; n *= 2) {
    for (const int direction : {1, -1}) {
      // Seeds never coincide: length 4 gives 9 and 8, length 8 gives 17 and 16.
      std::uint64_t state = static_cast<std::uint64_t>(n) * 2 + (direction > 0 ? 1 : 0);
      std::vector<double> a(static_cast<std::size_t>(n));
      for (double &d : a) {
        d = uniform(state);
      }
      fft_complex(n, direction, a.data());
      lines.push_back({n, direction, fnv1a(a)});
    }
  }
  return lines;
}

std::string format(const Line &line) {
  char text[64];
  std::snprintf(text, sizeof text, "%8d %+d %016llx", line.n, line.direction,
                static_cast<unsigned long long>(line.hash));
  return text;
}

std::string platform() {
  std::string p;
#if defined(__GLIBC__)
  p = std::string("glibc ") + gnu_get_libc_version();
#else
  p = "unknown-libc";
#endif
#if defined(__x86_64__)
  p += " x86_64";
  __builtin_cpu_init();
  p += __builtin_cpu_supports("fma") ? " fma" : " no-fma";
#elif defined(__aarch64__)
  p += " aarch64";
#else
  p += " other-processor";
#endif
  return p;
}

} // namespace engine_digest
