#include "driver/core/pieces.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/core/accumulator.h"
#include "driver/core/convolution.h"
#include "driver/core/limbs.h"
#include "driver/core/progress.h"
#include "driver/core/whole.h"

namespace fftmul {

namespace {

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

// The product of one piece of a and the short operand b as a whole product
// with digit sizes from k - 1 down to the options' smallest, its limbs of k
// digits written to x (zeroed first) and their count to `count`.
Outcome fall_back(std::string_view piece, const DigitCheck &check, int k,
                  const MultiplyOptions &options, ProductResult &record, std::string_view a,
                  std::string_view b, std::vector<double> &x, std::size_t &count,
                  std::string &message) {
  const int min_digits = std::max(options.min_limb_digits, 1);
  std::fill(x.begin(), x.end(), 0.0);
  count = 0;
  const std::string_view digits = strip_leading_zeros(piece);
  if (digits.empty()) {
    return Outcome::ok;
  }
  const DigitCheck piece_check(
      digits, b, check.replacement(),
      threads_for(whole_length(digits.size(), b.size(), min_digits), options.threads));
  const ProductResult product =
      run_attempts(k - 1, min_digits, digits.size(), b.size(), whole_sizes(piece_check, options));
  record.attempts += product.attempts;
  if (product.status == ProductStatus::out_of_memory) {
    message = "out of memory for the transform arrays of " + sizes(a.size(), b.size());
    return Outcome::out_of_memory;
  }
  if (product.status != ProductStatus::ok) {
    message = unverified_message(k, min_digits, a.size(), b.size());
    return Outcome::unverified;
  }
  count = limb_count(product.digits.size(), k);
  assert(count <= x.size());
  split_into_limbs(product.digits, k, x.data());
  return Outcome::ok;
}

// One pass over the pieces at the layout's digit size K, into record.digits.
template <int K>
Outcome pieces_pass(const DigitCheck &check, std::string_view a, std::string_view b,
                    const PieceLayout &layout, const MultiplyOptions &options,
                    ProductResult &record, std::string &message) {
  const int min_digits = std::max(options.min_limb_digits, 1);
  const std::size_t n = layout.n;
  const std::uint64_t piece_work =
      split_work(layout.piece * K) + convolution_work(n, true) + carry_work(layout.piece * K);
  const std::uint64_t spectrum_work = split_work(b.size()) + transform_work(n);
  PlannedWork work(options.progress,
                   spectrum_work + (layout.la + layout.piece - 1) / layout.piece * piece_work);
  std::vector<double> spectrum;
  std::vector<double> x;
  try {
    spectrum.assign(n, 0.0);
    x.assign(n + 1, 0.0); // a fallen-back piece's product may carry into one limb more
  } catch (const std::bad_alloc &) {
    message = "out of memory for the transform arrays of " + sizes(a.size(), b.size());
    return Outcome::out_of_memory;
  }
  split_into_limbs(b, K, spectrum.data());
  transform(n, 1, spectrum.data());
  untangle_real_spectrum(n, spectrum.data());
  work.advance(spectrum_work);

  DigitStore &out = record.digits;
  std::optional<Accumulator<K>> sum;
  try {
    sum.emplace(layout.la + layout.lb, layout.lb, out);
  } catch (const std::bad_alloc &) {
    message = "out of memory for the product of " + sizes(a.size(), b.size());
    return Outcome::out_of_memory;
  }
  const double scale = 1.0 / static_cast<double>(n); // exact: n is a power of two
  for (std::size_t low = 0; low < layout.la; low += layout.piece) {
    const std::size_t limbs = std::min(layout.piece, layout.la - low);
    const bool last = low + limbs == layout.la;
    const std::size_t end = a.size() - low * K;
    const std::size_t begin = last ? 0 : end - limbs * K;
    const std::string_view digits = a.substr(begin, end - begin);
    split_into_limbs(digits, K, x.data());
    release_pages(digits.data(), digits.size()); // an operand in a file is read once
    std::fill(x.begin() + static_cast<std::ptrdiff_t>(limbs), x.end(), 0.0);
    convolve_with_spectrum(n, x.data(), spectrum.data());
    std::size_t count = limbs + layout.lb - 1;
    const RoundingReport report = round_coefficients(n, count, x.data(), scale);
    if (report.max_distance > record.max_rounding_distance || std::isnan(report.max_distance)) {
      record.max_rounding_distance = report.max_distance;
    }
    if (!round_off_passes(report)) {
      if (K - 1 < min_digits) {
        message = unverified_message(K, K, a.size(), b.size());
        return Outcome::unverified;
      }
      const Outcome fallen = fall_back(digits, check, K, options, record, a, b, x, count, message);
      if (fallen != Outcome::ok) {
        return fallen;
      }
    }
    sum->add(low, x.data(), count, last ? std::max(count, layout.lb) : limbs);
    work.advance(piece_work);
  }
  if (!sum->finish()) {
    return Outcome::failed;
  }
  return check.passes(out) ? Outcome::ok : Outcome::failed;
}

} // namespace

std::size_t pieces_peak_bytes(std::size_t a_digits, std::size_t b_digits, int k) {
  const PieceLayout layout =
      layout_for(std::max(a_digits, b_digits), std::min(a_digits, b_digits), k);
  const std::size_t digits = (layout.la + layout.lb) * static_cast<std::size_t>(k);
  return (2 * layout.n + 1) * sizeof(double) + digits + layout.lb * sizeof(std::int64_t);
}

DigitSizes pieces_sizes(const DigitCheck &check, const MultiplyOptions &options) {
  std::string_view a = check.a();
  std::string_view b = check.b();
  if (a.size() < b.size()) {
    std::swap(a, b);
  }
  return {
      [a, b](int k) { return layout_for(a.size(), b.size(), k).n; },
      [&check, &options, a, b](int k, std::size_t, ProductResult &record, std::string &message) {
        const PieceLayout layout = layout_for(a.size(), b.size(), k);
        Outcome outcome = Outcome::failed;
        with_digits(k, [&]<int K>() {
          outcome = pieces_pass<K>(check, a, b, layout, options, record, message);
        });
        return outcome;
      }};
}

} // namespace fftmul
