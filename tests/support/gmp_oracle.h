// GMP as the oracle of products, for the tests, the fuzz targets and the
// measuring tools.
#ifndef TESTS_SUPPORT_GMP_ORACLE_H
#define TESTS_SUPPORT_GMP_ORACLE_H

#include <gmp.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace oracle {

// The product of two decimal integers, each an optional '-' and digits, as
// GMP prints it: a '-' when negative, then the digits without leading zeros.
// Text that GMP does not read as a number is a fault of the caller: abort.
inline std::string product(const std::string &a, const std::string &b) {
  mpz_t x, y;
  mpz_inits(x, y, nullptr);
  if (mpz_set_str(x, a.c_str(), 10) != 0 || mpz_set_str(y, b.c_str(), 10) != 0) {
    std::abort();
  }
  mpz_mul(x, x, y);
  std::string out(mpz_sizeinbase(x, 10) + 2, '\0');
  mpz_get_str(out.data(), 10, x);
  out.resize(std::char_traits<char>::length(out.c_str()));
  mpz_clears(x, y, nullptr);
  return out;
}

// The product of two signed decimal operands (digits without sign).
inline std::string product(bool a_negative, const std::string &a, bool b_negative,
                           const std::string &b) {
  return product((a_negative ? "-" : "") + a, (b_negative ? "-" : "") + b);
}

// Random decimal digits with a non-zero leading digit.
inline std::string random_digits(std::size_t count, std::mt19937_64 &rng) {
  std::string s(count, '0');
  for (char &c : s) {
    c = static_cast<char>('0' + rng() % 10);
  }
  s[0] = static_cast<char>('1' + rng() % 9);
  return s;
}

} // namespace oracle

#endif
