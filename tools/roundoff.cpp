// Measures the round-off of the multiplication core's convolution for limb
// patterns that stress it: prints the largest distance of a coefficient to
// its nearest integer and checks the rounded coefficients exactly, modulo a
// 61-bit prime at a random point (A(x) B(x) = C(x)).
//
//   roundoff K LOG2N PATTERN [square]
//
// Both operands get n/2 balanced limbs of base 10^K (the longest product of a
// transform of n = 2^LOG2N doubles). Patterns: low (every limb -B/2), high
// (every limb B/2 - 1), alt (B/2 - 1 and -B/2 alternating), signs (random
// signs at the extreme magnitudes), random (uniform limbs), nines (the limbs
// that an all-nines operand splits into).
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "driver/core/convolution.h"
#include "driver/core/limbs.h"

namespace {

__extension__ typedef unsigned __int128 u128;
constexpr std::uint64_t kP = (std::uint64_t{1} << 61) - 1;

std::uint64_t mod_of(double v) {
  const auto i = static_cast<std::int64_t>(v);
  const std::int64_t r = i % static_cast<std::int64_t>(kP);
  return static_cast<std::uint64_t>(r < 0 ? r + static_cast<std::int64_t>(kP) : r);
}
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>((static_cast<u128>(a) * b) % kP);
}
std::uint64_t eval(const std::vector<double> &c, std::size_t count, std::uint64_t x) {
  std::uint64_t r = 0;
  for (std::size_t i = count; i-- > 0;) {
    r = (mul(r, x) + mod_of(c[i])) % kP;
  }
  return r;
}

void fill(std::vector<double> &v, std::size_t count, int k, const std::string &pattern,
          std::mt19937_64 &rng) {
  const double base = static_cast<double>(fftmul::power_of_ten(k));
  const double lo = -base / 2;
  const double hi = base / 2 - 1;
  if (pattern == "nines") {
    const std::string digits(count * static_cast<std::size_t>(k), '9');
    fftmul::split_into_limbs(digits, k, v.data());
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (pattern == "low") {
      v[i] = lo;
    } else if (pattern == "high") {
      v[i] = hi;
    } else if (pattern == "alt") {
      v[i] = i % 2 == 0 ? hi : lo;
    } else if (pattern == "signs") {
      v[i] = (rng() & 1) != 0 ? hi : lo;
    } else if (pattern == "random") {
      v[i] =
          static_cast<double>(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(base))) +
          lo;
    } else {
      std::fprintf(stderr, "unknown pattern %s\n", pattern.c_str());
      std::exit(2);
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s K LOG2N PATTERN [square]\n", argv[0]);
    return 2;
  }
  const int k = std::atoi(argv[1]);
  const int log2n = std::atoi(argv[2]);
  const std::string pattern = argv[3];
  const bool square = argc > 4 && std::string(argv[4]) == "square";
  const std::size_t n = std::size_t{1} << log2n;
  const std::size_t limbs = n / 2;
  std::mt19937_64 rng(12345);
  std::vector<double> a(n, 0.0);
  std::vector<double> b;
  fill(a, limbs, k, pattern, rng);
  if (!square) {
    b.assign(n, 0.0);
    fill(b, limbs, k, pattern, rng);
  }
  const std::uint64_t x = rng() % kP;
  const std::uint64_t ea = eval(a, limbs, x);
  const std::uint64_t eb = square ? ea : eval(b, limbs, x);
  const auto t0 = std::chrono::steady_clock::now();
  fftmul::convolve(n, a.data(), square ? nullptr : b.data());
  const auto t1 = std::chrono::steady_clock::now();
  const fftmul::RoundingReport r = fftmul::round_coefficients(n, 2 * limbs - 1, a.data());
  const bool exact =
      r.max_magnitude < 9007199254740992.0 && eval(a, 2 * limbs - 1, x) == mul(ea, eb) && !r.spill;
  std::printf("k=%d n=2^%d %-6s %-7s max_distance=%.6f max_coefficient=%.3e exact=%s "
              "convolve=%.3fs\n",
              k, log2n, pattern.c_str(), square ? "square" : "product", r.max_distance,
              r.max_magnitude, exact ? "yes" : "NO",
              std::chrono::duration<double>(t1 - t0).count());
  return 0;
}
