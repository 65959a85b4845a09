#include "driver/core/linear.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/core/digit_store.h"
#include "driver/core/limbs.h"
#include "driver/core/parallel.h"

namespace fftmul {

namespace {

// Limbs of the long operand read at a time.
constexpr std::size_t kLinearBlock = 4096;

// Limbs of the product below which the pass runs on one thread, and the
// least a thread takes.
constexpr std::size_t kThreadedLimbs = std::size_t{1} << 18;
constexpr std::size_t kLimbGrain = std::size_t{1} << 14;
// Long passes go in waves of ranges of at most this many limbs (1 MiB of
// digits), one range to each thread, whose pages of the operand and the
// product are given back after them when they lie in files (digit_store.h):
// what of them is resident stays within a few MiB for each thread.
constexpr std::size_t kRangeLimbs = std::size_t{1} << 17;

// Limbs [first, last) of the product of the long operand `a` (la limbs) with
// the m limbs of b, given highest first (b_reversed[t] = b_(m-1-t)), as
// base-10^8 limbs written backwards from out_end: limb i ends at out_end -
// 8 i. Limb i is the carry into it plus sum_j a_(i-j) b_j, below m 10^16 + m
// 10^8 + 1 < 2^62; the range carries from no carry into `first` and returns
// what it carries past `last`. The limbs of a are read a block at a time
// into `window`, after the m - 1 before it.
std::int64_t linear_range(std::string_view a, std::size_t la,
                          const std::vector<std::uint32_t> &b_reversed, std::size_t first,
                          std::size_t last, std::vector<std::uint32_t> &window, char *out_end) {
  constexpr int K = kLinearLimbDigits;
  const std::size_t m = b_reversed.size();
  assert(window.size() == m - 1 + kLinearBlock);
  // window[t] = a_(first + t - (m - 1)), zero outside the operand.
  for (std::size_t t = 0; t + 1 < m; ++t) {
    const std::size_t i = first + t;
    window[t] = i >= m - 1 && i - (m - 1) < la
                    ? static_cast<std::uint32_t>(limb_value<K>(a, i - (m - 1)))
                    : 0;
  }
  const std::uint32_t *b = b_reversed.data();
  std::int64_t carry = 0;
  char *end = out_end - first * K;
  // The sum s of limb i into the digits, its carry kept.
  const auto put = [&carry, &end](std::uint64_t s) {
    carry = carry_limb<K>(static_cast<std::int64_t>(s) + carry, end);
    end -= K;
  };
  for (std::size_t i0 = first; i0 < last; i0 += kLinearBlock) {
    if (i0 > first) {
      std::copy(window.end() - static_cast<std::ptrdiff_t>(m - 1), window.end(), window.begin());
    }
    const std::size_t count = std::min(kLinearBlock, last - i0);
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
  return carry;
}

// Adds `carry` (at least 0) to the limbs from i on, below `last`, in their
// digits, until nothing is left; returns what is left past `last`.
std::int64_t add_carry(char *out_end, std::size_t i, std::size_t last, std::int64_t carry) {
  constexpr int K = kLinearLimbDigits;
  for (; i < last && carry != 0; ++i) {
    char *const limb_end = out_end - i * K;
    const auto limb = static_cast<std::int64_t>(parse_fixed<K>(limb_end - K));
    carry = carry_limb<K>(limb + carry, limb_end);
  }
  return carry;
}

// The whole pass: the la + m - 1 limbs of sums cut into ranges computed on up
// to `threads` threads, each carrying on its own; their carries are then
// added in order, each usually stopping within a limb. The product is below
// 10^(8 (la + m)): the last carry is its top limb.
void linear_pass(std::string_view a, const std::vector<std::uint32_t> &b_reversed, unsigned threads,
                 char *out_end) {
  constexpr int K = kLinearLimbDigits;
  const std::size_t m = b_reversed.size();
  const std::size_t la = limb_count(a.size(), K);
  const std::size_t limbs = la + m - 1;
  const std::size_t wave =
      threads <= 1 || limbs < kThreadedLimbs ? 1 : static_cast<std::size_t>(threads);
  const std::size_t ranges = std::max((limbs + kRangeLimbs - 1) / kRangeLimbs, wave);
  std::vector<std::int64_t> carries(ranges, 0);
  // Allocated here rather than by the threads, which would each take a heap
  // of their own.
  std::vector<std::vector<std::uint32_t>> windows(wave,
                                                  std::vector<std::uint32_t>(m - 1 + kLinearBlock));
  for (std::size_t first = 0; first < ranges; first += wave) {
    run_tasks(threads, std::min(wave, ranges - first), [&](std::size_t w) {
      const std::size_t r = first + w;
      const Range range = piece_of(limbs, ranges, r, kLimbGrain);
      if (range.begin < range.end) {
        carries[r] = linear_range(a, la, b_reversed, range.begin, range.end, windows[w], out_end);
        // The range's digits of the product, and of the operand those below
        // the next range's.
        release_pages(out_end - range.end * K, (range.end - range.begin) * K);
        const std::size_t top = std::min(range.end * K, a.size());
        const std::size_t bottom = std::min(range.begin * K, a.size());
        release_pages(a.data() + (a.size() - top), top - bottom);
      }
    });
  }
  std::int64_t carry = 0;
  for (std::size_t r = 0; r < ranges; ++r) {
    const Range range = piece_of(limbs, ranges, r, kLimbGrain);
    carry = add_carry(out_end, range.begin, range.end, carry) + carries[r];
  }
  [[maybe_unused]] const std::int64_t top = carry_limb<K>(carry, out_end - limbs * K);
  assert(top == 0);
}

} // namespace

ProductResult linear_product(const DigitCheck &check, DigitStore digits) {
  std::string_view a = check.a();
  std::string_view b = check.b();
  if (a.size() < b.size()) {
    std::swap(a, b);
  }
  const std::size_t m = limb_count(b.size(), kLinearLimbDigits);
  assert(m >= 1 && m <= kLinearMaxLimbs);
  const std::size_t la = limb_count(a.size(), kLinearLimbDigits);
  ProductResult result;
  result.digits = std::move(digits);
  result.limb_digits = kLinearLimbDigits;
  std::vector<std::uint32_t> b_reversed(m);
  try {
    size_for_digits(result.digits, (la + m) * kLinearLimbDigits, check.threads());
  } catch (const std::bad_alloc &) {
    return failed_after(std::move(result), ProductStatus::out_of_memory,
                        "out of memory for the product of " + sizes(a.size(), b.size()));
  }
  for (std::size_t j = 0; j < m; ++j) {
    b_reversed[m - 1 - j] = static_cast<std::uint32_t>(limb_value<kLinearLimbDigits>(b, j));
  }
  linear_pass(a, b_reversed, check.threads(), result.digits.data() + result.digits.size());
  strip_leading_zeros(result.digits);
  if (!check.passes(result.digits)) {
    // Integer arithmetic has no round-off: a mismatch is a fault of the pass.
    return failed_after(std::move(result), ProductStatus::unverified,
                        "the product of " + sizes(a.size(), b.size()) + " failed its check");
  }
  return result;
}

} // namespace fftmul
