#include "driver/core/limbs.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "driver/core/parallel.h"

namespace fftmul {

std::int64_t power_of_ten(int k) {
  std::int64_t p = 1;
  for (int i = 0; i < k; ++i) {
    p *= 10;
  }
  return p;
}

std::string_view strip_leading_zeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

std::size_t limb_count(std::size_t digits, int k) {
  const auto per_limb = static_cast<std::size_t>(k);
  return digits / per_limb + (digits % per_limb != 0 ? 1 : 0);
}

namespace {

// Pieces of a pass for each thread, so that uneven pieces even out.
constexpr std::size_t kPiecesPerThread = 4;

std::int64_t parse_digits(const char *p, std::size_t count) {
  std::int64_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

template <int K> std::int64_t parse_limb(const char *p) {
  std::int64_t v = 0;
  for (int i = 0; i < K; ++i) {
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// Calls f.template operator()<K>() with the digit size as a constant.
template <class F> void with_digits(int k, F &&f) {
  switch (k) {
  case 1:
    f.template operator()<1>();
    break;
  case 2:
    f.template operator()<2>();
    break;
  case 3:
    f.template operator()<3>();
    break;
  case 4:
    f.template operator()<4>();
    break;
  case 5:
    f.template operator()<5>();
    break;
  case 6:
    f.template operator()<6>();
    break;
  case 7:
    f.template operator()<7>();
    break;
  case 8:
    f.template operator()<8>();
    break;
  default:
    assert(k == 9);
    f.template operator()<9>();
    break;
  }
}

// Limbs [first, last) of an operand of `size` digits and `count` limbs, the
// carry into limb `first` given. Limb i holds digits [size - (i+1)K,
// size - iK), the top limb what is left.
template <int K, class Place>
void split_range(const char *digits, std::size_t size, std::size_t count, std::size_t first,
                 std::size_t last, std::int64_t carry, double *out, const Place &place) {
  constexpr std::int64_t base = [] {
    std::int64_t b = 1;
    for (int i = 0; i < K; ++i) {
      b *= 10;
    }
    return b;
  }();
  constexpr std::int64_t half = base / 2;
  const std::size_t balanced_end = last < count - 1 ? last : count - 1;
  for (std::size_t i = first; i < balanced_end; ++i) {
    const std::int64_t v = parse_limb<K>(digits + size - (i + 1) * K) + carry;
    // No branch: the comparison is as likely one way as the other.
    const std::int64_t up = v >= half ? 1 : 0;
    out[place(i)] = static_cast<double>(v - up * base);
    carry = up;
  }
  if (last == count) {
    const std::size_t top_end = size - (count - 1) * K;
    out[place(count - 1)] = static_cast<double>(parse_digits(digits, top_end) + carry);
  }
}

// The carry into limb s >= 1: limb s - 1 passes one on when its digits are
// at B/2 or above, keeps it from below when they are B/2 - 1, and stops it
// otherwise; limb 0 takes none.
template <int K>
std::int64_t carry_into(const char *digits, std::size_t size, std::size_t s) {
  constexpr std::int64_t half = [] {
    std::int64_t b = 1;
    for (int i = 0; i < K; ++i) {
      b *= 10;
    }
    return b / 2;
  }();
  std::size_t j = s - 1;
  for (;;) {
    const std::int64_t raw = parse_limb<K>(digits + size - (j + 1) * K);
    if (raw != half - 1) {
      return raw >= half ? 1 : 0;
    }
    if (j == 0) {
      return 0;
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
          r.begin == 0 ? 0 : carry_into<K>(digits.data(), digits.size(), r.begin);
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

namespace {

constexpr double kMaxExactMagnitude = 9007199254740992.0; // 2^53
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

void merge(RoundingReport &into, const RoundingReport &part) {
  if (part.max_distance > into.max_distance || std::isnan(part.max_distance)) {
    if (!std::isnan(into.max_distance)) {
      into.max_distance = part.max_distance;
    }
  }
  if (part.max_magnitude > into.max_magnitude) {
    into.max_magnitude = part.max_magnitude;
  }
  into.spill = into.spill || part.spill;
}

// Floor division of s by B: s = q B + r with r in [0, B).
template <std::int64_t B> void floor_divide(std::int64_t s, std::int64_t &q, std::int64_t &r) {
  q = s / B;
  r = s - q * B;
  const std::int64_t below = r < 0 ? 1 : 0;
  r += below * B;
  q -= below;
}

template <int K> struct Base {
  static constexpr std::int64_t value = [] {
    std::int64_t b = 1;
    for (int i = 0; i < K; ++i) {
      b *= 10;
    }
    return b;
  }();
};

// Rounds a[first ... last) and carries those below `coefficients` with no
// carry in; returns the carry out.
template <int K, class At>
std::int64_t round_carry_range(std::size_t first, std::size_t last, std::size_t coefficients,
                               double scale, const At &at, RoundingReport &report) {
  constexpr std::int64_t base = Base<K>::value;
  double max_distance = report.max_distance;
  double max_magnitude = report.max_magnitude;
  bool spill = report.spill;
  std::int64_t carry = 0;
  const std::size_t carried_end = last < coefficients ? last : coefficients;
  std::size_t m = first;
  for (; m < carried_end; ++m) {
    double &slot = at(m);
    const double v = slot * scale;
    const double r = round_to_integer(v);
    const double d = std::fabs(v - r);
    const double mag = std::fabs(r);
    if (d > max_distance || std::isnan(d)) {
      max_distance = d;
    }
    max_magnitude = mag > max_magnitude ? mag : max_magnitude;
    // Magnitudes from 2^53 fail the product; they are not carried.
    const std::int64_t c = mag < kMaxExactMagnitude ? static_cast<std::int64_t>(r) : 0;
    std::int64_t q;
    std::int64_t limb;
    floor_divide<base>(carry + c, q, limb);
    slot = static_cast<double>(limb);
    carry = q;
  }
  for (; m < last; ++m) {
    const double v = at(m) * scale;
    const double r = round_to_integer(v);
    const double d = std::fabs(v - r);
    const double mag = std::fabs(r);
    if (d > max_distance || std::isnan(d)) {
      max_distance = d;
    }
    max_magnitude = mag > max_magnitude ? mag : max_magnitude;
    spill = spill || r != 0;
  }
  report.max_distance = max_distance;
  report.max_magnitude = max_magnitude;
  report.spill = spill;
  return carry;
}

// Adds `carry` to the limbs a[first ... last) (each in [0, B), lowest first)
// until nothing is left to carry; returns what goes past a[last - 1].
template <int K, class At>
std::int64_t add_carry(std::size_t first, std::size_t last, std::int64_t carry, const At &at) {
  constexpr std::int64_t base = Base<K>::value;
  for (std::size_t m = first; m < last && carry != 0; ++m) {
    double &slot = at(m);
    std::int64_t q;
    std::int64_t limb;
    floor_divide<base>(static_cast<std::int64_t>(slot) + carry, q, limb);
    slot = static_cast<double>(limb);
    carry = q;
  }
  return carry;
}

} // namespace

namespace {

template <class At>
CarriedCoefficients round_and_carry_at(std::size_t n, std::size_t coefficients, double scale,
                                       int k, const At &at, unsigned threads) {
  assert(k >= 1 && k <= kMaxLimbDigits && coefficients <= n);
  CarriedCoefficients result;
  with_digits(k, [&]<int K>() {
    const std::size_t pieces = threads <= 1 ? 1 : threads * kPiecesPerThread;
    std::vector<RoundingReport> reports(pieces);
    std::vector<std::int64_t> carries(pieces, 0);
    run_tasks(threads, pieces, [&](std::size_t i) {
      const Range r = piece_of(n, pieces, i, 4096);
      carries[i] = round_carry_range<K>(r.begin, r.end, coefficients, scale, at, reports[i]);
    });
    // The carries between the pieces, lowest first: each usually stops
    // within a limb or two of the next piece.
    std::int64_t carry = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
      merge(result.report, reports[i]);
      const Range r = piece_of(n, pieces, i, 4096);
      const std::size_t end = r.end < coefficients ? r.end : coefficients;
      if (r.begin < end) {
        carry = add_carry<K>(r.begin, end, carry, at);
      }
      carry += carries[i];
    }
    result.carry = carry;
  });
  if (!(result.report.max_magnitude < kMaxExactMagnitude)) {
    result.carry = 0;
  }
  return result;
}

// Coefficient m of a product held as two halves: m < M at x[m], the others
// at y[slot(m - M)], where slot(j) = 2j for j < M/2 and 2(j - M/2) + 1 above
// (the layout of the paired halves).
struct HalvesAt {
  double *x;
  double *y;
  std::size_t half_length; // M
  double &operator()(std::size_t m) const {
    if (m < half_length) {
      return x[m];
    }
    const std::size_t j = m - half_length;
    const std::size_t quarter = half_length / 2;
    return y[j < quarter ? 2 * j : 2 * (j - quarter) + 1];
  }
};

} // namespace

CarriedCoefficients round_and_carry(std::size_t n, std::size_t coefficients, double scale, int k,
                                    double *a, unsigned threads) {
  return round_and_carry_at(
      n, coefficients, scale, k, [a](std::size_t m) -> double & { return a[m]; }, threads);
}

CarriedCoefficients round_and_carry_halves(std::size_t half_length, std::size_t coefficients,
                                           double scale, int k, double *x, double *y,
                                           unsigned threads) {
  const std::size_t quarter = half_length / 2;
  // Round the cyclic values c (x, times 1/scale) and the negacyclic ones d
  // (y, scaled already), then p_j = (c_j + d_j) / 2 and p_(j+M) = (c_j - d_j)
  // / 2 in their places: c and d of a true product have the same parity.
  const std::size_t pieces = threads <= 1 ? 1 : threads * kPiecesPerThread;
  std::vector<RoundingReport> reports(pieces);
  std::vector<char> odd(pieces, 0);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(quarter, pieces, i, 4096);
    RoundingReport &report = reports[i];
    bool mismatch = false;
    const auto take = [&report](double v) {
      const double r0 = round_to_integer(v);
      const double d = std::fabs(v - r0);
      if (d > report.max_distance || std::isnan(d)) {
        report.max_distance = d;
      }
      const double mag = std::fabs(r0);
      report.max_magnitude = mag > report.max_magnitude ? mag : report.max_magnitude;
      return r0;
    };
    for (std::size_t j = r.begin; j < r.end; ++j) {
      const double c0 = take(x[j] * scale);
      const double c1 = take(x[j + quarter] * scale);
      const double d0 = take(y[2 * j]);
      const double d1 = take(y[2 * j + 1]);
      const double s0 = c0 + d0;
      const double s1 = c1 + d1;
      // Halving is exact; an odd sum shows as a fraction.
      x[j] = 0.5 * s0;
      x[j + quarter] = 0.5 * s1;
      y[2 * j] = 0.5 * (c0 - d0);
      y[2 * j + 1] = 0.5 * (c1 - d1);
      mismatch = mismatch || x[j] != std::floor(x[j]) || x[j + quarter] != std::floor(x[j + quarter]);
    }
    odd[i] = mismatch ? 1 : 0;
  });
  RoundingReport combined;
  bool mismatch = false;
  for (std::size_t i = 0; i < pieces; ++i) {
    merge(combined, reports[i]);
    mismatch = mismatch || odd[i] != 0;
  }
  CarriedCoefficients result =
      round_and_carry_at(2 * half_length, coefficients, 1.0, k, HalvesAt{x, y, half_length},
                         threads);
  merge(result.report, combined);
  if (!(combined.max_magnitude < 0.5 * kMaxExactMagnitude)) {
    // From 2^52 the sums and differences need not be exact.
    result.report.max_magnitude = kMaxExactMagnitude;
    result.carry = 0;
  }
  if (mismatch) {
    // Not the coefficients of a product: fail as a distance past any bound.
    result.report.max_distance = 0.5;
  }
  return result;
}

namespace {

template <int K> void put_limb(char *p, std::uint32_t v) {
  for (int i = K - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

int decimal_length(std::int64_t v) {
  int d = 1;
  while (v >= 10) {
    v /= 10;
    ++d;
  }
  return d;
}

} // namespace

namespace {

template <class At>
void limbs_to_decimal_at(const At &at, std::size_t count, std::int64_t carry, int k,
                         std::string &out, unsigned threads) {
  assert(k >= 1 && k <= kMaxLimbDigits && carry >= 0);
  const std::int64_t base = power_of_ten(k);
  // The carry as further limbs: at most 19 of one digit.
  std::int64_t extra[20];
  std::size_t extra_count = 0;
  while (carry > 0) {
    extra[extra_count++] = carry % base;
    carry /= base;
  }
  const auto limb = [&](std::size_t j) -> std::int64_t {
    return j < count ? static_cast<std::int64_t>(at(j)) : extra[j - count];
  };
  std::size_t top = count + extra_count;
  while (top > 0 && limb(top - 1) == 0) {
    --top;
  }
  if (top == 0) {
    out.assign(1, '0');
    return;
  }
  const auto per_limb = static_cast<std::size_t>(k);
  const std::int64_t top_limb = limb(top - 1);
  const auto top_digits = static_cast<std::size_t>(decimal_length(top_limb));
  const std::size_t total = (top - 1) * per_limb + top_digits;
  out.resize(total);
  char *text = out.data();
  {
    std::int64_t v = top_limb;
    for (std::size_t d = top_digits; d-- > 0;) {
      text[d] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  }
  with_digits(k, [&]<int K>() {
    const std::size_t below = top - 1; // the limbs under the top one
    const std::size_t pieces = threads <= 1 ? 1 : threads * kPiecesPerThread;
    run_tasks(threads, pieces, [&](std::size_t i) {
      const Range r = piece_of(below, pieces, i, 4096);
      for (std::size_t j = r.begin; j < r.end; ++j) {
        put_limb<K>(text + total - (j + 1) * K, static_cast<std::uint32_t>(limb(j)));
      }
    });
  });
}

} // namespace

void limbs_to_decimal(const double *limbs, std::size_t count, std::int64_t carry, int k,
                      std::string &out, unsigned threads) {
  limbs_to_decimal_at([limbs](std::size_t m) -> const double & { return limbs[m]; }, count, carry,
                      k, out, threads);
}

void limbs_to_decimal_halves(std::size_t half_length, double *x, double *y, std::size_t count,
                             std::int64_t carry, int k, std::string &out, unsigned threads) {
  limbs_to_decimal_at(HalvesAt{x, y, half_length}, count, carry, k, out, threads);
}

bool carry_to_decimal(const double *coefficients, std::size_t count, int k, std::string &out) {
  assert(k >= 1 && k <= kMaxLimbDigits);
  std::vector<double> limbs(coefficients, coefficients + count);
  const CarriedCoefficients carried = round_and_carry(count, count, 1.0, k, limbs.data());
  if (carried.carry < 0) {
    return false;
  }
  limbs_to_decimal(limbs.data(), count, carried.carry, k, out);
  return true;
}

} // namespace fftmul
