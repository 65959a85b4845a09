#include "driver/core/linear.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/limbs.h"

namespace fftmul {

namespace {

// Limbs of the long operand read at a time.
constexpr std::size_t kLinearBlock = 4096;

// The product of the long operand `a` with the m limbs of b, given highest
// first (b_reversed[t] = b_(m-1-t)), as base-10^8 limbs written backwards
// from out_end: limb i ends at out_end - 8 i, la + m limbs in all. Limb i is
// carry + sum_j a_(i-j) b_j, below m 10^16 + m 10^8 + 1 < 2^62. The limbs of
// a are read a block at a time into `window`, after the m - 1 before it.
void linear_pass(std::string_view a, const std::vector<std::uint32_t> &b_reversed,
                 std::vector<std::uint32_t> &window, char *out_end) {
  constexpr int K = kLinearLimbDigits;
  const std::size_t m = b_reversed.size();
  const std::size_t la = limb_count(a.size(), K);
  const std::size_t limbs = la + m - 1; // all but the last carry
  assert(window.size() == m - 1 + kLinearBlock);
  std::fill(window.begin(), window.end(), 0);
  const std::uint32_t *b = b_reversed.data();
  std::int64_t carry = 0;
  char *end = out_end;
  // The sum s of limb i into the digits, its carry kept.
  const auto put = [&carry, &end](std::uint64_t s) {
    carry = carry_limb<K>(static_cast<std::int64_t>(s) + carry, end);
    end -= K;
  };
  for (std::size_t i0 = 0; i0 < limbs; i0 += kLinearBlock) {
    // window[t] = a_(i0 + t - (m - 1)), zero outside the operand.
    if (i0 > 0) {
      std::copy(window.end() - static_cast<std::ptrdiff_t>(m - 1), window.end(), window.begin());
    }
    const std::size_t count = std::min(kLinearBlock, limbs - i0);
    for (std::size_t v = 0; v < count; ++v) {
      window[m - 1 + v] = i0 + v < la ? static_cast<std::uint32_t>(limb_value<K>(a, i0 + v)) : 0;
    }
    // Limb i0 + u is the dot product of window[u ... u + m - 1] with b, four
    // limbs at a time so that each b_t is loaded once for four products.
    std::size_t u = 0;
    for (; u + 4 <= count; u += 4) {
      const std::uint32_t *w = window.data() + u;
      std::uint64_t s0 = 0;
      std::uint64_t s1 = 0;
      std::uint64_t s2 = 0;
      std::uint64_t s3 = 0;
      for (std::size_t t = 0; t < m; ++t) {
        const std::uint64_t bt = b[t];
        s0 += w[t] * bt;
        s1 += w[t + 1] * bt;
        s2 += w[t + 2] * bt;
        s3 += w[t + 3] * bt;
      }
      put(s0);
      put(s1);
      put(s2);
      put(s3);
    }
    for (; u < count; ++u) {
      const std::uint32_t *w = window.data() + u;
      std::uint64_t s = 0;
      for (std::size_t t = 0; t < m; ++t) {
        s += w[t] * std::uint64_t{b[t]};
      }
      put(s);
    }
  }
  // The product is below 10^(8 (la + m)): the last carry is its top limb.
  put(0);
  assert(carry == 0);
}

} // namespace

ProductResult linear_product(const DigitCheck &check) {
  std::string_view a = check.a();
  std::string_view b = check.b();
  if (a.size() < b.size()) {
    std::swap(a, b);
  }
  const std::size_t m = limb_count(b.size(), kLinearLimbDigits);
  assert(m >= 1 && m <= kLinearMaxLimbs);
  const std::size_t la = limb_count(a.size(), kLinearLimbDigits);
  ProductResult result;
  result.limb_digits = kLinearLimbDigits;
  std::vector<std::uint32_t> b_reversed(m);
  std::vector<std::uint32_t> window;
  try {
    window.resize(m - 1 + kLinearBlock);
    result.digits.resize((la + m) * kLinearLimbDigits);
  } catch (const std::bad_alloc &) {
    return failed_after(std::move(result), ProductStatus::out_of_memory,
                        "out of memory for the product of " + sizes(a.size(), b.size()));
  }
  for (std::size_t j = 0; j < m; ++j) {
    b_reversed[m - 1 - j] = static_cast<std::uint32_t>(limb_value<kLinearLimbDigits>(b, j));
  }
  linear_pass(a, b_reversed, window, result.digits.data() + result.digits.size());
  strip_leading_zeros(result.digits);
  if (!check.passes(result.digits)) {
    // Integer arithmetic has no round-off: a mismatch is a fault of the pass.
    return failed_after(std::move(result), ProductStatus::unverified,
                        "the product of " + sizes(a.size(), b.size()) + " failed its check");
  }
  return result;
}

} // namespace fftmul
