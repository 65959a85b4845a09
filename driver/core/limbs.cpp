#include "driver/core/limbs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "driver/core/clones.h"
#include "driver/core/digits.h"
#include "driver/core/parallel.h"
#include "driver/core/work_array.h"

namespace fftmul {

std::string_view strip_leading_zeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

void strip_leading_zeros(std::string &digits) {
  assert(!digits.empty());
  const std::size_t zeros = digits.size() - strip_leading_zeros(std::string_view(digits)).size();
  digits.erase(0, zeros < digits.size() ? zeros : digits.size() - 1);
}

std::size_t limb_count(std::size_t digits, int k) {
  const auto per_limb = static_cast<std::size_t>(k);
  return digits / per_limb + (digits % per_limb != 0 ? 1 : 0);
}

namespace {

// Pieces of a pass for each thread, so that uneven pieces even out.
constexpr std::size_t kPiecesPerThread = 4;

// The digits of balanced limb i (i < count - 1, so that at least one digit
// lies before them) as a number. Three and four digits are taken in one
// load of four bytes, the three after the byte before them.
template <int K> inline std::int64_t raw_limb(const char *digits, std::size_t size, std::size_t i) {
  const char *p = digits + size - (i + 1) * K;
  if constexpr ((K == 3 || K == 4) && std::endian::native == std::endian::little) {
    std::uint32_t u = 0;
    std::memcpy(&u, K == 3 ? p - 1 : p, 4);
    if constexpr (K == 3) {
      u >>= 8;
    }
    u -= K == 3 ? 0x303030u : 0x30303030u;
    const std::uint32_t d0 = u & 0xFF;
    const std::uint32_t d1 = (u >> 8) & 0xFF;
    const std::uint32_t d2 = (u >> 16) & 0xFF;
    if constexpr (K == 3) {
      return static_cast<std::int64_t>(d0 * 100 + d1 * 10 + d2);
    } else {
      return static_cast<std::int64_t>(d0 * 1000 + d1 * 100 + d2 * 10 + (u >> 24));
    }
  } else {
    return static_cast<std::int64_t>(parse_fixed<K>(p));
  }
}

// Balanced limb i from its digits `raw` and the carry into it, the carry out
// of it to `carry`. No branch: the comparison is as likely one way as the
// other.
template <int K> inline double balanced(std::int64_t raw, std::int64_t &carry) {
  constexpr std::int64_t base = power_of_ten(K);
  constexpr std::int64_t half = base / 2;
  const std::int64_t v = raw + carry;
  const std::int64_t up = v >= half ? 1 : 0;
  carry = up;
  return static_cast<double>(v - up * base);
}

template <int K>
std::int64_t carry_into(const char *digits, std::size_t size, std::size_t s, std::size_t floor,
                        std::int64_t carry_at_floor);

// Limbs [first, last) of an operand of `size` digits and `count` limbs, the
// carry into limb `first` given. Limb i holds digits [size - (i+1)K,
// size - iK), the top limb what is left. The balanced limbs go in four
// chains over the quarters of the range, a step of each in turn, each
// starting from the carry into its first limb.
template <int K, class Place>
void split_range(const char *digits, std::size_t size, std::size_t count, std::size_t first,
                 std::size_t last, std::int64_t carry, double *out, const Place &place) {
  const std::size_t balanced_end = last < count - 1 ? last : count - 1;
  if (first < balanced_end) {
    const std::size_t length = balanced_end - first;
    const std::size_t quarter = length / 4;
    const std::size_t b1 = first + quarter;
    const std::size_t b2 = b1 + quarter;
    const std::size_t b3 = b2 + quarter;
    std::int64_t c0 = carry;
    std::int64_t c1 = quarter == 0 ? 0 : carry_into<K>(digits, size, b1, first, carry);
    std::int64_t c2 = quarter == 0 ? 0 : carry_into<K>(digits, size, b2, first, carry);
    std::int64_t c3 = quarter == 0 ? carry : carry_into<K>(digits, size, b3, first, carry);
    for (std::size_t j = 0; j < quarter; ++j) {
      const std::int64_t r0 = raw_limb<K>(digits, size, first + j);
      const std::int64_t r1 = raw_limb<K>(digits, size, b1 + j);
      const std::int64_t r2 = raw_limb<K>(digits, size, b2 + j);
      const std::int64_t r3 = raw_limb<K>(digits, size, b3 + j);
      out[place(first + j)] = balanced<K>(r0, c0);
      out[place(b1 + j)] = balanced<K>(r1, c1);
      out[place(b2 + j)] = balanced<K>(r2, c2);
      out[place(b3 + j)] = balanced<K>(r3, c3);
    }
    for (std::size_t i = b3 + quarter; i < balanced_end; ++i) {
      out[place(i)] = balanced<K>(raw_limb<K>(digits, size, i), c3);
    }
    carry = c3;
  }
  if (last == count) {
    const std::size_t top_end = size - (count - 1) * K;
    out[place(count - 1)] =
        static_cast<double>(static_cast<std::int64_t>(parse_digits(digits, top_end)) + carry);
  }
}

// The carry into limb s > floor, given the carry into limb `floor`: limb
// s - 1 passes one on when its digits are at B/2 or above, keeps it from
// below when they are B/2 - 1, and stops it otherwise. Limb 0 takes none.
template <int K>
std::int64_t carry_into(const char *digits, std::size_t size, std::size_t s, std::size_t floor,
                        std::int64_t carry_at_floor) {
  constexpr std::int64_t half = power_of_ten(K) / 2;
  std::size_t j = s - 1;
  for (;;) {
    const auto raw = static_cast<std::int64_t>(parse_fixed<K>(digits + size - (j + 1) * K));
    if (raw != half - 1) {
      return raw >= half ? 1 : 0;
    }
    if (j == floor) {
      return carry_at_floor;
    }
    --j;
  }
}

} // namespace

namespace {

template <class Place>
void split_placed(std::string_view digits, int k, double *out, unsigned threads,
                  const Place &place) {
  assert(k >= 1 && k <= kMaxLimbDigits);
  const std::size_t count = limb_count(digits.size(), k);
  if (count == 0) {
    return;
  }
  with_digits(k, [&]<int K>() {
    const std::size_t pieces = threads <= 1 ? 1 : threads * kPiecesPerThread;
    run_tasks(threads, pieces, [&](std::size_t i) {
      const Range r = piece_of(count, pieces, i, 4096);
      if (r.begin == r.end) {
        return;
      }
      const std::int64_t carry =
          r.begin == 0 ? 0 : carry_into<K>(digits.data(), digits.size(), r.begin, 0, 0);
      split_range<K>(digits.data(), digits.size(), count, r.begin, r.end, carry, out, place);
    });
  });
}

} // namespace

void split_into_limbs(std::string_view digits, int k, double *out, unsigned threads) {
  split_placed(digits, k, out, threads, [](std::size_t i) { return i; });
}

void split_into_paired_halves(std::string_view digits, int k, std::size_t half, double *out,
                              unsigned threads) {
  split_placed(digits, k, out, threads,
               [half](std::size_t i) { return i < half ? 2 * i : 2 * (i - half) + 1; });
}

void merge_report(RoundingReport &into, const RoundingReport &part) {
  if ((part.max_distance > into.max_distance || std::isnan(part.max_distance)) &&
      !std::isnan(into.max_distance)) {
    into.max_distance = part.max_distance;
  }
  if (part.max_magnitude > into.max_magnitude) {
    into.max_magnitude = part.max_magnitude;
  }
  into.spill = into.spill || part.spill;
}

namespace {

// Below 2^51 in magnitude, adding and subtracting 1.5 * 2^52 rounds to the
// nearest integer (ties to even, as nearbyint in the default mode).
constexpr double kRoundingLimit = 2251799813685248.0; // 2^51
constexpr double kRoundingShift = 6755399441055744.0; // 1.5 * 2^52

double round_to_integer(double v) {
  if (std::fabs(v) < kRoundingLimit) {
    return (v + kRoundingShift) - kRoundingShift;
  }
  return std::nearbyint(v);
}

// The round-off of the values of a pass: the largest distance and
// magnitude, without branches, and a probe that turns NaN for a NaN distance
// (a NaN or infinite value), which the largest distance then reports.
struct RoundOff {
  double max_distance = 0;
  double max_magnitude = 0;
  double probe = 0;
  RoundingReport report(bool spill) const {
    return {probe != probe ? probe : max_distance, max_magnitude, spill};
  }
};

// The rounding of one value, its round-off kept in the caller's locals.
inline double round_reported(double v, RoundOff &off) {
  const double r = round_to_integer(v);
  const double d = std::fabs(v - r);
  const double mag = std::fabs(r);
  off.max_distance = d > off.max_distance ? d : off.max_distance;
  off.max_magnitude = mag > off.max_magnitude ? mag : off.max_magnitude;
  off.probe += d - d; // 0, or NaN from a NaN distance on
  return r;
}

// Adding and subtracting kRoundingShift leaves the integer in the low bits of
// the sum's representation: below 2^51 in magnitude it is the difference of
// the two representations (taken without overflow for other values, which
// the callers do not use).
inline std::int64_t shifted_integer(double shifted) {
  return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(shifted) -
                                   std::bit_cast<std::uint64_t>(kRoundingShift));
}

// Values rounded a block at a time, in a loop without a dependence from one
// value to the next (the compiler's vector code), ahead of their carries.
constexpr std::size_t kRoundingBlock = 256;

// Four doubles and four 64-bit integers, as the compiler's vector types: the
// operations on them are those of the scalar code, lane by lane.
typedef double Doubles4 __attribute__((vector_size(32)));
typedef std::int64_t Integers4 __attribute__((vector_size(32)));
typedef std::uint64_t Unsigned4 __attribute__((vector_size(32)));

// Rounds the `count` values v[i] * scale (count <= kRoundingBlock) into out,
// as round_reported() does, their round-off into off: as integers when Out is
// std::int64_t, as doubles when it is double (out may then be v). False, with
// off untouched, when a value is NaN, infinite or of magnitude 2^51 or more:
// the caller then rounds the block by round_reported().
template <typename Out>
[[gnu::always_inline]] inline bool round_block_into(const double *v, std::size_t count,
                                                    double scale, Out *out, RoundOff &off) {
  const Doubles4 shift = {kRoundingShift, kRoundingShift, kRoundingShift, kRoundingShift};
  const Doubles4 scale4 = {scale, scale, scale, scale};
  const Unsigned4 shift_bits = (Unsigned4)shift;
  const Integers4 sign = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  Doubles4 max_distance = {};
  Doubles4 max_magnitude = {};
  Doubles4 max_input = {};
  Integers4 unordered = {};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Doubles4 x;
    std::memcpy(&x, v + i, sizeof x);
    x = x * scale4;
    const Doubles4 shifted = x + shift;
    const Doubles4 r = shifted - shift;
    // |.| by clearing the sign bit, as fabs does.
    const Doubles4 d = (Doubles4)((Integers4)(x - r) & sign);
    const Doubles4 mag = (Doubles4)((Integers4)r & sign);
    const Doubles4 in = (Doubles4)((Integers4)x & sign);
    max_distance = d > max_distance ? d : max_distance;
    max_magnitude = mag > max_magnitude ? mag : max_magnitude;
    max_input = in > max_input ? in : max_input;
    unordered |= in != in;
    if constexpr (std::is_same_v<Out, double>) {
      std::memcpy(out + i, &r, sizeof r);
    } else {
      const Integers4 integers = (Integers4)((Unsigned4)shifted - shift_bits);
      std::memcpy(out + i, &integers, sizeof integers);
    }
  }
  double distance = off.max_distance;
  double magnitude = off.max_magnitude;
  double input = 0;
  bool nan = false;
  for (int lane = 0; lane < 4; ++lane) {
    distance = max_distance[lane] > distance ? max_distance[lane] : distance;
    magnitude = max_magnitude[lane] > magnitude ? max_magnitude[lane] : magnitude;
    input = max_input[lane] > input ? max_input[lane] : input;
    nan = nan || unordered[lane] != 0;
  }
  for (; i < count; ++i) {
    const double x = v[i] * scale;
    const double shifted = x + kRoundingShift;
    const double r = shifted - kRoundingShift;
    const double d = std::fabs(x - r);
    const double mag = std::fabs(r);
    const double in = std::fabs(x);
    distance = d > distance ? d : distance;
    magnitude = mag > magnitude ? mag : magnitude;
    input = in > input ? in : input;
    nan = nan || in != in;
    if constexpr (std::is_same_v<Out, double>) {
      out[i] = r;
    } else {
      out[i] = shifted_integer(shifted);
    }
  }
  if (nan || !(input < kRoundingLimit)) {
    return false;
  }
  off.max_distance = distance;
  off.max_magnitude = magnitude;
  return true;
}

// round_block_into() as integers. Compiled for AVX2 too, chosen at run time.
FFTMUL_AVX2_CLONES bool round_block(const double *v, std::size_t count, double scale,
                                    std::int64_t *out, RoundOff &off) {
  return round_block_into(v, count, scale, out, off);
}

// round_block_into() with the rounded values written over v as doubles.
FFTMUL_AVX2_CLONES bool round_block_in_place(double *v, std::size_t count, double scale,
                                             RoundOff &off) {
  return round_block_into(v, count, scale, v, off);
}

// round_block(), or round_reported() value by value where it declines: the
// integers that the carries take, values from 2^53 in magnitude (which fail
// the product) as 0.
inline void round_values(const double *v, std::size_t count, double scale, std::int64_t *out,
                         RoundOff &off) {
  if (round_block(v, count, scale, out, off)) {
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const double p = round_reported(v[i] * scale, off);
    out[i] = std::fabs(p) < kMaxExactMagnitude ? static_cast<std::int64_t>(p) : 0;
  }
}

// The digits of the limbs of a product, written into a frame: limb m goes to
// text[end - (m + 1) K ... end - m K).
template <int K> struct Frame {
  char *text;
  std::size_t end;
  char *at(std::size_t m) const {
    return text + end - (m + 1) * K;
  }
};

// One carry chain over consecutive limbs from `first`, with no carry in.
struct Chain {
  std::size_t first = 0;
  std::size_t last = 0; // one past the last limb of the chain
  std::int64_t carry = 0;
};

// Carries integer v (|v| < 2^53) into a chain's carry and writes the limb's
// digits at `digits`. The callers keep carries and positions in locals: the
// digits are chars, which may alias anything in memory.
template <int K> inline void carry_integer(std::int64_t &carry, std::int64_t v, char *digits) {
  carry = carry_limb<K>(carry + v, digits + K);
}

// Carries integer p into a chain's carry as carry_integer() does; magnitudes
// from 2^53 fail the product and are carried as 0.
template <int K> inline void step(std::int64_t &carry, double p, char *digits) {
  const std::int64_t v = std::fabs(p) < kMaxExactMagnitude ? static_cast<std::int64_t>(p) : 0;
  carry_integer<K>(carry, v, digits);
}

// Adds `carry` to the limbs from m on, in their digits, until nothing is left
// or the limbs end at `last`; returns what is left.
template <int K>
std::int64_t add_carry(const Frame<K> &frame, std::size_t m, std::size_t last, std::int64_t carry) {
  for (; m < last && carry != 0; ++m) {
    const auto limb = static_cast<std::int64_t>(parse_fixed<K>(frame.at(m)));
    carry = carry_limb<K>(limb + carry, frame.at(m) + K);
  }
  return carry;
}

// The chains in order of their limbs, their carries added in: each usually
// stops within a limb or two. Writes the last carry above the coefficients,
// then drops the leading zeros. False when the total is negative or too
// large for the frame (neither happens for a product of magnitudes that
// passes its checks).
template <int K>
bool finish(std::vector<Chain> &chains, std::size_t coefficients, const Frame<K> &frame,
            std::string &out) {
  std::sort(chains.begin(), chains.end(),
            [](const Chain &x, const Chain &y) { return x.first < y.first; });
  std::int64_t carry = 0;
  for (const Chain &c : chains) {
    if (c.first < c.last) {
      carry = add_carry<K>(frame, c.first, c.last, carry);
      carry += c.carry;
    }
  }
  if (carry < 0) {
    return false;
  }
  std::size_t m = coefficients;
  const std::size_t top = coefficients + extra_limbs(K);
  for (; m < top; ++m) {
    carry = carry_limb<K>(carry, frame.at(m) + K);
  }
  if (carry != 0) {
    return false;
  }
  strip_leading_zeros(out);
  return true;
}

constexpr std::size_t kChainsPerTask = 4;
constexpr std::size_t kGrain = 4096;

// Carries `count` integers of each of the four chains, values[i][j] into
// chain i, whose first limb's digits begin at at[i]: a step of each chain in
// turn, the carries in registers (the digits written are chars, which may
// alias an array of carries).
template <int K>
void carry_four(std::int64_t (&carry)[kChainsPerTask],
                const std::int64_t (&values)[kChainsPerTask][kRoundingBlock], std::size_t count,
                char *const (&at)[kChainsPerTask]) {
  static_assert(kChainsPerTask == 4);
  std::int64_t c0 = carry[0];
  std::int64_t c1 = carry[1];
  std::int64_t c2 = carry[2];
  std::int64_t c3 = carry[3];
  char *d0 = at[0];
  char *d1 = at[1];
  char *d2 = at[2];
  char *d3 = at[3];
  for (std::size_t j = 0; j < count; ++j) {
    carry_integer<K>(c0, values[0][j], d0);
    carry_integer<K>(c1, values[1][j], d1);
    carry_integer<K>(c2, values[2][j], d2);
    carry_integer<K>(c3, values[3][j], d3);
    d0 -= K;
    d1 -= K;
    d2 -= K;
    d3 -= K;
  }
  carry[0] = c0;
  carry[1] = c1;
  carry[2] = c2;
  carry[3] = c3;
}

} // namespace

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// The C library's block for a string of capacity c holds c + 1 bytes and
// its header: c + 25 bytes in all, which it maps on their own when they are
// this many or more (and the length is then whole small pages).
constexpr std::size_t kBlockOverhead = 25;

// The capacity to reserve for `size` digits: from 1 MiB on, one that makes
// the string's block whole huge pages, which the system maps on a huge
// page's boundary, so that all of the digits can be in huge pages: a 2 MB
// product's digits in one fault instead of about 500.
std::size_t digits_capacity(std::size_t size) {
  if (size < kHugePageBytes / 2 || size > SIZE_MAX - 2 * kHugePageBytes) {
    return size;
  }
  const std::size_t block = (size + kBlockOverhead + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  return block - kBlockOverhead;
}

} // namespace

void size_for_digits(std::string &out, std::size_t size, unsigned threads) {
  out.clear();
  const std::size_t capacity = digits_capacity(size);
  out.reserve(capacity);
  char *const data = out.data();
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(data) & (kHugePageBytes - 1);
  if (out.capacity() == capacity && capacity != size && offset < 4096) {
    // The block of whole huge pages asked for, its header in the first small
    // page: all of it the string's own to hint (and a hint only, were it
    // not).
    advise_huge_pages(data - offset, capacity + kBlockOverhead);
  } else {
    advise_huge_pages(data, size);
  }
  // The bytes of a reserved string are its own: faulting its pages in
  // changes no character, and the filling below then finds them there.
  touch_pages(data, size, threads);
  out.resize(size);
}

std::size_t conversion_digits(std::size_t coefficients, int k) {
  return (coefficients + extra_limbs(k)) * static_cast<std::size_t>(k);
}

DecimalConversion coefficients_to_decimal(std::size_t n, std::size_t coefficients, double scale,
                                          int k, const double *a, std::string &out,
                                          unsigned threads) {
  assert(k >= 1 && k <= kMaxLimbDigits && coefficients <= n && coefficients >= 1);
  DecimalConversion result;
  with_digits(k, [&]<int K>() {
    size_for_digits(out, conversion_digits(coefficients, K), threads);
    const Frame<K> frame{out.data(), out.size()};
    const std::size_t tasks = threads <= 1 ? 1 : threads * kPiecesPerThread;
    std::vector<Chain> chains(tasks * kChainsPerTask);
    std::vector<RoundingReport> reports(tasks);
    run_tasks(threads, tasks, [&](std::size_t t) {
      RoundOff off;
      const Range r = piece_of(coefficients, tasks, t, kGrain);
      char *const text = frame.text;
      const std::size_t end = frame.end;
      // Four chains over the quarters of the range, a step of each in turn.
      std::size_t first[kChainsPerTask];
      std::size_t last[kChainsPerTask];
      std::int64_t carry[kChainsPerTask] = {};
      const std::size_t length = r.end - r.begin;
      for (std::size_t i = 0; i < kChainsPerTask; ++i) {
        const Range q = piece_of(length, kChainsPerTask, i);
        first[i] = r.begin + q.begin;
        last[i] = r.begin + q.end;
      }
      const std::size_t common = last[kChainsPerTask - 1] - first[kChainsPerTask - 1];
      std::int64_t rounded[kChainsPerTask][kRoundingBlock];
      for (std::size_t j0 = 0; j0 < common; j0 += kRoundingBlock) {
        const std::size_t count = std::min(kRoundingBlock, common - j0);
        for (std::size_t i = 0; i < kChainsPerTask; ++i) {
          round_values(a + first[i] + j0, count, scale, rounded[i], off);
        }
        char *const at[kChainsPerTask] = {
            text + end - (first[0] + j0 + 1) * K, text + end - (first[1] + j0 + 1) * K,
            text + end - (first[2] + j0 + 1) * K, text + end - (first[3] + j0 + 1) * K};
        carry_four<K>(carry, rounded, count, at);
      }
      for (std::size_t i = 0; i < kChainsPerTask; ++i) {
        for (std::size_t m = first[i] + common; m < last[i]; ++m) {
          step<K>(carry[i], round_reported(a[m] * scale, off), text + end - (m + 1) * K);
        }
        chains[t * kChainsPerTask + i] = {first[i], last[i], carry[i]};
      }
      // The values past the coefficients must round to 0.
      bool spill = false;
      const Range s = piece_of(n - coefficients, tasks, t, kGrain);
      for (std::size_t m = coefficients + s.begin; m < coefficients + s.end; ++m) {
        spill = spill || round_reported(a[m] * scale, off) != 0;
      }
      reports[t] = off.report(spill);
    });
    for (const RoundingReport &r : reports) {
      merge_report(result.report, r);
    }
    result.carried = finish<K>(chains, coefficients, frame, out);
  });
  return result;
}

DecimalConversion halves_to_decimal(std::size_t half_length, std::size_t coefficients, double scale,
                                    int k, const double *x, const double *y, std::string &out,
                                    unsigned threads) {
  assert(k >= 1 && k <= kMaxLimbDigits && coefficients <= 2 * half_length && coefficients >= 1);
  DecimalConversion result;
  const std::size_t quarter = half_length / 2;
  with_digits(k, [&]<int K>() {
    size_for_digits(out, (coefficients + extra_limbs(K)) * K, threads);
    const Frame<K> frame{out.data(), out.size()};
    const std::size_t tasks = threads <= 1 ? 1 : threads * kPiecesPerThread;
    std::vector<Chain> chains(tasks * kChainsPerTask);
    std::vector<RoundingReport> reports(tasks);
    std::vector<char> odd(tasks, 0);
    run_tasks(threads, tasks, [&](std::size_t t) {
      RoundOff off;
      const Range r = piece_of(quarter, tasks, t, kGrain);
      char *const text = frame.text;
      const std::size_t end = frame.end;
      // Index j gives the coefficients j, j + M/2, M + j and M + M/2 + j:
      // four chains, each cut off at the coefficients' end.
      const std::size_t offsets[kChainsPerTask] = {0, quarter, half_length, half_length + quarter};
      std::int64_t carry[kChainsPerTask] = {};
      // The chains past the first one that reaches the coefficients' end.
      std::size_t stop[kChainsPerTask];
      for (std::size_t i = 0; i < kChainsPerTask; ++i) {
        const std::size_t first = offsets[i] + r.begin;
        const std::size_t last = offsets[i] + r.end;
        stop[i] = first >= coefficients  ? r.begin
                  : last <= coefficients ? r.end
                                         : coefficients - offsets[i];
      }
      const std::size_t all_stop = *std::min_element(stop, stop + kChainsPerTask);
      bool mismatch = false;
      bool spill = false;
      std::int64_t c_low[kRoundingBlock];
      std::int64_t c_high[kRoundingBlock];
      std::int64_t d[2 * kRoundingBlock];
      std::int64_t p[kChainsPerTask][kRoundingBlock];
      for (std::size_t j0 = r.begin; j0 < r.end; j0 += kRoundingBlock) {
        const std::size_t count = std::min(kRoundingBlock, r.end - j0);
        // Cyclic values c (times 1/scale) and negacyclic ones d; a true
        // product has c and d of the same parity, and p_j = (c_j + d_j) / 2,
        // p_(j+M) = (c_j - d_j) / 2.
        round_values(x + j0, count, scale, c_low, off);
        round_values(x + quarter + j0, count, scale, c_high, off);
        round_values(y + 2 * j0, 2 * count, 1.0, d, off);
        std::int64_t parity = 0;
        for (std::size_t j = 0; j < count; ++j) {
          const std::int64_t s0 = c_low[j] + d[2 * j];
          const std::int64_t s1 = c_high[j] + d[2 * j + 1];
          const std::int64_t s2 = c_low[j] - d[2 * j];
          const std::int64_t s3 = c_high[j] - d[2 * j + 1];
          parity |= s0 | s1; // s2 and s3 have the parities of s0 and s1
          p[0][j] = s0 >> 1;
          p[1][j] = s1 >> 1;
          p[2][j] = s2 >> 1;
          p[3][j] = s3 >> 1;
        }
        mismatch = mismatch || (parity & 1) != 0;
        if (j0 + count <= all_stop) {
          char *const at[kChainsPerTask] = {
              text + end - (offsets[0] + j0 + 1) * K, text + end - (offsets[1] + j0 + 1) * K,
              text + end - (offsets[2] + j0 + 1) * K, text + end - (offsets[3] + j0 + 1) * K};
          carry_four<K>(carry, p, count, at);
          continue;
        }
        // The block where chains reach the coefficients' end, and those past it.
        for (std::size_t i = 0; i < kChainsPerTask; ++i) {
          for (std::size_t j = 0; j < count; ++j) {
            if (j0 + j < stop[i]) {
              carry_integer<K>(carry[i], p[i][j], text + end - (offsets[i] + j0 + j + 1) * K);
            } else {
              spill = spill || p[i][j] != 0;
            }
          }
        }
      }
      for (std::size_t i = 0; i < kChainsPerTask; ++i) {
        const std::size_t first = offsets[i] + r.begin;
        const std::size_t last = offsets[i] + stop[i];
        chains[t * kChainsPerTask + i] = {first < coefficients ? first : coefficients,
                                          last < coefficients ? last : coefficients, carry[i]};
      }
      reports[t] = off.report(spill);
      odd[t] = mismatch ? 1 : 0;
    });
    bool mismatch = false;
    for (std::size_t t = 0; t < tasks; ++t) {
      merge_report(result.report, reports[t]);
      mismatch = mismatch || odd[t] != 0;
    }
    // From 2^52 the half sums need not be exact: such values fail the
    // product as coefficients beyond 2^53 do.
    if (!(result.report.max_magnitude < 0.5 * kMaxExactMagnitude)) {
      result.report.max_magnitude = kMaxExactMagnitude;
    }
    result.carried = !mismatch && finish<K>(chains, coefficients, frame, out);
  });
  return result;
}

RoundingReport round_coefficients(std::size_t n, std::size_t coefficients, double *a,
                                  double scale) {
  RoundOff off;
  bool spill = false;
  for (std::size_t m0 = 0; m0 < n; m0 += kRoundingBlock) {
    const std::size_t count = std::min(kRoundingBlock, n - m0);
    double *const block = a + m0;
    // The values are kept until the block is rounded: where the block
    // declines them they are rounded one by one.
    double kept[kRoundingBlock];
    std::memcpy(kept, block, count * sizeof(double));
    if (!round_block_in_place(block, count, scale, off)) {
      for (std::size_t i = 0; i < count; ++i) {
        block[i] = round_reported(kept[i] * scale, off);
      }
    }
    for (std::size_t m = std::max(m0, coefficients); m < m0 + count; ++m) {
      spill = spill || a[m] != 0;
    }
  }
  return off.report(spill);
}

bool carry_to_decimal(const double *coefficients, std::size_t count, int k, std::string &out) {
  assert(k >= 1 && k <= kMaxLimbDigits);
  if (count == 0) {
    out.assign(1, '0');
    return true;
  }
  return coefficients_to_decimal(count, count, 1.0, k, coefficients, out).carried;
}

} // namespace fftmul
