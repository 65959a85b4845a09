// The linear pass for a short operand of up to kLinearMaxLimbs limbs, and the
// pieces of a long operand convolved with a shorter one.
#include "driver/core/unbalanced.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/convolution.h"
#include "driver/core/digits.h"
#include "driver/core/limbs.h"
#include "driver/core/verify.h"

namespace fftmul {

namespace {

constexpr std::size_t kLinearMaxDigits = kLinearMaxLimbs * kLinearLimbDigits;

std::string sizes(std::size_t a_digits, std::size_t b_digits) {
  return "operands of " + std::to_string(a_digits) + " and " + std::to_string(b_digits) + " digits";
}

std::string unverified_message(int first, int last, std::size_t a_digits, std::size_t b_digits) {
  return "no digit size from " + std::to_string(first) + " down to " + std::to_string(last) +
         " gave a verified product of " + sizes(a_digits, b_digits);
}

ProductResult failure(ProductStatus status, std::string message) {
  ProductResult r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

// A failure that keeps the record of the attempts made.
ProductResult failed_after(ProductResult record, ProductStatus status, std::string message) {
  record.status = status;
  record.message = std::move(message);
  std::string().swap(record.digits);
  return record;
}

// ---------------------------------------------------------------------------
// The linear pass.

constexpr std::uint64_t kLinearBase = 100000000; // 10^kLinearLimbDigits
// Limbs of the long operand read at a time.
constexpr std::size_t kLinearBlock = 4096;

// Limb i of base 10^8 of the decimal digits, lowest first; the top limb may
// have fewer digits.
std::uint32_t linear_limb(std::string_view digits, std::size_t i) {
  const std::size_t end = digits.size() - i * kLinearLimbDigits;
  if (end >= kLinearLimbDigits) {
    return static_cast<std::uint32_t>(parse_eight(digits.data() + end - kLinearLimbDigits));
  }
  return static_cast<std::uint32_t>(parse_digits(digits.data(), end));
}

// Writes the limb s mod 10^8 of carry + s to the 8 bytes before end, moves
// end down and keeps the carry.
inline void put_linear_limb(std::uint64_t s, std::uint64_t &carry, char *&end) {
  s += carry;
  carry = s / kLinearBase;
  put_digits(static_cast<std::uint32_t>(s - carry * kLinearBase), kLinearLimbDigits, end);
  end -= kLinearLimbDigits;
}

// The product of the long operand `a` with the m limbs of b, given highest
// first (b_reversed[t] = b_(m-1-t)), as base-10^8 limbs written backwards
// from out_end: limb i ends at out_end - 8 i, la + m limbs in all. Limb i is
// carry + sum_j a_(i-j) b_j, below m 10^16 + m 10^8 + 1 < 2^64. The limbs of
// a are read a block at a time into `window`, after the m - 1 before it.
void linear_pass(std::string_view a, const std::vector<std::uint32_t> &b_reversed,
                 std::vector<std::uint32_t> &window, char *out_end) {
  const std::size_t m = b_reversed.size();
  const std::size_t la = limb_count(a.size(), kLinearLimbDigits);
  const std::size_t limbs = la + m - 1; // all but the last carry
  assert(window.size() == m - 1 + kLinearBlock);
  std::fill(window.begin(), window.end(), 0);
  const std::uint32_t *b = b_reversed.data();
  std::uint64_t carry = 0;
  char *end = out_end;
  for (std::size_t i0 = 0; i0 < limbs; i0 += kLinearBlock) {
    // window[t] = a_(i0 + t - (m - 1)), zero outside the operand.
    if (i0 > 0) {
      std::copy(window.end() - static_cast<std::ptrdiff_t>(m - 1), window.end(), window.begin());
    }
    const std::size_t count = std::min(kLinearBlock, limbs - i0);
    for (std::size_t v = 0; v < count; ++v) {
      window[m - 1 + v] = i0 + v < la ? linear_limb(a, i0 + v) : 0;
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
      put_linear_limb(s0, carry, end);
      put_linear_limb(s1, carry, end);
      put_linear_limb(s2, carry, end);
      put_linear_limb(s3, carry, end);
    }
    for (; u < count; ++u) {
      const std::uint32_t *w = window.data() + u;
      std::uint64_t s = 0;
      for (std::size_t t = 0; t < m; ++t) {
        s += w[t] * std::uint64_t{b[t]};
      }
      put_linear_limb(s, carry, end);
    }
  }
  assert(carry < kLinearBase); // the product is below 10^(8 (la + m))
  put_digits(static_cast<std::uint32_t>(carry), kLinearLimbDigits, end);
}

// Drops the leading zeros of digits that hold a non-zero number or zero.
void strip_leading_zeros_in_place(std::string &digits) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    digits.resize(1);
    digits[0] = '0';
  } else {
    digits.erase(0, first);
  }
}

ProductResult linear_product(std::string_view a, std::string_view b, ProductCheck check) {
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
    return failure(ProductStatus::out_of_memory,
                   "out of memory for the product of " + sizes(a.size(), b.size()));
  }
  for (std::size_t j = 0; j < m; ++j) {
    b_reversed[m - 1 - j] = linear_limb(b, j);
  }
  linear_pass(a, b_reversed, window, result.digits.data() + result.digits.size());
  strip_leading_zeros_in_place(result.digits);
  if (!check(a, b, result.digits)) {
    // Integer arithmetic has no round-off: a mismatch is a fault of the pass.
    return failure(ProductStatus::unverified,
                   "the product of " + sizes(a.size(), b.size()) + " failed its check");
  }
  return result;
}

// ---------------------------------------------------------------------------
// The pieces.

enum class Pass { ok, failed, out_of_memory, unverified };

// The working arrays of a pass over the pieces at one digit size.
struct PieceLayout {
  int k = 0;             // decimal digits per limb
  std::size_t la = 0;    // limbs of the long operand
  std::size_t lb = 0;    // limbs of the short operand
  std::size_t n = 0;     // transform length, in doubles
  std::size_t piece = 0; // limbs of the long operand per piece
};

// The layout for limbs of k digits, or n == 0 when the short operand's
// transform exceeds the engine's longest.
PieceLayout layout_for(std::size_t a_digits, std::size_t b_digits, int k) {
  PieceLayout p;
  p.k = k;
  p.la = limb_count(a_digits, k);
  p.lb = limb_count(b_digits, k);
  if (p.lb > kMaxTransformDoubles / 2) {
    return p;
  }
  const std::size_t n = transform_length(2 * p.lb - 1);
  if (n > kMaxTransformDoubles) {
    return p;
  }
  p.n = n;
  // A piece of n - lb + 1 limbs times lb limbs fills the transform: at least
  // lb limbs, so the overlap into the next piece is shorter than a piece.
  p.piece = n - p.lb + 1;
  return p;
}

// The linear convolution of the real values in x (n doubles, the rest
// zero) with the sequence whose real spectrum is `spectrum`, as convolve()
// computes it with the second operand's spectrum at hand.
void convolve_with_spectrum(std::size_t n, double *x, const double *spectrum) {
  transform(n, 1, x);
  untangle_real_spectrum(n, x);
  const double x0 = x[0];
  const double xn = x[1];
  multiply_spectra(static_cast<int>(n), spectrum, x);
  x[0] = x0 * spectrum[0];
  x[1] = xn * spectrum[1];
  retangle_real_spectrum(n, x);
  transform(n, -1, x);
  const double scale = 1.0 / static_cast<double>(n); // exact: n is a power of two
  for (std::size_t m = 0; m < n; ++m) {
    x[m] *= scale;
  }
}

// Adds piece products into the decimal digits of the whole product, lowest
// limb first: a piece's coefficients beyond the piece's own limbs overlap the
// next piece and wait in `pending` until it comes. The digit size K is a
// constant so that the carries divide by a constant.
template <int K> class Accumulator {
public:
  Accumulator(const PieceLayout &layout, std::string &out)
      : limbs_(layout.la + layout.lb), pending_(layout.lb, 0), out_(out) {
    assert(layout.k == K);
    out_.assign(limbs_ * kPerLimb, '0');
  }

  // Adds the `count` integer coefficients c (of magnitude below 2^53) of the
  // piece whose lowest limb is limb `low` of the product; the limbs below
  // low + settled are final after it. The last piece settles all its limbs
  // and those still pending.
  void add([[maybe_unused]] std::size_t low, const double *c, std::size_t count,
           std::size_t settled) {
    assert(low == next_ && next_ + settled <= limbs_);
    const std::size_t owed = std::min(settled, pending_.size());
    char *end = out_.data() + out_.size() - next_ * kPerLimb;
    std::int64_t carry = carry_;
    for (std::size_t t = 0; t < settled; ++t) {
      const std::int64_t coefficient = t < count ? static_cast<std::int64_t>(c[t]) : 0;
      carry = put(carry + coefficient + (t < owed ? pending_[t] : 0), end);
      end -= kPerLimb;
    }
    carry_ = carry;
    next_ += settled;
    std::fill(pending_.begin(), pending_.end(), 0);
    for (std::size_t t = settled; t < count; ++t) {
      assert(t - settled < pending_.size());
      pending_[t - settled] = static_cast<std::int64_t>(c[t]);
    }
  }

  // Carries what is left into the top limbs; false when the product so
  // found is negative or does not fit its limbs, which a right one never is.
  bool finish() {
    while (carry_ > 0 && next_ < limbs_) {
      carry_ = put(carry_, out_.data() + out_.size() - next_ * kPerLimb);
      ++next_;
    }
    if (carry_ != 0) {
      return false;
    }
    strip_leading_zeros_in_place(out_);
    return true;
  }

private:
  // Writes the limb s mod B (s of magnitude below 2^55: two coefficients and
  // a carry) to the K bytes before end and returns the carry, floor(s / B).
  // The floor division is an unsigned one of s plus a multiple of B above
  // 2^55, without a branch on the sign of s.
  static std::int64_t put(std::int64_t s, char *end) {
    const std::uint64_t u = static_cast<std::uint64_t>(s) + kBias;
    const std::uint64_t q = u / kBase;
    put_digits(static_cast<std::uint32_t>(u - q * kBase), K, end);
    return static_cast<std::int64_t>(q) - static_cast<std::int64_t>(kBiasLimbs);
  }

  static constexpr std::size_t kPerLimb = K;
  static constexpr auto kBase = static_cast<std::uint64_t>(power_of_ten(K));
  static constexpr std::uint64_t kBiasLimbs = (std::uint64_t{1} << 56) / kBase + 1;
  static constexpr std::uint64_t kBias = kBiasLimbs * kBase; // in [2^56, 2^56 + B)
  std::size_t limbs_;
  std::vector<std::int64_t> pending_;
  std::string &out_;
  std::size_t next_ = 0;
  std::int64_t carry_ = 0;
};

// Whether rounded coefficients pass the checks that a whole product passes.
bool passes_checks(const RoundingReport &report) {
  return report.max_distance <= kMaxRoundingDistance && report.max_magnitude < kMaxExactMagnitude &&
         !report.spill;
}

// Limbs of k digits, lowest first and not balanced, of decimal digits; writes
// limb_count(digits.size(), k) values to out.
void plain_limbs(std::string_view digits, int k, double *out) {
  const auto per_limb = static_cast<std::size_t>(k);
  std::size_t end = digits.size();
  for (std::size_t i = 0; end > 0; ++i) {
    const std::size_t begin = end >= per_limb ? end - per_limb : 0;
    out[i] = static_cast<double>(parse_digits(digits.data() + begin, end - begin));
    end = begin;
  }
}

// One pass over the pieces at the layout's digit size. A piece whose
// convolution fails its checks is computed as a whole product with smaller
// digits, down to the options' smallest.
template <int K>
Pass pieces_pass(std::string_view a, std::string_view b, const PieceLayout &layout,
                 const MultiplyOptions &options, ProductResult &record, std::string &message) {
  const int min_digits = std::max(options.min_limb_digits, 1);
  const std::size_t n = layout.n;
  const auto k = static_cast<std::size_t>(layout.k);
  std::vector<double> spectrum;
  std::vector<double> x;
  try {
    spectrum.assign(n, 0.0);
    x.assign(n + 1, 0.0); // a fallen-back piece's product may carry into one limb more
  } catch (const std::bad_alloc &) {
    message = "out of memory for the transform arrays of " + sizes(a.size(), b.size());
    return Pass::out_of_memory;
  }
  split_into_limbs(b, layout.k, spectrum.data());
  transform(n, 1, spectrum.data());
  untangle_real_spectrum(n, spectrum.data());

  std::string &out = record.digits;
  std::optional<Accumulator<K>> sum;
  try {
    sum.emplace(layout, out);
  } catch (const std::bad_alloc &) {
    message = "out of memory for the product of " + sizes(a.size(), b.size());
    return Pass::out_of_memory;
  }
  for (std::size_t low = 0; low < layout.la; low += layout.piece) {
    const std::size_t limbs = std::min(layout.piece, layout.la - low);
    const bool last = low + limbs == layout.la;
    const std::size_t end = a.size() - low * k;
    const std::size_t begin = last ? 0 : end - limbs * k;
    const std::string_view digits = a.substr(begin, end - begin);
    split_into_limbs(digits, layout.k, x.data());
    std::fill(x.begin() + static_cast<std::ptrdiff_t>(limbs), x.end(), 0.0);
    convolve_with_spectrum(n, x.data(), spectrum.data());
    std::size_t count = limbs + layout.lb - 1;
    const RoundingReport report = round_coefficients(n, count, x.data());
    if (report.max_distance > record.max_rounding_distance || std::isnan(report.max_distance)) {
      record.max_rounding_distance = report.max_distance;
    }
    if (!passes_checks(report)) {
      if (layout.k - 1 < min_digits) {
        message = unverified_message(layout.k, layout.k, a.size(), b.size());
        return Pass::unverified;
      }
      MultiplyOptions smaller = options;
      smaller.limb_digits = layout.k - 1;
      const ProductResult piece = multiply({false, digits}, {false, b}, smaller);
      record.attempts += piece.attempts;
      if (piece.status == ProductStatus::out_of_memory) {
        message = "out of memory for the transform arrays of " + sizes(a.size(), b.size());
        return Pass::out_of_memory;
      }
      if (piece.status != ProductStatus::ok) {
        message = unverified_message(layout.k, min_digits, a.size(), b.size());
        return Pass::unverified;
      }
      count = limb_count(piece.digits.size(), layout.k);
      assert(count <= x.size());
      std::fill(x.begin(), x.end(), 0.0);
      plain_limbs(piece.digits, layout.k, x.data());
    }
    sum->add(low, x.data(), count, last ? std::max(count, layout.lb) : limbs);
  }
  if (!sum->finish()) {
    return Pass::failed;
  }
  return options.check(a, b, out) ? Pass::ok : Pass::failed;
}

using PiecesPass = Pass (*)(std::string_view, std::string_view, const PieceLayout &,
                            const MultiplyOptions &, ProductResult &, std::string &);

template <std::size_t... I> constexpr auto pieces_passes(std::index_sequence<I...>) {
  return std::array<PiecesPass, sizeof...(I)>{&pieces_pass<static_cast<int>(I) + 1>...};
}

constexpr auto kPiecesPasses = pieces_passes(std::make_index_sequence<kMaxLimbDigits>{});

ProductResult pieces_product(std::string_view a, std::string_view b,
                             const MultiplyOptions &options) {
  const int chosen = options.limb_digits > 0 ? std::min(options.limb_digits, kMaxLimbDigits)
                                             : limb_digits_for(b.size(), b.size());
  const int last = std::max(options.min_limb_digits, 1);
  ProductResult result;
  std::string message;
  int tried = 0;
  for (int k = chosen; k >= last; --k) {
    const PieceLayout layout = layout_for(a.size(), b.size(), k);
    if (layout.n == 0) {
      break; // smaller digits need longer transforms still
    }
    tried = k;
    ++result.attempts;
    result.limb_digits = k;
    result.transform_doubles = layout.n;
    result.max_rounding_distance = 0;
    switch (
        kPiecesPasses[static_cast<std::size_t>(k - 1)](a, b, layout, options, result, message)) {
    case Pass::ok:
      return result;
    case Pass::out_of_memory:
      return failed_after(std::move(result), ProductStatus::out_of_memory, message);
    case Pass::unverified:
      return failed_after(std::move(result), ProductStatus::unverified, message);
    case Pass::failed:
      break;
    }
  }
  return failed_after(std::move(result), ProductStatus::unverified,
                      unverified_message(chosen, tried, a.size(), b.size()));
}

} // namespace

UnbalancedPath unbalanced_path(std::size_t a_digits, std::size_t b_digits,
                               const MultiplyOptions &options) {
  const std::size_t shorter = std::min(a_digits, b_digits);
  const std::size_t longer = std::max(a_digits, b_digits);
  if (shorter <= kLinearMaxDigits) {
    return options.limb_digits > 0 ? UnbalancedPath::none : UnbalancedPath::linear;
  }
  if (longer / kPiecesMinRatio >= shorter) {
    return UnbalancedPath::pieces;
  }
  return UnbalancedPath::none;
}

ProductResult unbalanced_product(std::string_view a, std::string_view b, UnbalancedPath path,
                                 const MultiplyOptions &options) {
  if (a.size() < b.size()) {
    std::swap(a, b);
  }
  assert(path == UnbalancedPath::linear || path == UnbalancedPath::pieces);
  MultiplyOptions checked = options;
  if (checked.check == nullptr) {
    checked.check = product_matches;
  }
  return path == UnbalancedPath::linear ? linear_product(a, b, checked.check)
                                        : pieces_product(a, b, checked);
}

} // namespace fftmul
