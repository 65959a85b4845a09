// The whole product as one convolution, in its two layouts, and the digit
// table that both it and the pieces of unbalanced products choose from.
#include "driver/core/whole.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <numbers>
#include <string>
#include <vector>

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

// The shortest cyclic length L of a product by factors: L/16 points modulo
// x^(L/16) - w is then a transform of 512 doubles.
constexpr std::size_t kFactorsMinLength = std::size_t{1} << 12;

// The longest transforms (n doubles) whose products are computed by factors,
// with three factors and with two, by digit size; other digit sizes are never.
// Chosen by measurement (tools/roundoff_factors, the patterns of
// tools/roundoff at the longest products by factors, both operands of 13L/16
// limbs or of 3L/4, as products and as squares), to the same 1/16 as the
// digit table: the folded operands of the shorter convolutions are larger
// and the joining divides by the sines of pi/4 and 3 pi/16, so the worst
// distance is about 3 times that of the whole length with two factors and 10
// times with three. The worst there, and at twice the length:
//
//   digits  three factors          two factors
//     5     2^13 0.037 (0.069)    2^15 0.043 (beyond the row)
//     4     2^19 0.034 (0.080)    2^21 0.043 (beyond the row)
//     3     2^23 0.0032           2^23 0.0016
//     2     2^23 below 0.0001     2^23
//
// From 2^24 doubles the halves take such products.
struct FactorsRule {
  int digits;
  std::size_t three_max;
  std::size_t two_max;
};
constexpr FactorsRule kFactorsTable[] = {
    {5, std::size_t{1} << 13, std::size_t{1} << 15},
    {4, std::size_t{1} << 19, std::size_t{1} << 21},
    {3, std::size_t{1} << 23, std::size_t{1} << 23},
    {2, std::size_t{1} << 23, std::size_t{1} << 23},
    {1, std::size_t{1} << 23, std::size_t{1} << 23},
};

// Calls f(begin, end) over ranges of [0, count) on up to `threads` threads.
template <class F> void over(std::size_t count, unsigned threads, const F &f) {
  const std::size_t pieces = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(count, pieces, i, 512);
    if (r.begin < r.end) {
      f(r.begin, r.end);
    }
  });
}

// over() with f returning the report of the values it rounds, merged into
// `report` (in the order of the ranges, which the merge does not depend on).
template <class F>
void over_ranges(std::size_t count, unsigned threads, RoundingReport &report, const F &f) {
  const std::size_t pieces = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  std::vector<RoundingReport> parts(pieces);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(count, pieces, i, 512);
    if (r.begin < r.end) {
      parts[i] = f(r.begin, r.end);
    }
  });
  for (const RoundingReport &part : parts) {
    merge_report(report, part);
  }
}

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

bool factors_fit(std::size_t n, std::size_t la, std::size_t lb, int k) {
  const std::size_t l = n / 2;
  if (l < kFactorsMinLength || la == 0 || lb == 0 || la > l || lb > l) {
    return false;
  }
  const std::size_t coefficients = la + lb - 1;
  if (coefficients <= l || coefficients - l > l / 2 + l / 8) {
    return false;
  }
  const bool third = coefficients - l > l / 2;
  for (const FactorsRule &rule : kFactorsTable) {
    if (rule.digits == k) {
      return n <= (third ? rule.three_max : rule.two_max);
    }
  }
  return false;
}

bool whole_by_factors(std::size_t a_digits, std::size_t b_digits, int k, std::size_t n) {
  return factors_fit(n, limb_count(a_digits, k), limb_count(b_digits, k), k);
}

std::size_t factors_doubles(std::size_t n, std::size_t coefficients) {
  const std::size_t l = n / 2;
  return coefficients - l > l / 2 ? l + l / 2 + l / 8 : l + l / 2;
}

// The same product as attempt(), for operands of at most n/2 = L limbs each
// whose L + D coefficients (0 < D <= 5L/8) leave the transform of n doubles
// partly empty, in shorter transforms: the cyclic convolution of length L,
// p mod (x^L - 1), and p modulo one or two real factors of x^L + 1,
// m2 = (x^(L/4) - z)(x^(L/4) - conj z), z = exp(i pi/4), of degree L/2, and
// (for D > L/2) m3 = (x^(L/16) - w)(x^(L/16) - conj w), w = exp(3 i pi/16),
// of degree L/8. For the real p it takes one complex convolution of L/4
// points modulo x^(L/4) - z, and of L/16 points modulo x^(L/16) - w.
//
// The coefficients from L up, h_j = p_(L+j), are those of
// H = (p - r) / (x^L - 1), r the cyclic coefficients, rounded first; and
// x^L = -1 modulo both factors, so H = (r - p) / 2 modulo each. H mod m2
// (degree below L/2, h_lo + x^(L/4) h_hi) comes from its value t modulo
// x^(L/4) - z: h_hi = Im t / sin(pi/4), h_lo = Re t - cos(pi/4) h_hi. With
// m3, H = u + m2 V, u = H mod m2 and V = (H - u) / m2 mod m3, found from
// its value modulo x^(L/16) - w, where m2 is the constant 2 - 2i. Then
// p_j = r_j - h_j below L. Every value rounded is reported, and the
// coefficients carried as attempt() carries them.
bool convolve_by_factors(std::size_t n, std::size_t la, std::size_t lb, double *x, double *y,
                         unsigned threads, RoundingReport &report) {
  const bool square = y == nullptr;
  const std::size_t coefficients = la + lb - 1;
  const std::size_t l = n / 2;
  const std::size_t n2 = l / 4;  // points modulo x^(L/4) - z
  const std::size_t n3 = l / 16; // points modulo x^(L/16) - w
  const bool third = coefficients - l > l / 2;
  const std::size_t high = factors_doubles(n, coefficients) - l; // room for H
  constexpr double pi = std::numbers::pi;
  const double root2 = pi / 4;      // z = exp(i root2)
  const double root3 = 3 * pi / 16; // w = exp(i root3)
  WorkArray a2(2 * n2);
  WorkArray b2(2 * n2);
  WorkArray a3;
  WorkArray b3;
  if (third) {
    a3 = WorkArray(2 * n3);
    b3 = WorkArray(2 * n3);
  }
  if (a2.empty() || b2.empty() || (third && (a3.empty() || b3.empty()))) {
    return false;
  }
  fold_twisted(x, la, n2, root2, a2.data(), threads);
  if (third) {
    fold_twisted(x, la, n3, root3, a3.data(), threads);
  }
  if (!square) {
    fold_twisted(y, lb, n2, root2, b2.data(), threads);
    if (third) {
      fold_twisted(y, lb, n3, root3, b3.data(), threads);
    }
  }
  convolve_unscaled(l, x, y, threads);
  const double step = pi / static_cast<double>(l);
  twisted_convolve(n2, step, a2.data(), square ? nullptr : b2.data(), threads);
  if (third) {
    twisted_convolve(n3, 3 * step, a3.data(), square ? nullptr : b3.data(), threads);
  }
  double *const r = x;
  double *const h = x + l;
  // The cyclic coefficients, rounded.
  const double scale = 1.0 / static_cast<double>(l); // exact: l is a power of two
  RoundingReport cyclic;
  over_ranges(l, threads, cyclic, [r, scale](std::size_t begin, std::size_t end) {
    return round_coefficients(end - begin, end - begin, r + begin, scale);
  });
  // u = H mod m2 into h: t = (r mod (x^(L/4) - z) - s2) / 2.
  fold_twisted(r, l, n2, root2, b2.data(), threads);
  const double c2 = std::cos(root2);
  const double s2 = std::sin(root2);
  const double *const f2 = b2.data();
  const double *const p2 = a2.data();
  over(n2, threads, [=](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      const double tr = 0.5 * (f2[2 * j] - p2[2 * j]);
      const double ti = 0.5 * (f2[2 * j + 1] - p2[2 * j + 1]);
      const double upper = ti / s2;
      h[n2 + j] = upper;
      h[j] = tr - c2 * upper;
    }
  });
  if (third) {
    // t3 = (r mod (x^(L/16) - w) - s3) / 2 into a3, then
    // v = (t3 - u mod (x^(L/16) - w)) (1 + i) / 4 and V from it.
    double *const t3 = a3.data();
    double *const f3 = b3.data();
    fold_twisted(r, l, n3, root3, f3, threads);
    over(2 * n3, threads, [=](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        t3[j] = 0.5 * (f3[j] - t3[j]);
      }
    });
    fold_twisted(h, l / 2, n3, root3, f3, threads);
    const double c3 = std::cos(root3);
    const double s3 = std::sin(root3);
    const double sqrt2 = std::sqrt(2.0);
    over(n3, threads, [=](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        const double dr = t3[2 * j] - f3[2 * j];
        const double di = t3[2 * j + 1] - f3[2 * j + 1];
        const double vr = 0.25 * (dr - di);
        const double vi = 0.25 * (dr + di);
        const double v_upper = vi / s3;
        const double v_lower = vr - c3 * v_upper;
        // H = u + V (1 - sqrt2 x^(L/4) + x^(L/2)), V = v_lower + x^(L/16) v_upper.
        h[j] += v_lower;
        h[n3 + j] += v_upper;
        h[n2 + j] -= sqrt2 * v_lower;
        h[n2 + n3 + j] -= sqrt2 * v_upper;
        h[2 * n2 + j] = v_lower;
        h[2 * n2 + n3 + j] = v_upper;
      }
    });
  }
  // H rounded (what lies past its coefficients must round to 0), and
  // p_j = r_j - h_j below L.
  const std::size_t upper_count = coefficients - l;
  RoundingReport upper;
  over_ranges(high, threads, upper, [=](std::size_t begin, std::size_t end) {
    const std::size_t inside = upper_count > begin ? std::min(upper_count, end) - begin : 0;
    const RoundingReport part = round_coefficients(end - begin, inside, h + begin);
    for (std::size_t j = begin; j < end && j < l; ++j) {
      r[j] -= h[j];
    }
    return part;
  });
  report = cyclic;
  merge_report(report, upper);
  return true;
}

namespace {

// Up to this transform length a product on threads makes its digits' block
// during its transforms instead of after them (whole_peak_bytes() counts it
// beside both arrays).
constexpr std::size_t kEarlyDigitsDoubles = std::size_t{1} << 22;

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

// Zeros the m doubles of a that split_into_paired_halves() leaves as they
// are for `limbs` limbs (at most m) in m/2 points: with more limbs than points
// only the imaginary parts above the upper half's limbs, which saves a pass
// over an array that already holds other values.
void clear_around_paired_halves(double *a, std::size_t m, std::size_t limbs, unsigned threads) {
  const std::size_t half = m / 2;
  if (limbs <= half) {
    clear(a, m, threads);
    return;
  }
  for (std::size_t t = limbs - half; t < half; ++t) {
    a[2 * t + 1] = 0.0;
  }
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
  if (threads > 1 && n <= kEarlyDigitsDoubles) {
    // The digits' block is mapped and faulted in (faults of huge pages, on
    // one thread) while the other threads transform.
    try {
      run_both([&] { size_for_digits(out, conversion_digits(coefficients, k), 1); },
               [&] { convolve_unscaled(n, x.data(), square ? nullptr : y.data(), threads - 1); });
    } catch (const std::bad_alloc &) {
      return Outcome::out_of_memory;
    }
  } else {
    convolve_unscaled(n, x.data(), square ? nullptr : y.data(), threads);
  }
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
  clear_around_paired_halves(y.data(), m, limb_count(a.size(), k), threads);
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

Outcome attempt_factors(const DigitCheck &check, int k, std::size_t n, unsigned threads,
                        std::string &out, double &max_distance, Progress *progress) {
  const std::string_view a = check.a();
  const std::string_view b = check.b();
  const bool square = a == b;
  const std::size_t la = limb_count(a.size(), k);
  const std::size_t lb = limb_count(b.size(), k);
  const std::size_t coefficients = la + lb - 1;
  // The limbs into fresh arrays; the convolutions of L doubles and of L/2
  // and L/8 (complex, each about as costly as a real one of twice their
  // doubles), with their folds and joining passes; the carries.
  const std::size_t l = n / 2;
  const std::size_t total = factors_doubles(n, coefficients) + (square ? 0 : l) + l + l / 4;
  const std::uint64_t split =
      split_work(square ? a.size() : a.size() + b.size()) + touch_work(total);
  const std::uint64_t convolutions = convolution_work(l, square) + convolution_work(l / 2, square) +
                                     convolution_work(l / 8, square) + 12 * pass_work(l);
  PlannedWork work(progress, split + convolutions + carry_work(a.size() + b.size()));
  WorkArray x(factors_doubles(n, coefficients));
  WorkArray y;
  if (!square) {
    y = WorkArray(n / 2);
  }
  if (x.empty() || (!square && y.empty())) {
    return Outcome::out_of_memory;
  }
  place_limbs(a, k, x.data(), n / 2, threads);
  if (!square) {
    place_limbs(b, k, y.data(), n / 2, threads);
  }
  work.advance(split);
  RoundingReport rounded;
  if (!convolve_by_factors(n, la, square ? la : lb, x.data(), square ? nullptr : y.data(), threads,
                           rounded)) {
    return Outcome::out_of_memory;
  }
  work.advance(convolutions);
  y.release();
  DecimalConversion converted;
  try {
    converted = coefficients_to_decimal(coefficients, coefficients, 1.0, k, x.data(), out, threads);
  } catch (const std::bad_alloc &) {
    return Outcome::out_of_memory;
  }
  work.advance(carry_work(a.size() + b.size()));
  x.release();
  merge_report(converted.report, rounded);
  return judged(check, converted, out, max_distance);
}

// Products from this transform length up are computed in halves, for their
// memory (doc/timings.md).
constexpr std::size_t kHalvesDoubles = std::size_t{1} << 24;

// Whole products from this transform length up take every processor.
constexpr std::size_t kWholeThreadedDoubles = std::size_t{1} << 19;

} // namespace

unsigned whole_threads(std::size_t transform_doubles, unsigned requested) {
  if (requested == 0 && transform_doubles >= kWholeThreadedDoubles) {
    return available_threads();
  }
  return threads_for(transform_doubles, requested);
}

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
  if (whole_by_factors(a_digits, b_digits, k, n)) {
    // The cyclic array with room for the upper coefficients, the other
    // operand's, two arrays of L/2 and two of L/8, then the first and the
    // digits.
    const std::size_t l = n / 2;
    const std::size_t arrays = (l + l / 2 + l / 8) + (square ? 0 : l) + l + l / 4;
    return std::max(arrays * d, (l + l / 2 + l / 8) * d + digits);
  }
  if (n <= kEarlyDigitsDoubles) {
    return (square ? 1 : 2) * n * d + digits; // the digits made early (attempt())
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
            const bool factors = !halves && whole_by_factors(a.size(), b.size(), k, n);
            const unsigned threads = whole_threads(n, requested);
            double &distance = record.max_rounding_distance;
            const Outcome outcome =
                halves    ? attempt_halves(check, k, n, threads, record.digits.text(), distance,
                                           options.progress)
                : factors ? attempt_factors(check, k, n, threads, record.digits.text(), distance,
                                            options.progress)
                          : attempt(check, k, n, threads, record.digits.text(), distance,
                                    options.progress);
            if (outcome == Outcome::out_of_memory) {
              message = "out of memory for the transform arrays of " + sizes(a.size(), b.size());
            }
            return outcome;
          }};
}

} // namespace fftmul
