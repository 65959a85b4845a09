// Times one product of two random operands of D and E digits (E = D when
// omitted), by the multiplication core or by GMP (decimal conversions
// included), for /usr/bin/time -v and for the comparison scripts.
//
//   time_product core|gmp|check D [E|square]
//
// "check" runs both and compares the digits. Prints seconds for the product
// alone (with the decimal conversions, as the program would spend them) and
// a hash of its digits, so that separate runs of core and gmp can be
// compared.
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// FNV-1a of the digits.
unsigned long long digest(const std::string &digits) {
  unsigned long long h = 14695981039346656037ull;
  for (const char c : digits) {
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return h;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s core|gmp|check D [E|square]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const auto digits = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  const bool square = argc > 3 && std::string(argv[3]) == "square";
  const std::size_t other =
      argc > 3 && !square ? static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)) : digits;
  std::mt19937_64 rng(2024);
  const std::string a = oracle::random_digits(digits, rng);
  const std::string b = square ? a : oracle::random_digits(other, rng);
  char label[64];
  std::snprintf(label, sizeof label, "%zu x %zu digits%s", digits, other,
                square ? " (square)" : "");
  std::string core;
  std::string gmp;
  if (mode == "core" || mode == "check") {
    const auto t0 = std::chrono::steady_clock::now();
    fftmul::ProductResult r = fftmul::multiply({false, a}, {false, b});
    std::printf("core %s: %.3f s, status %d %s\n", label, seconds_since(t0),
                static_cast<int>(r.status), r.message.c_str());
    core = std::move(r.digits);
    std::printf("digest %016llx\n", digest(core));
  }
  if (mode == "gmp" || mode == "check") {
    const auto t0 = std::chrono::steady_clock::now();
    gmp = oracle::product(false, a, false, b);
    std::printf("gmp  %s: %.3f s\n", label, seconds_since(t0));
    std::printf("digest %016llx\n", digest(gmp));
  }
  if (mode == "check") {
    std::printf("digits %s\n", core == gmp ? "agree" : "DIFFER");
    return core == gmp ? 0 : 1;
  }
  return 0;
}
