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

#include "driver/product.h"

namespace {

std::string random_digits(std::size_t count, std::mt19937_64 &rng) {
  std::string s(count, '0');
  for (char &c : s) {
    c = static_cast<char>('0' + rng() % 10);
  }
  s[0] = static_cast<char>('1' + rng() % 9);
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string gmp_product(const std::string &a, const std::string &b) {
  mpz_t x, y;
  mpz_init_set_str(x, a.c_str(), 10);
  mpz_init_set_str(y, b.c_str(), 10);
  mpz_mul(x, x, y);
  std::string out(mpz_sizeinbase(x, 10) + 2, '\0');
  mpz_get_str(out.data(), 10, x);
  out.resize(std::char_traits<char>::length(out.c_str()));
  mpz_clear(x);
  mpz_clear(y);
  return out;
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
  const std::string a = random_digits(digits, rng);
  const std::string b = square ? a : random_digits(digits, rng);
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
    gmp = gmp_product(a, b);
    std::printf("gmp  %zu digits%s: %.3f s\n", digits, square ? " (square)" : "",
                seconds_since(t0));
  }
  if (mode == "check") {
    std::printf("digits %s\n", core == gmp ? "agree" : "DIFFER");
    return core == gmp ? 0 : 1;
  }
  return 0;
}
