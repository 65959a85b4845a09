// Measures the round-off of the multiplication core's convolution for limb
// patterns that stress it, at the longest product of a transform of
// n = 2^LOG2N doubles: both operands get n/2 balanced limbs of base 10^K.
//
//   roundoff K LOG2N PATTERN [square | PATTERN2]
//       one product (the second operand PATTERN2, by default PATTERN again,
//       with its own random draws) or square: prints the largest distance of
//       a coefficient to its nearest integer and checks the rounded
//       coefficients exactly, modulo a 61-bit prime at a random point
//       (A(x) B(x) = C(x)). Patterns are those of tools/adversary.h, and
//       nines (the limbs that an all-nines operand splits into).
//   roundoff K LOG2N blocks LENGTHS [square | product]
//       block patterns, one line per block length H of LENGTHS ("1-64,96",
//       or "default": 1 to 64 and the powers of two from 128 up), as squares
//       or as products with the second operand shifted by a quarter period;
//       then the worst. The top limb is high. Memory: that of one product.
//   roundoff K LOG2N climb SEED SECONDS [square | product] [LENGTHS]
//       a hill-climbing search from the worst block pattern over LENGTHS
//       (default: "default"): prints the worst block, the best found, and
//       writes its limbs to climb-K-LOG2N-SHAPE-SEED-a.txt (and -b.txt for a
//       product) in the current directory, for file:PATH patterns. The same
//       seed gives the same walk; SECONDS bounds it.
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
#include "tools/adversary.h"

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
  if (pattern == "nines") {
    const std::string digits(count * static_cast<std::size_t>(k), '9');
    fftmul::split_into_limbs(digits, k, v.data());
    return;
  }
  std::vector<double> limbs;
  if (!adversary::pattern_limbs(pattern, count, k, rng, limbs)) {
    std::fprintf(stderr, "unknown pattern %s\n", pattern.c_str());
    std::exit(2);
  }
  if (pattern.rfind("block:", 0) == 0) {
    limbs.back() = adversary::extremes(k).hi; // as in the scan: a positive operand
  }
  std::copy(limbs.begin(), limbs.end(), v.begin());
}

int scan(int k, int log2n, const std::vector<std::string> &args) {
  const std::size_t n = std::size_t{1} << log2n;
  const bool square = args.size() > 1 && args[1] == "square";
  const std::vector<std::size_t> hs =
      adversary::block_lengths(args.empty() ? "default" : args[0], n / 4);
  if (hs.empty()) {
    std::fprintf(stderr, "bad block lengths\n");
    return 2;
  }
  const adversary::BestBlocks best = adversary::best_blocks(n, k, hs, square, true);
  std::printf("k=%d n=2^%d %-7s worst block:%zu max_distance=%.6f\n", k, log2n,
              square ? "square" : "product", best.h, best.score.max);
  return 0;
}

int search(int k, int log2n, const std::vector<std::string> &args) {
  if (args.size() < 2) {
    std::fprintf(stderr, "climb needs SEED and SECONDS\n");
    return 2;
  }
  const std::size_t n = std::size_t{1} << log2n;
  const std::uint64_t seed = std::strtoull(args[0].c_str(), nullptr, 10);
  const double seconds = std::strtod(args[1].c_str(), nullptr);
  const bool square = args.size() > 2 && args[2] == "square";
  const std::vector<std::size_t> hs =
      adversary::block_lengths(args.size() > 3 ? args[3] : "default", n / 4);
  if (hs.empty()) {
    std::fprintf(stderr, "bad block lengths\n");
    return 2;
  }
  const char *shape = square ? "square" : "product";
  const adversary::BestBlocks start = adversary::best_blocks(n, k, hs, square, false);
  std::printf("k=%d n=2^%d %-7s start block:%zu max_distance=%.6f\n", k, log2n, shape, start.h,
              start.score.max);
  std::fflush(stdout);
  const adversary::Extremes e = adversary::extremes(k);
  std::vector<double> a = adversary::blocks(n / 2, k, start.h, 0);
  std::vector<double> b;
  a.back() = e.hi;
  if (!square) {
    b = adversary::blocks(n / 2, k, start.h, adversary::quarter_shift(start.h));
    b.back() = e.hi;
  }
  const adversary::Climb c = adversary::climb(n, k, a, b, seed, seconds, 0, false, 2 * start.h);
  const std::string stem = "climb-" + std::to_string(k) + "-" + std::to_string(log2n) + "-" +
                           shape + "-" + std::to_string(seed);
  const bool written = adversary::write_limbs(stem + "-a.txt", c.a) &&
                       (square || adversary::write_limbs(stem + "-b.txt", c.b));
  std::printf("k=%d n=2^%d %-7s seed %llu: max_distance=%.6f after %llu evaluations, "
              "%llu improvements; limbs in %s-%s\n",
              k, log2n, shape, static_cast<unsigned long long>(seed), c.best.max,
              static_cast<unsigned long long>(c.evaluations),
              static_cast<unsigned long long>(c.improvements), stem.c_str(),
              written ? (square ? "a.txt" : "{a,b}.txt") : "? (NOT WRITTEN)");
  return written ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s K LOG2N PATTERN [square | PATTERN2]\n"
                 "       %s K LOG2N blocks LENGTHS [square | product]\n"
                 "       %s K LOG2N climb SEED SECONDS [square | product] [LENGTHS]\n",
                 argv[0], argv[0], argv[0]);
    return 2;
  }
  const int k = std::atoi(argv[1]);
  const int log2n = std::atoi(argv[2]);
  const std::string pattern = argv[3];
  if (k < 1 || k > fftmul::kMaxLimbDigits || log2n < 2 || log2n > 30) {
    std::fprintf(stderr, "K must be 1 to %d and LOG2N 2 to 30\n", fftmul::kMaxLimbDigits);
    return 2;
  }
  const std::vector<std::string> rest(argv + 4, argv + argc);
  if (pattern == "blocks") {
    return scan(k, log2n, rest);
  }
  if (pattern == "climb") {
    return search(k, log2n, rest);
  }
  const bool square = argc > 4 && std::string(argv[4]) == "square";
  const std::string pattern2 = argc > 4 && !square ? argv[4] : pattern;
  const std::size_t n = std::size_t{1} << log2n;
  const std::size_t limbs = n / 2;
  std::mt19937_64 rng(12345);
  std::vector<double> a(n, 0.0);
  std::vector<double> b;
  fill(a, limbs, k, pattern, rng);
  if (!square) {
    b.assign(n, 0.0);
    fill(b, limbs, k, pattern2, rng);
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
  const std::string shown = square || pattern2 == pattern ? pattern : pattern + " x " + pattern2;
  std::printf("k=%d n=2^%d %-6s %-7s max_distance=%.6f max_coefficient=%.3e exact=%s "
              "convolve=%.3fs\n",
              k, log2n, shown.c_str(), square ? "square" : "product", r.max_distance,
              r.max_magnitude, exact ? "yes" : "NO",
              std::chrono::duration<double>(t1 - t0).count());
  return 0;
}
