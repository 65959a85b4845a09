// What the tests of the multiplication core share: products compared with
// GMP's in both orders of the operands.
#ifndef TESTS_DRIVER_PRODUCTS_H
#define TESTS_DRIVER_PRODUCTS_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"

namespace product_test {

// The product's digits with its sign, as GMP prints them.
inline std::string signed_digits(const fftmul::ProductResult &r) {
  std::string s(r.negative ? 1 : 0, '-');
  return s.append(r.digits);
}

// Multiplies in both orders, compares with GMP and returns the record of the
// first order.
inline fftmul::ProductResult expect_gmp_product(bool na, const std::string &a, bool nb,
                                                const std::string &b,
                                                const fftmul::MultiplyOptions &options = {}) {
  const std::string want = oracle::product(na, a, nb, b);
  fftmul::ProductResult first;
  for (const bool swapped : {false, true}) {
    fftmul::ProductResult r = swapped ? fftmul::multiply({nb, b}, {na, a}, options)
                                      : fftmul::multiply({na, a}, {nb, b}, options);
    EXPECT_EQ(r.status, fftmul::ProductStatus::ok) << r.message;
    EXPECT_TRUE(r.message.empty());
    // Lengths first: a mismatch of long products prints too much.
    EXPECT_EQ(signed_digits(r).size(), want.size()) << a.size() << " x " << b.size() << " digits";
    EXPECT_TRUE(signed_digits(r) == want) << a.size() << " x " << b.size() << " digits";
    if (!swapped) {
      first = std::move(r);
    }
  }
  return first;
}

// Concatenation without operator+ on a literal, which GCC 12 warns about
// wrongly (-Wrestrict).
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) {
    s.append(p);
  }
  return s;
}

} // namespace product_test

#endif
