#include "driver/core/verify.h"

namespace fftmul {

namespace {

constexpr int kPrimeBits = 61;
constexpr std::uint64_t kMask = (std::uint64_t{1} << kPrimeBits) - 1;
// p_i = 2^61 - c_i; all three are prime.
constexpr std::array<std::uint64_t, kCheckPrimes> kOffsets = {1, 31, 45};

__extension__ typedef unsigned __int128 u128; // GCC and Clang

// x * y mod p for x, y < p = 2^61 - c, by folding with 2^61 = c (mod p).
std::uint64_t mul_mod(std::uint64_t x, std::uint64_t y, std::uint64_t c) {
  const std::uint64_t p = (std::uint64_t{1} << kPrimeBits) - c;
  const u128 t = static_cast<u128>(x) * y;                                        // below 2^122
  const u128 u = (t >> kPrimeBits) * c + (static_cast<std::uint64_t>(t) & kMask); // below 2^68
  std::uint64_t r = static_cast<std::uint64_t>(u >> kPrimeBits) * c +
                    (static_cast<std::uint64_t>(u) & kMask); // below 2^61 + 2^13
  if (r >= p) {
    r -= p;
  }
  return r;
}

std::uint64_t add_mod(std::uint64_t x, std::uint64_t y, std::uint64_t c) {
  const std::uint64_t p = (std::uint64_t{1} << kPrimeBits) - c;
  std::uint64_t r = x + y; // both below 2^61: no overflow
  if (r >= p) {
    r -= p;
  }
  return r;
}

} // namespace

std::uint64_t check_prime(int i) {
  return (std::uint64_t{1} << kPrimeBits) - kOffsets[static_cast<std::size_t>(i)];
}

Residues residues(std::string_view digits) {
  constexpr std::size_t kBlock = 18; // 10^18 < 2^61 - 45
  Residues r{};
  std::size_t pos = 0;
  std::size_t len = digits.size() % kBlock;
  if (len == 0) {
    len = kBlock;
  }
  while (pos < digits.size()) {
    std::uint64_t block = 0;
    std::uint64_t scale = 1;
    for (std::size_t i = 0; i < len; ++i) {
      block = block * 10 + static_cast<std::uint64_t>(digits[pos + i] - '0');
      scale *= 10;
    }
    for (std::size_t i = 0; i < r.size(); ++i) {
      r[i] = add_mod(mul_mod(r[i], scale, kOffsets[i]), block, kOffsets[i]);
    }
    pos += len;
    len = kBlock;
  }
  return r;
}

bool product_matches(std::string_view a, std::string_view b, std::string_view p) {
  const Residues ra = residues(a);
  const Residues rb = residues(b);
  const Residues rp = residues(p);
  for (std::size_t i = 0; i < ra.size(); ++i) {
    if (mul_mod(ra[i], rb[i], kOffsets[i]) != rp[i]) {
      return false;
    }
  }
  return true;
}

} // namespace fftmul
