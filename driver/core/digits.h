// Decimal digits read and written a few at a time, for the passes over the
// operands' and the product's digits.
#ifndef DRIVER_CORE_DIGITS_H
#define DRIVER_CORE_DIGITS_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fftmul {

// "00" to "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Writes the k decimal digits of v < 10^k, leading zeros included, to the k
// bytes before end, two at a time.
inline void put_digits(std::uint32_t v, int k, char *end) {
  int left = k;
  for (; left >= 2; left -= 2) {
    const std::uint32_t pair = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * pair], 2);
  }
  if (left == 1) {
    end[-1] = static_cast<char>('0' + v);
  }
}

// The value of `count` decimal digits, one at a time.
inline std::uint64_t parse_digits(const char *p, std::size_t count) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    v = v * 10 + static_cast<std::uint64_t>(p[i] - '0');
  }
  return v;
}

// The value of eight decimal digits, most significant first. On a
// little-endian machine the eight bytes are combined in one word: pairs of
// digits first (10 * d_i + d_(i+1) in the even bytes), then the four pairs by
// two multiplications.
inline std::uint64_t parse_eight(const char *p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    v -= 0x3030303030303030u;
    v = v * 10 + (v >> 8);
    const std::uint64_t pairs_02 = v & 0x000000FF000000FFu;
    const std::uint64_t pairs_13 = (v >> 16) & 0x000000FF000000FFu;
    return (pairs_02 * (100 + (std::uint64_t{1000000} << 32)) +
            pairs_13 * (1 + (std::uint64_t{10000} << 32))) >>
           32;
  } else {
    return parse_digits(p, 8);
  }
}

// The value of K decimal digits, eight at a time where they fill eight.
template <int K> std::uint64_t parse_fixed(const char *p) {
  if constexpr (K == 8) {
    return parse_eight(p);
  } else {
    return parse_digits(p, K);
  }
}

} // namespace fftmul

#endif
