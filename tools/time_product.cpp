// Times one product of two random D-digit operands, by the multiplication
// core or by GMP (decimal conversions included), for /usr/bin/time -v and for
// the comparison script.
//
//   time_product core|gmp|check DIGITS [square]
//
// "check" runs both and compares the digits. Prints seconds for the product
// alone (with the decimal conversions, as the program would spend them).
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s core|gmp|check DIGITS [square]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const auto digits = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  const bool square = argc > 3 && std::string(argv[3]) == "square";
  std::mt19937_64 rng(2024);
  const std::string a = oracle::random_digits(digits, rng);
  const std::string b = square ? a : oracle::random_digits(digits, rng);
  std::string core;
  std::string gmp;
  if (mode == "core" || mode == "check") {
    const auto t0 = std::chrono::steady_clock::now();
    const fftmul::ProductResult r = fftmul::multiply({false, a}, {false, b});
    std::printf("core %zu digits%s: %.3f s, status %d %s\n", digits, square ? " (square)" : "",
                seconds_since(t0), static_cast<int>(r.status), r.message.c_str());
    core = r.digits;
  }
  if (mode == "gmp" || mode == "check") {
    const auto t0 = std::chrono::steady_clock::now();
    gmp = oracle::product(false, a, false, b);
    std::printf("gmp  %zu digits%s: %.3f s\n", digits, square ? " (square)" : "",
                seconds_since(t0));
  }
  if (mode == "check") {
    std::printf("digits %s\n", core == gmp ? "agree" : "DIFFER");
    return core == gmp ? 0 : 1;
  }
  return 0;
}
