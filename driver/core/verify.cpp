#include "driver/core/verify.h"

#include <cstring>
#include <vector>

#include "driver/core/digit_store.h"
#include "driver/core/digits.h"
#include "driver/core/parallel.h"

namespace fftmul {

namespace {

constexpr int kPrimeBits = 61;
constexpr std::uint64_t kMask = (std::uint64_t{1} << kPrimeBits) - 1;
// p_i = 2^61 - c_i; all three are prime.
constexpr std::array<std::uint64_t, kCheckPrimes> kOffsets = {1, 31, 45};

__extension__ typedef unsigned __int128 u128; // GCC and Clang

// t mod p_i for t below 2^123 and p = 2^61 - c, by folding with 2^61 = c (mod p).
std::uint64_t reduce(u128 t, std::uint64_t c) {
  const std::uint64_t p = (std::uint64_t{1} << kPrimeBits) - c;
  const u128 u = (t >> kPrimeBits) * c + (static_cast<std::uint64_t>(t) & kMask); // below 2^69
  std::uint64_t r = static_cast<std::uint64_t>(u >> kPrimeBits) * c +
                    (static_cast<std::uint64_t>(u) & kMask); // below 2^61 + 2^14
  if (r >= p) {
    r -= p;
  }
  return r;
}

// x * y mod p for x, y < p = 2^61 - c.
std::uint64_t mul_mod(std::uint64_t x, std::uint64_t y, std::uint64_t c) {
  return reduce(static_cast<u128>(x) * y, c); // below 2^122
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

namespace {

std::uint64_t few_digits(const char *p, std::size_t count, std::uint64_t &scale) {
  std::uint64_t block = 0;
  scale = 1;
  for (std::size_t i = 0; i < count; ++i) {
    block = block * 10 + static_cast<std::uint64_t>(p[i] - '0');
    scale *= 10;
  }
  return block;
}

constexpr std::uint64_t kBlockScale = 10000000000000000u; // 10^16 < 2^61 - 45

// x^e mod p_i.
std::uint64_t power_mod(std::uint64_t x, std::size_t e, std::uint64_t c) {
  std::uint64_t r = 1;
  while (e > 0) {
    if ((e & 1) != 0) {
      r = mul_mod(r, x, c);
    }
    x = mul_mod(x, x, c);
    e >>= 1;
  }
  return r;
}

// r * 10^count + residues of digits[0 ... count) for a short stretch.
void append_digits(Residues &r, const char *digits, std::size_t count) {
  while (count > 0) {
    const std::size_t len = count < 18 ? count : 18;
    std::uint64_t scale;
    const std::uint64_t block = few_digits(digits, len, scale);
    for (std::size_t i = 0; i < kCheckPrimes; ++i) {
      r[i] = add_mod(mul_mod(r[i], scale, kOffsets[i]), block, kOffsets[i]);
    }
    digits += len;
    count -= len;
  }
}

// The residues of a stretch of digits on one thread: a short head, then
// groups of 64 digits (four blocks b0 ... b3 of 16), each taken in as
// r S^4 + b0 S^3 + b1 S^2 + b2 S + b3 with S = 10^16, summed in 128 bits
// (below 2^123) and reduced once.
Residues residues_one(const char *digits, std::size_t size) {
  constexpr std::size_t kGroup = 64;
  const std::size_t head = size % kGroup;
  Residues r{};
  append_digits(r, digits, head);
  std::array<std::array<std::uint64_t, 4>, kCheckPrimes> powers{}; // S^4, S^3, S^2, S
  for (std::size_t i = 0; i < kCheckPrimes; ++i) {
    const std::uint64_t s1 = kBlockScale;
    const std::uint64_t s2 = mul_mod(s1, s1, kOffsets[i]);
    const std::uint64_t s3 = mul_mod(s2, s1, kOffsets[i]);
    powers[i] = {mul_mod(s3, s1, kOffsets[i]), s3, s2, s1};
  }
  for (std::size_t pos = head; pos < size; pos += kGroup) {
    const char *p = digits + pos;
    std::uint64_t b[4];
    for (std::size_t q = 0; q < 4; ++q) {
      b[q] = parse_eight(p + 16 * q) * 100000000u + parse_eight(p + 16 * q + 8);
    }
    for (std::size_t i = 0; i < kCheckPrimes; ++i) {
      const u128 t =
          static_cast<u128>(r[i]) * powers[i][0] + static_cast<u128>(b[0]) * powers[i][1] +
          static_cast<u128>(b[1]) * powers[i][2] + static_cast<u128>(b[2]) * powers[i][3] + b[3];
      r[i] = reduce(t, kOffsets[i]);
    }
  }
  return r;
}

} // namespace

namespace {

Residues residues_in_memory(std::string_view digits, unsigned threads) {
  // Pieces of whole groups of four blocks; each piece's residues are joined
  // by Horner's rule with 10 to the length of the next piece.
  constexpr std::size_t kGrain = std::size_t{1} << 16;
  const std::size_t pieces =
      threads <= 1 || digits.size() < 4 * kGrain ? 1 : static_cast<std::size_t>(threads) * 2;
  std::vector<Residues> parts(pieces);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(digits.size(), pieces, i, kGrain);
    parts[i] = residues_one(digits.data() + r.begin, r.end - r.begin);
  });
  Residues total{};
  for (std::size_t p = 0; p < pieces; ++p) {
    const Range r = piece_of(digits.size(), pieces, p, kGrain);
    for (std::size_t i = 0; i < kCheckPrimes; ++i) {
      const std::uint64_t shift = power_mod(10, r.end - r.begin, kOffsets[i]);
      total[i] = add_mod(mul_mod(total[i], shift, kOffsets[i]), parts[p][i], kOffsets[i]);
    }
  }
  return total;
}

// r * 10^count + s, the residues of two stretches joined.
Residues joined(const Residues &r, std::size_t count, const Residues &s) {
  Residues total{};
  for (std::size_t i = 0; i < kCheckPrimes; ++i) {
    total[i] =
        add_mod(mul_mod(r[i], power_mod(10, count, kOffsets[i]), kOffsets[i]), s[i], kOffsets[i]);
  }
  return total;
}

} // namespace

Residues residues(std::string_view digits, unsigned threads) {
  // Long numbers a window at a time, each window's pages given back after
  // it when they are a file's, so that the digits of an operand or a
  // product kept in a file are never all resident at once.
  constexpr std::size_t kWindow = std::size_t{16} << 20;
  Residues total{};
  for (std::size_t at = 0; at < digits.size(); at += kWindow) {
    const std::string_view window = digits.substr(at, kWindow);
    total = joined(total, window.size(), residues_in_memory(window, threads));
    release_pages(window.data(), window.size());
  }
  return total;
}

bool residues_match(const Residues &a, const Residues &b, const Residues &p) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (mul_mod(a[i], b[i], kOffsets[i]) != p[i]) {
      return false;
    }
  }
  return true;
}

bool product_matches(std::string_view a, std::string_view b, std::string_view p) {
  return residues_match(residues(a), residues(b), residues(p));
}

} // namespace fftmul
