// GMP as the oracle of the multiplication core's tests.
#ifndef TESTS_DRIVER_GMP_ORACLE_H
#define TESTS_DRIVER_GMP_ORACLE_H

#include <gmp.h>

#include <cstdint>
#include <random>
#include <string>

namespace oracle {

// The product of two signed decimal operands (digits without sign), with a
// leading '-' when negative.
inline std::string product(bool a_negative, const std::string &a, bool b_negative,
                           const std::string &b) {
  mpz_t x, y;
  mpz_init_set_str(x, a.c_str(), 10);
  mpz_init_set_str(y, b.c_str(), 10);
  mpz_mul(x, x, y);
  if (a_negative != b_negative) {
    mpz_neg(x, x);
  }
  std::string out(mpz_sizeinbase(x, 10) + 2, '\0');
  mpz_get_str(out.data(), 10, x);
  out.resize(std::char_traits<char>::length(out.c_str()));
  mpz_clear(x);
  mpz_clear(y);
  return out;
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
