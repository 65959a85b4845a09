// The choice of the digit size, the checks and retries, and the limits.
#include "driver/core/product.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "driver/core/convolution.h"
#include "driver/core/limbs.h"
#include "driver/core/unbalanced.h"
#include "driver/core/verify.h"
#include "driver/core/work_array.h"

namespace fftmul {

namespace {

// Digits per limb by transform length, largest digits first: a product takes
// the first row whose longest transform (n doubles, n real coefficients)
// holds it.
//
// Chosen by measurement (tools/roundoff_sweep.sh, doc/roundoff.md): the
// largest distance of a coefficient to its nearest integer for the worst
// operands known, n/2 limbs each, as products and as squares. Those are
// limbs in blocks of H at B/2 - 1 and H at -B/2, whose spectra peak off
// zero where the twiddle factors are inexact (every H up to 64 and the
// powers of two above), and what a hill-climbing search over limb patterns
// finds from the worst of them; they beat limbs all at one extreme by a
// factor of 2 to 4. The error is some ulps of the largest coefficient,
// (n/2) (B/2)^2, so it doubles with n and more, and grows a hundredfold per
// digit. Each row ends at the longest length whose worst case stays at or
// below 1/16, a quarter of kMaxRoundingDistance; one length more exceeds it.
//
//   digits  longest n  worst there  at 2n
//     6       2^9        0.0625     0.125
//     5       2^15       0.0625     0.156
//     4       2^21       0.043      0.109
//     3       2^27       0.035      0.078 (0.141 at 4n)
//     2       2^30       0.0032     (beyond the engine)
//
// Percival's worst-case bound for floating-point convolution, with twiddle
// factors taken as good to one ulp, is 0.83, 0.88, 0.78 and 0.64 on the
// first four rows at their longest lengths and 0.06 on the last: above 1/2
// but for 2 digits, so the table alone proves nothing. The checks in
// attempt() make every product exact, and one that fails them is computed
// again with smaller digits.
constexpr LimbRule kLimbTable[] = {
    {6, std::size_t{1} << 9},  {5, std::size_t{1} << 15}, {4, std::size_t{1} << 21},
    {3, std::size_t{1} << 27}, {2, kMaxTransformDoubles},
};
static_assert(kLimbTable[std::size(kLimbTable) - 1].max_doubles == kMaxTransformDoubles);

// The transform length for operands of a and b significant digits in limbs
// of k digits, or 0 when it exceeds the engine's longest array.
std::size_t length_for(std::size_t a_digits, std::size_t b_digits, int k) {
  const std::size_t la = std::max<std::size_t>(limb_count(a_digits, k), 1);
  const std::size_t lb = std::max<std::size_t>(limb_count(b_digits, k), 1);
  if (la > kMaxTransformDoubles || lb > kMaxTransformDoubles) {
    return 0;
  }
  const std::size_t n = transform_length(la + lb - 1);
  return n <= kMaxTransformDoubles ? n : 0;
}

} // namespace

int limb_digits_for(std::size_t a_digits, std::size_t b_digits) {
  for (const LimbRule &rule : kLimbTable) {
    const std::size_t n = length_for(a_digits, b_digits, rule.digits);
    if (n != 0 && n <= rule.max_doubles) {
      return rule.digits;
    }
  }
  return 0;
}

std::span<const LimbRule> limb_table() {
  return kLimbTable;
}

namespace {

ProductResult failure(ProductStatus status, std::string message) {
  ProductResult r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

// A failure that keeps the record of the attempts made.
ProductResult failed_after(const ProductResult &attempts, ProductStatus status,
                           std::string message) {
  ProductResult r = failure(status, std::move(message));
  r.attempts = attempts.attempts;
  r.limb_digits = attempts.limb_digits;
  r.transform_doubles = attempts.transform_doubles;
  r.max_rounding_distance = attempts.max_rounding_distance;
  return r;
}

std::string sizes(std::size_t a_digits, std::size_t b_digits) {
  return "operands of " + std::to_string(a_digits) + " and " + std::to_string(b_digits) + " digits";
}

enum class Attempt { ok, failed, out_of_memory };

// The operands of a product, their residues, known before any attempt, and
// the check of its digits.
struct Operands {
  std::string_view a;
  std::string_view b;
  Residues ra;
  Residues rb;
  ProductCheck check;
};

// Whether the digits pass the product check: the residue check from the
// operands' residues and the product's own (over threads), or the check
// handed in.
bool passes_check(const Operands &ops, const std::string &out, unsigned threads) {
  if (ops.check == product_matches) {
    return residues_match(ops.ra, ops.rb, residues(out, threads));
  }
  return ops.check(ops.a, ops.b, out);
}

// Zeros the n doubles of a over threads. On fresh pages this is where they
// are first touched, and the system's zeroing of them (most of their cost)
// is then spread over the threads too.
void clear(double *a, std::size_t n, unsigned threads) {
  const std::size_t pieces = threads <= 1 ? 1 : threads;
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(n, pieces, i, 512);
    std::fill(a + r.begin, a + r.end, 0.0);
  });
}

// The limbs of an operand into a fresh array of n doubles, the zero part
// above them first touched over the threads when there are several.
void place_limbs(std::string_view digits, int k, double *out, std::size_t n, unsigned threads) {
  split_into_limbs(digits, k, out, threads);
  if (threads > 1) {
    const std::size_t limbs = limb_count(digits.size(), k);
    clear(out + limbs, n - limbs, threads);
  }
}

// The outcome of an attempt whose digits are in out: failed when the
// round-off checks of the conversion or the product check fail. The largest
// rounding distance goes to max_distance.
Attempt judged(const Operands &ops, const DecimalConversion &converted, const std::string &out,
               unsigned threads, double &max_distance) {
  const RoundingReport &report = converted.report;
  max_distance = report.max_distance;
  if (!(report.max_distance <= kMaxRoundingDistance) ||
      !(report.max_magnitude < kMaxExactMagnitude) || report.spill || !converted.carried) {
    return Attempt::failed;
  }
  return passes_check(ops, out, threads) ? Attempt::ok : Attempt::failed;
}

// One product with limbs of k digits into out; failed when a check fails,
// the round-off checks here or the product check on the digits. The largest
// rounding distance goes to max_distance.
Attempt attempt(const Operands &ops, int k, std::size_t n, unsigned threads, std::string &out,
                double &max_distance) {
  const std::string_view a = ops.a;
  const std::string_view b = ops.b;
  const bool square = a == b;
  const std::size_t coefficients = limb_count(a.size(), k) + limb_count(b.size(), k) - 1;
  // Fresh zero pages: the limbs are written over them and the rest stays 0.
  WorkArray x(n);
  WorkArray y;
  if (!square) {
    y = WorkArray(n);
  }
  if (x.empty() || (!square && y.empty())) {
    return Attempt::out_of_memory;
  }
  place_limbs(a, k, x.data(), n, threads);
  if (!square) {
    place_limbs(b, k, y.data(), n, threads);
  }
  convolve_unscaled(n, x.data(), square ? nullptr : y.data(), threads);
  y.release();
  const double scale = 1.0 / static_cast<double>(n); // exact: n is a power of two
  DecimalConversion converted;
  try {
    converted = coefficients_to_decimal(n, coefficients, scale, k, x.data(), out, threads);
  } catch (const std::bad_alloc &) {
    return Attempt::out_of_memory;
  }
  x.release();
  return judged(ops, converted, out, threads, max_distance);
}

// The same product as attempt(), for operands of at most n/2 limbs each, as a
// cyclic and a negacyclic convolution of length M = n/2 one after the other:
// p mod (x^M - 1) and p mod (x^M + 1) give the coefficients p_j and p_(j+M)
// as their half sum and half difference. At most three arrays of M doubles
// live at once, against two of n doubles.
Attempt attempt_halves(const Operands &ops, int k, std::size_t n, unsigned threads,
                       std::string &out, double &max_distance) {
  const std::string_view a = ops.a;
  const std::string_view b = ops.b;
  const bool square = a == b;
  const std::size_t coefficients = limb_count(a.size(), k) + limb_count(b.size(), k) - 1;
  const std::size_t m = n / 2;
  WorkArray x(m);
  WorkArray y(m);
  if (x.empty() || y.empty()) {
    return Attempt::out_of_memory;
  }
  place_limbs(a, k, x.data(), m, threads);
  if (!square) {
    place_limbs(b, k, y.data(), m, threads);
  } else if (threads > 1) {
    clear(y.data(), m, threads);
  }
  convolve_unscaled(m, x.data(), square ? nullptr : y.data(), threads);
  // The negacyclic half, in y again and in a third array.
  clear(y.data(), m, threads);
  split_into_paired_halves(a, k, m / 2, y.data(), threads);
  WorkArray w;
  if (!square) {
    w = WorkArray(m);
    if (w.empty()) {
      return Attempt::out_of_memory;
    }
    split_into_paired_halves(b, k, m / 2, w.data(), threads);
  }
  negacyclic_convolve(m, y.data(), square ? nullptr : w.data(), threads);
  w.release();
  const double scale = 1.0 / static_cast<double>(m); // exact: m is a power of two
  DecimalConversion converted;
  try {
    converted = halves_to_decimal(m, coefficients, scale, k, x.data(), y.data(), out, threads);
  } catch (const std::bad_alloc &) {
    return Attempt::out_of_memory;
  }
  x.release();
  y.release();
  return judged(ops, converted, out, threads, max_distance);
}

// Products from this transform length up are computed in halves, for their
// memory: at 10^8 digits (2^26 doubles) the peak is 985 MB instead of 1247 MB,
// in the same time on all cores.
constexpr std::size_t kHalvesDoubles = std::size_t{1} << 24;

// Products from this transform length up gain from threads; below it, at
// 10^6-digit operands (2^20 doubles), starting the threads of every pass
// costs more than they save (measured: 0.075 s on all cores, 0.045 s on one).
constexpr std::size_t kThreadedDoubles = std::size_t{1} << 22;

} // namespace

ProductResult multiply(Operand a, Operand b, const MultiplyOptions &options) {
  const std::string_view da = strip_leading_zeros(a.digits);
  const std::string_view db = strip_leading_zeros(b.digits);
  ProductResult result;
  if (da.empty() || db.empty()) {
    result.digits = "0";
    return result;
  }
  const int chosen = limb_digits_for(da.size(), db.size());
  if (chosen == 0) {
    return failure(ProductStatus::too_large,
                   sizes(da.size(), db.size()) +
                       " need a longer transform than the engine's 2^30 doubles");
  }
  const UnbalancedPath path = unbalanced_path(da.size(), db.size(), options);
  if (path != UnbalancedPath::none) {
    result = unbalanced_product(da, db, path, options);
    result.negative = result.status == ProductStatus::ok && a.negative != b.negative;
    return result;
  }
  const int first =
      options.limb_digits > 0 ? std::min(options.limb_digits, kMaxLimbDigits) : chosen;
  const int last = std::max(options.min_limb_digits, 1);
  const std::size_t longest = length_for(da.size(), db.size(), std::max(last, 1));
  const unsigned operand_threads =
      threads_for(longest == 0 ? kMaxTransformDoubles : longest, options.threads);
  const ProductCheck check = options.check != nullptr ? options.check : product_matches;
  Operands ops{da, db, {}, {}, check};
  if (check == product_matches) {
    ops.ra = residues(da, operand_threads);
    ops.rb = da == db ? ops.ra : residues(db, operand_threads);
  }
  int tried = 0; // the smallest digit size tried
  for (int k = first; k >= last; --k) {
    const std::size_t n = length_for(da.size(), db.size(), k);
    if (n == 0) {
      break; // smaller digits need longer transforms still
    }
    tried = k;
    ++result.attempts;
    result.limb_digits = k;
    result.transform_doubles = n;
    result.max_rounding_distance = 0;
    const std::size_t halves_from =
        options.halves_from_doubles != 0 ? options.halves_from_doubles : kHalvesDoubles;
    const bool halves = n >= halves_from && n >= 16 && limb_count(da.size(), k) <= n / 2 &&
                        limb_count(db.size(), k) <= n / 2;
    switch ((halves ? attempt_halves : attempt)(ops, k, n, threads_for(n, options.threads),
                                                result.digits, result.max_rounding_distance)) {
    case Attempt::ok:
      result.negative = a.negative != b.negative;
      return result;
    case Attempt::out_of_memory:
      return failed_after(result, ProductStatus::out_of_memory,
                          "out of memory for the transform arrays of " +
                              sizes(da.size(), db.size()));
    case Attempt::failed:
      break;
    }
  }
  if (tried == 0) {
    return failed_after(result, ProductStatus::unverified,
                        "limbs of " + std::to_string(first) +
                            " digits need a longer transform than the "
                            "engine's 2^30 doubles for " +
                            sizes(da.size(), db.size()));
  }
  return failed_after(result, ProductStatus::unverified,
                      "no digit size from " + std::to_string(first) + " down to " +
                          std::to_string(tried) + " gave a verified product of " +
                          sizes(da.size(), db.size()));
}

unsigned threads_for(std::size_t transform_doubles, unsigned requested) {
  if (requested == 0) {
    return transform_doubles >= kThreadedDoubles ? available_threads() : 1;
  }
  // More threads than ranges of 4096 doubles, or than kMaxProductThreads, would
  // only start threads with nothing to do; the product is the same.
  const std::size_t useful = std::max<std::size_t>(transform_doubles / 4096, 1);
  const std::size_t cap = std::min<std::size_t>(useful, kMaxProductThreads);
  return static_cast<unsigned>(std::min<std::size_t>(requested, cap));
}

std::size_t max_operand_digits() {
  // With a one-digit other operand the coefficients are the limbs of the
  // longer one: kMaxTransformDoubles limbs of the smallest size in the table.
  const LimbRule &last = kLimbTable[std::size(kLimbTable) - 1];
  return last.max_doubles * static_cast<std::size_t>(last.digits);
}

bool product_within_limits(std::size_t a_digits, std::size_t b_digits) {
  if (a_digits == 0 || b_digits == 0) {
    return true;
  }
  return limb_digits_for(a_digits, b_digits) != 0;
}

} // namespace fftmul
