// The whole product as one convolution, in its two layouts, and the digit
// table that both it and the pieces of unbalanced products choose from.
#include "driver/core/whole.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

#include "driver/core/convolution.h"
#include "driver/core/limbs.h"
#include "driver/core/parallel.h"
#include "driver/core/progress.h"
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

} // namespace

std::size_t whole_length(std::size_t a_digits, std::size_t b_digits, int k) {
  const std::size_t la = std::max<std::size_t>(limb_count(a_digits, k), 1);
  const std::size_t lb = std::max<std::size_t>(limb_count(b_digits, k), 1);
  if (la > kMaxTransformDoubles || lb > kMaxTransformDoubles) {
    return 0;
  }
  const std::size_t n = transform_length(la + lb - 1);
  return n <= kMaxTransformDoubles ? n : 0;
}

int limb_digits_for(std::size_t a_digits, std::size_t b_digits) {
  for (const LimbRule &rule : kLimbTable) {
    const std::size_t n = whole_length(a_digits, b_digits, rule.digits);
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
Outcome judged(const DigitCheck &check, const DecimalConversion &converted, const std::string &out,
               double &max_distance) {
  const RoundingReport &report = converted.report;
  max_distance = report.max_distance;
  if (!round_off_passes(report) || !converted.carried) {
    return Outcome::failed;
  }
  return check.passes(out) ? Outcome::ok : Outcome::failed;
}

// One product with limbs of k digits into out; failed when a check fails,
// the round-off checks here or the product check on the digits. The largest
// rounding distance goes to max_distance, the work done to progress (when
// not null).
Outcome attempt(const DigitCheck &check, int k, std::size_t n, unsigned threads, std::string &out,
                double &max_distance, Progress *progress) {
  const std::string_view a = check.a();
  const std::string_view b = check.b();
  const bool square = a == b;
  const std::size_t coefficients = limb_count(a.size(), k) + limb_count(b.size(), k) - 1;
  const std::uint64_t split =
      split_work(square ? a.size() : a.size() + b.size()) + touch_work(square ? n : 2 * n);
  PlannedWork work(progress, split + convolution_work(n, square) + carry_work(a.size() + b.size()));
  // Fresh zero pages: the limbs are written over them and the rest stays 0.
  WorkArray x(n);
  WorkArray y;
  if (!square) {
    y = WorkArray(n);
  }
  if (x.empty() || (!square && y.empty())) {
    return Outcome::out_of_memory;
  }
  place_limbs(a, k, x.data(), n, threads);
  if (!square) {
    place_limbs(b, k, y.data(), n, threads);
  }
  work.advance(split);
  convolve_unscaled(n, x.data(), square ? nullptr : y.data(), threads);
  work.advance(convolution_work(n, square));
  y.release();
  const double scale = 1.0 / static_cast<double>(n); // exact: n is a power of two
  DecimalConversion converted;
  try {
    converted = coefficients_to_decimal(n, coefficients, scale, k, x.data(), out, threads);
  } catch (const std::bad_alloc &) {
    return Outcome::out_of_memory;
  }
  work.advance(carry_work(a.size() + b.size()));
  x.release();
  return judged(check, converted, out, max_distance);
}

// The same product as attempt(), for operands of at most n/2 limbs each, as a
// cyclic and a negacyclic convolution of length M = n/2 one after the other:
// p mod (x^M - 1) and p mod (x^M + 1) give the coefficients p_j and p_(j+M)
// as their half sum and half difference. At most three arrays of M doubles
// live at once, against two of n doubles.
Outcome attempt_halves(const DigitCheck &check, int k, std::size_t n, unsigned threads,
                       std::string &out, double &max_distance, Progress *progress) {
  const std::string_view a = check.a();
  const std::string_view b = check.b();
  const bool square = a == b;
  const std::size_t coefficients = limb_count(a.size(), k) + limb_count(b.size(), k) - 1;
  const std::size_t m = n / 2;
  // Each half: its limbs, its convolution and the passes around it; the
  // arrays are fresh.
  const std::uint64_t half = split_work(square ? a.size() : a.size() + b.size()) +
                             convolution_work(m, square) + 2 * pass_work(m);
  const std::uint64_t touch = touch_work((square ? 2 : 3) * m);
  PlannedWork work(progress, touch + 2 * half + carry_work(a.size() + b.size()));
  WorkArray x(m);
  WorkArray y(m);
  if (x.empty() || y.empty()) {
    return Outcome::out_of_memory;
  }
  place_limbs(a, k, x.data(), m, threads);
  if (!square) {
    place_limbs(b, k, y.data(), m, threads);
  } else if (threads > 1) {
    clear(y.data(), m, threads);
  }
  convolve_unscaled(m, x.data(), square ? nullptr : y.data(), threads);
  work.advance(touch + half);
  // The negacyclic half, in y again and in a third array.
  clear(y.data(), m, threads);
  split_into_paired_halves(a, k, m / 2, y.data(), threads);
  WorkArray w;
  if (!square) {
    w = WorkArray(m);
    if (w.empty()) {
      return Outcome::out_of_memory;
    }
    split_into_paired_halves(b, k, m / 2, w.data(), threads);
  }
  negacyclic_convolve(m, y.data(), square ? nullptr : w.data(), threads);
  work.advance(half);
  w.release();
  const double scale = 1.0 / static_cast<double>(m); // exact: m is a power of two
  DecimalConversion converted;
  try {
    converted = halves_to_decimal(m, coefficients, scale, k, x.data(), y.data(), out, threads);
  } catch (const std::bad_alloc &) {
    return Outcome::out_of_memory;
  }
  work.advance(carry_work(a.size() + b.size()));
  x.release();
  y.release();
  return judged(check, converted, out, max_distance);
}

// Products from this transform length up are computed in halves, for their
// memory (doc/timings.md).
constexpr std::size_t kHalvesDoubles = std::size_t{1} << 24;

} // namespace

bool whole_in_halves(std::size_t a_digits, std::size_t b_digits, int k, std::size_t n,
                     const MultiplyOptions &options) {
  const std::size_t halves_from =
      options.halves_from_doubles != 0 ? options.halves_from_doubles : kHalvesDoubles;
  return n >= halves_from && n >= 16 && limb_count(a_digits, k) <= n / 2 &&
         limb_count(b_digits, k) <= n / 2;
}

std::size_t whole_peak_bytes(std::size_t a_digits, std::size_t b_digits, bool square, int k,
                             const MultiplyOptions &options) {
  const std::size_t n = whole_length(a_digits, b_digits, k);
  const std::size_t digits =
      (limb_count(a_digits, k) + limb_count(b_digits, k)) * static_cast<std::size_t>(k);
  const std::size_t d = sizeof(double);
  if (whole_in_halves(a_digits, b_digits, k, n, options)) {
    // Two arrays of n/2 (and a third for a product), then two and the digits.
    const std::size_t m = n / 2;
    return std::max((square ? 2 : 3) * m * d, 2 * m * d + digits);
  }
  return std::max((square ? 1 : 2) * n * d, n * d + digits);
}

DigitSizes whole_sizes(const DigitCheck &check, const MultiplyOptions &options) {
  const std::string_view a = check.a();
  const std::string_view b = check.b();
  const unsigned requested = options.threads;
  return {[a, b](int k) { return whole_length(a.size(), b.size(), k); },
          [&check, &options, a, b, requested](int k, std::size_t n, ProductResult &record,
                                              std::string &message) {
            const bool halves = whole_in_halves(a.size(), b.size(), k, n, options);
            const unsigned threads = threads_for(n, requested);
            const Outcome outcome =
                halves ? attempt_halves(check, k, n, threads, record.digits,
                                        record.max_rounding_distance, options.progress)
                       : attempt(check, k, n, threads, record.digits, record.max_rounding_distance,
                                 options.progress);
            if (outcome == Outcome::out_of_memory) {
              message = "out of memory for the transform arrays of " + sizes(a.size(), b.size());
            }
            return outcome;
          }};
}

} // namespace fftmul
