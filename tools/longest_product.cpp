// Multiplies, through the whole core, operands at the longest product that a
// row of the digit table is chosen for, or one digit longer (the shortest
// product that takes the next row), with limbs at their extremes, and
// compares with GMP.
//
//   longest_product K PATTERN [SHAPE [SIDE [PATTERN2]]]
//
// PATTERN: every limb at -B/2 (low), every limb at B/2 - 1 (high), the two
// alternating (alt), random signs at those extremes (signs), blocks of H
// limbs high and H low shifted up by S (block:H or block:H:S), the limbs a
// search wrote (file:PATH), or all nines (nines); see tools/adversary.h. The
// limbs are those of the digit size the product takes, and the top limb, the
// unbalanced one, is all nines (for file:PATH, as the file has it).
// SHAPE: product (default) multiplies two operands of equal length: the
// second is PATTERN2 when given; otherwise it has the same pattern but for
// its lowest limb, set to the other extreme (its own random signs for signs,
// a last digit 8 for nines; for blocks, the blocks shifted by a further
// quarter period instead), so that both transforms run; square squares the
// first; one multiplies it by 9.
// SIDE: last (default) takes the longest operands that row K is chosen for,
// n/2 limbs each (n limbs for SHAPE one); next takes one digit more.
//
// Prints the digit size and transform length used, the attempts, the largest
// rounding distance and whether the product equals GMP's. A product that
// differs writes its operands to longest_product-K-PATTERN-SHAPE-SIDE-a.txt
// and -b.txt in the current directory and exits with status 1.
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "driver/core/limbs.h"
#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"
#include "tools/adversary.h"

namespace {

// count digits in limbs of k digits following the pattern; flip_lowest sets
// the lowest limb to the other extreme.
std::string pattern_digits(std::size_t count, int k, const std::string &pattern, bool flip_lowest,
                           std::mt19937_64 &rng) {
  if (pattern == "nines") {
    std::string s(count, '9');
    if (flip_lowest) {
      s.back() = '8';
    }
    return s;
  }
  const std::size_t limbs = fftmul::limb_count(count, k);
  const bool file = pattern.rfind("file:", 0) == 0;
  std::string own = pattern;
  if (pattern.rfind("block:", 0) == 0 && flip_lowest) {
    // The second operand of a product: a further quarter period up.
    char *end = nullptr;
    const unsigned long long h = std::strtoull(pattern.c_str() + 6, &end, 10);
    const unsigned long long s = *end == ':' ? std::strtoull(end + 1, nullptr, 10) : 0;
    own = "block:" + std::to_string(h) + ":" + std::to_string(s + adversary::quarter_shift(h));
    flip_lowest = false;
  }
  std::vector<double> v;
  if (!adversary::pattern_limbs(own, limbs, k, rng, v)) {
    std::fprintf(stderr, "unknown pattern %s (or unreadable file)\n", pattern.c_str());
    std::exit(2);
  }
  if (flip_lowest) {
    const adversary::Extremes e = adversary::extremes(k);
    v[0] = v[0] == e.hi ? e.lo : e.hi;
  }
  if (!file) {
    const auto top = static_cast<int>(count - (limbs - 1) * static_cast<std::size_t>(k));
    v.back() = static_cast<double>(fftmul::power_of_ten(top) - 1);
  }
  std::string s;
  fftmul::carry_to_decimal(v.data(), v.size(), k, s);
  return s;
}

void save(const std::string &name, const std::string &digits) {
  FILE *f = std::fopen(name.c_str(), "w");
  if (f != nullptr) {
    std::fprintf(f, "%s\n", digits.c_str());
    std::fclose(f);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s K low|high|alt|signs|nines|block:H[:S]|file:PATH "
                 "[product|square|one [last|next [PATTERN2]]]\n",
                 argv[0]);
    return 2;
  }
  const int k = std::atoi(argv[1]);
  const std::string pattern = argv[2];
  const std::string shape = argc > 3 ? argv[3] : "product";
  const std::string side = argc > 4 ? argv[4] : "last";
  const std::string pattern2 = argc > 5 ? argv[5] : "";
  if ((shape != "product" && shape != "square" && shape != "one") ||
      (side != "last" && side != "next")) {
    std::fprintf(stderr, "unknown shape %s or side %s\n", shape.c_str(), side.c_str());
    return 2;
  }
  std::size_t max_doubles = 0;
  for (const fftmul::LimbRule &rule : fftmul::limb_table()) {
    if (rule.digits == k) {
      max_doubles = rule.max_doubles;
    }
  }
  if (max_doubles == 0) {
    std::fprintf(stderr, "no row of %d digits\n", k);
    return 2;
  }
  const bool one = shape == "one";
  const std::size_t last = static_cast<std::size_t>(k) * (one ? max_doubles : max_doubles / 2);
  const std::size_t digits = side == "last" ? last : last + 1;
  const int used = fftmul::limb_digits_for(digits, one ? 1 : digits);
  if (used == 0) {
    std::fprintf(stderr, "operands of %zu digits are beyond the engine\n", digits);
    return 2;
  }
  std::mt19937_64 rng(99);
  const std::string a = pattern_digits(digits, used, pattern, false, rng);
  const std::string b = one                 ? std::string("9")
                        : shape == "square" ? a
                        : pattern2.empty()  ? pattern_digits(digits, used, pattern, true, rng)
                                            : pattern_digits(digits, used, pattern2, false, rng);
  const auto t0 = std::chrono::steady_clock::now();
  // The digit size given asks for the convolution: times one digit the core
  // would otherwise take its linear pass.
  const fftmul::ProductResult r = fftmul::multiply({false, a}, {false, b}, {.limb_digits = used});
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::string want = oracle::product(a, b);
  const bool same = r.status == fftmul::ProductStatus::ok && r.digits == want;
  std::printf("k=%d %-4s %-7s %-5s operands of %zu and %zu digits: %d digits per limb, n=2^%d, "
              "attempts %d, max distance %.3g, %s (%.2f s)\n",
              k, side.c_str(), shape.c_str(),
              (pattern2.empty() ? pattern : pattern + " x " + pattern2).c_str(), a.size(), b.size(),
              r.limb_digits, std::countr_zero(r.transform_doubles), r.attempts,
              r.max_rounding_distance, same ? "equals GMP" : "DIFFERS from GMP", secs);
  if (!same) {
    std::string stem = "longest_product-";
    stem += std::to_string(k) + "-" + pattern + "-" + shape + "-" + side;
    for (char &ch : stem) {
      ch = ch == '/' || ch == ':' ? '_' : ch;
    }
    save(stem + "-a.txt", a);
    save(stem + "-b.txt", b);
  }
  return same ? 0 : 1;
}
