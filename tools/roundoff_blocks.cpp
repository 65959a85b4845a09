// Measures the round-off of products in blocks (driver/core/blocks.h) for
// limb patterns that stress it: two operands of LIMBS balanced limbs of base
// 10^K each, written as decimal integers and multiplied in blocks by the
// core at that digit size.
//
//   roundoff_blocks K LIMBS PATTERN [square | PATTERN2] [PIECE [BAND]]
//       one product (the second operand PATTERN2, by default PATTERN again
//       with its own random draws) or square, in pieces of PIECE limbs (0 or
//       absent: the core's choice) with every spectrum kept, or in bands of
//       BAND blocks: prints the largest distance of a block's value to its
//       nearest integer, the attempts, the seconds and whether the product
//       passed every check. Patterns are those of tools/adversary.h and
//       nines; with blocks whose period divides the piece, every piece of an
//       operand is the same, and the sums of a block add up in step.
//   roundoff_blocks K LIMBS blocks LENGTHS [square | product] [PIECE [BAND]]
//       block patterns, one line per block length H of LENGTHS (as in
//       tools/roundoff.cpp), as squares or as products with the second
//       operand shifted by a quarter period; then the worst. Bands give the
//       same bits with less memory.
// In place of PIECE, "halves" or "spilled" multiplies the same operands as
// the whole product in halves (driver/core/whole.h) at the digit size the
// table gives, in memory or with the cyclic half in temporary files
// (driver/core/spilled.h) under a budget that holds only that: the limbs of
// the spilled halves are balanced in windows, so their round-off is measured
// beside the halves'.
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "driver/core/limbs.h"
#include "driver/core/product.h"
#include "driver/core/spilled.h"
#include "driver/core/whole.h"
#include "tools/adversary.h"

namespace {

// The decimal digits of the balanced limbs (lowest first) of base 10^k, with
// the top limb made positive so that the number is.
std::string digits_of(std::vector<double> limbs, int k) {
  limbs.back() = adversary::extremes(k).hi;
  std::string out;
  if (!fftmul::carry_to_decimal(limbs.data(), limbs.size(), k, out)) {
    std::fprintf(stderr, "the limbs add up to a negative number\n");
    std::exit(1);
  }
  return out;
}

std::string operand(const std::string &pattern, std::size_t limbs, int k, std::mt19937_64 &rng) {
  if (pattern == "nines") {
    return std::string(limbs * static_cast<std::size_t>(k), '9');
  }
  std::vector<double> v;
  if (!adversary::pattern_limbs(pattern, limbs, k, rng, v)) {
    std::fprintf(stderr, "unknown pattern %s\n", pattern.c_str());
    std::exit(2);
  }
  return digits_of(v, k);
}

struct Measured {
  fftmul::ProductResult result;
  double seconds;
};

// The way a product is computed: in blocks, or whole in halves.
enum class Way { blocks, halves, spilled };

Way way_of(const char *piece) {
  const std::string p = piece;
  return p == "halves" ? Way::halves : p == "spilled" ? Way::spilled : Way::blocks;
}

Measured run(const std::string &a, const std::string &b, int k, std::size_t piece, std::size_t band,
             Way way = Way::blocks) {
  fftmul::MultiplyOptions options;
  options.blocks = true;
  options.block_piece_limbs = piece;
  options.block_band = band;
  options.limb_digits = k;
  options.min_limb_digits = k; // one attempt: a failure shows as such
  if (way != Way::blocks) {
    // The table's digit size (k is ignored): the budget chooses the way.
    options = {};
    options.min_limb_digits = fftmul::limb_digits_for(a.size(), b.size());
    if (way == Way::spilled) {
      const std::size_t n = fftmul::whole_length(a.size(), b.size(), options.min_limb_digits);
      options.memory_budget =
          (a == b ? a.size() : a.size() + b.size()) + fftmul::kProductMemoryAllowance +
          fftmul::spilled_peak_bytes(a.size(), b.size(), a == b, options.min_limb_digits, n, false,
                                     fftmul::threads_for(n, 0));
    }
  }
  const auto t0 = std::chrono::steady_clock::now();
  Measured m{fftmul::multiply({false, a}, {false, b}, options), 0};
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return m;
}

void print(const char *what, int k, std::size_t limbs, const Measured &m) {
  std::printf("k=%d limbs=%zu %-24s digits=%d piece=2^%d max_distance=%.6f attempts=%d %s "
              "%.2fs\n",
              k, limbs, what, m.result.limb_digits,
              static_cast<int>(std::bit_width(m.result.transform_doubles)) - 2,
              m.result.max_rounding_distance, m.result.attempts,
              m.result.status == fftmul::ProductStatus::ok ? "exact" : "FAILED", m.seconds);
  if (m.result.plan.find("in blocks") == std::string::npos) {
    // Whole: which way.
    std::printf("  %s\n", m.result.plan.substr(0, m.result.plan.find(": estimated")).c_str());
  }
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s K LIMBS PATTERN [square | PATTERN2] [PIECE [BAND] | halves | spilled]\n"
                 "       %s K LIMBS blocks LENGTHS [square | product] [PIECE [BAND] | halves | "
                 "spilled]\n",
                 argv[0], argv[0]);
    return 2;
  }
  const int k = std::atoi(argv[1]);
  const std::size_t limbs = std::strtoull(argv[2], nullptr, 10);
  const std::string pattern = argv[3];
  if (k < 1 || k > 4 || limbs < 2) {
    std::fprintf(stderr, "K must be 1 to 4 and LIMBS at least 2\n");
    return 2;
  }
  std::mt19937_64 rng(12345);
  if (pattern == "blocks") {
    if (argc < 5) {
      std::fprintf(stderr, "blocks needs LENGTHS\n");
      return 2;
    }
    const bool square = argc > 5 && std::string(argv[5]) == "square";
    const std::size_t piece = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 0;
    const std::size_t band = argc > 7 ? std::strtoull(argv[7], nullptr, 10) : 0;
    const Way way = argc > 6 ? way_of(argv[6]) : Way::blocks;
    const std::vector<std::size_t> hs = adversary::block_lengths(argv[4], limbs / 4);
    if (hs.empty()) {
      std::fprintf(stderr, "bad block lengths\n");
      return 2;
    }
    double worst = 0;
    std::size_t worst_h = 0;
    for (const std::size_t h : hs) {
      const std::string a = digits_of(adversary::blocks(limbs, k, h, 0), k);
      const std::string b =
          square ? a : digits_of(adversary::blocks(limbs, k, h, adversary::quarter_shift(h)), k);
      const Measured m = run(a, b, k, piece, band, way);
      const std::string what = (square ? "square block:" : "product block:") + std::to_string(h);
      print(what.c_str(), k, limbs, m);
      if (m.result.max_rounding_distance >= worst) {
        worst = m.result.max_rounding_distance;
        worst_h = h;
      }
    }
    std::printf("k=%d limbs=%zu %s worst block:%zu max_distance=%.6f\n", k, limbs,
                square ? "square" : "product", worst_h, worst);
    return 0;
  }
  const bool square = argc > 4 && std::string(argv[4]) == "square";
  const std::string pattern2 = argc > 4 && !square ? argv[4] : pattern;
  const std::size_t piece = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 0;
  const std::size_t band = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 0;
  const Way way = argc > 5 ? way_of(argv[5]) : Way::blocks;
  const std::string a = operand(pattern, limbs, k, rng);
  const std::string b = square ? a : operand(pattern2, limbs, k, rng);
  const Measured m = run(a, b, k, piece, band, way);
  const std::string what =
      square ? pattern + " square" : pattern + (pattern2 == pattern ? "" : " x " + pattern2);
  print(what.c_str(), k, limbs, m);
  return m.result.status == fftmul::ProductStatus::ok ? 0 : 1;
}
