// Hashes of the engine's output bits for fixed pseudo-random input, one per
// length and direction, and the platform they depend on. A stored copy of
// these lines (engine_digest.expected) pins every bit the engine computes.
#ifndef TESTS_ENGINE_DIGEST_H
#define TESTS_ENGINE_DIGEST_H

#include <cstdint>
#include <string>
#include <vector>

namespace engine_digest {

// The longest transform hashed, in doubles.
constexpr int kLongest = 1 << 23;
// Up to this length the engine calls no platform cosine or sine, so these
// hashes are the same on every platform.
constexpr int kLongestWithoutPlatformTrig = 32;

struct Line {
  int n;
  int direction;
  std::uint64_t hash;
};

// Transforms the fixed input of every power of two from 4 to kLongest doubles
// in both directions and hashes the output bits.
std::vector<Line> compute();

std::string format(const Line &line);

// What the hashes above kLongestWithoutPlatformTrig depend on besides the
// engine: the C library whose cos and sin the stages call, and the processor
// family (with whether it has fused multiply-add, since glibc picks its cos
// and sin variant by that), e.g. "glibc 2.36 x86_64 fma".
std::string platform();

} // namespace engine_digest

#endif
