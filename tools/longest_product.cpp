// Multiplies, through the whole core, operands at the longest product that a
// row of the digit table is chosen for, with limbs at their extremes, and
// compares with GMP.
//
//   longest_product K low|alt|signs
//
// Both operands get max_doubles/2 balanced limbs of K digits: all at -B/2,
// alternating B/2 - 1 and -B/2, or random signs at those extremes.
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "driver/limbs.h"
#include "driver/product.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s K low|alt|signs\n", argv[0]);
    return 2;
  }
  const int k = std::atoi(argv[1]);
  const std::string pattern = argv[2];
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
  const double base = static_cast<double>(fftmul::power_of_ten(k));
  const std::size_t limbs = max_doubles / 2;
  std::mt19937_64 rng(99);
  std::string operands[2];
  for (std::string &s : operands) {
    std::vector<double> v(limbs);
    for (std::size_t i = 0; i < limbs; ++i) {
      const bool high = pattern == "alt"     ? i % 2 == 0
                        : pattern == "signs" ? (rng() & 1) != 0
                                             : false;
      v[i] = high ? base / 2 - 1 : -base / 2;
    }
    v.back() = base / 2 - 1;
    fftmul::carry_to_decimal(v.data(), v.size(), k, s);
  }
  const std::string &a = operands[0];
  const std::string &b = operands[1];
  const auto t0 = std::chrono::steady_clock::now();
  const fftmul::ProductResult r = fftmul::multiply({false, a}, {false, b});
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  mpz_t x, y;
  mpz_init_set_str(x, a.c_str(), 10);
  mpz_init_set_str(y, b.c_str(), 10);
  mpz_mul(x, x, y);
  char *want = mpz_get_str(nullptr, 10, x);
  const bool same = r.status == fftmul::ProductStatus::ok && r.digits == want;
  std::printf("k=%d %-5s operands of %zu and %zu digits, table digits %d: %s (%.2f s)\n", k,
              pattern.c_str(), a.size(), b.size(), fftmul::limb_digits_for(a.size(), b.size()),
              same ? "equals GMP" : "DIFFERS from GMP", secs);
  std::free(want);
  mpz_clear(x);
  mpz_clear(y);
  return same ? 0 : 1;
}
