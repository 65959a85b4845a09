/*
 * Drives a product through attempts at decreasing digit sizes and decides which result to accept.
 * run_attempts() asks the strategy's callbacks for a transform length and then for the product,
 * keeping one record that each attempt updates. The callbacks use round_off_passes() on the
 * rounded coefficients and DigitCheck on the finished digits, and a rejection by either leads to
 * the next smaller size. Failures leave through failed_after(), which keeps the record's
 * measurements.
 */
#include "driver/core/attempts.h"

#include <algorithm>
#include <utility>

#include "driver/core/parallel.h"

namespace fftmul {

namespace {

// Products from this transform length up gain from threads; below it
// starting the threads of every pass costs more than they save
// (doc/timings.md).
constexpr std::size_t kThreadedDoubles = std::size_t{1} << 22;

} // namespace

unsigned threads_for(std::size_t transform_doubles, unsigned requested) {
  if (requested == 0) {
    return transform_doubles >= kThreadedDoubles ? available_threads() : 1;
  }
  // More threads than ranges of 4096 doubles, or than kMaxProductThreads, would
  // only start threads with nothing to do; the product is the same.
  const std::size_t useful = std::max<std::size_t>(transform_doubles / 4096, 1);
  // For 8192 doubles and 16 requested threads, useful is 2, so 2 are used. The cap also keeps the
  // cast below within unsigned.
  const std::size_t cap = std::min<std::size_t>(useful, kMaxProductThreads);
  return static_cast<unsigned>(std::min<std::size_t>(requested, cap));
}

bool round_off_passes(const RoundingReport &report) {
  // Stated as what must hold, so a NaN distance compares false and is refused.
  return report.max_distance <= kMaxRoundingDistance && report.max_magnitude < kMaxExactMagnitude &&
         !report.spill;
}

DigitCheck::DigitCheck(std::string_view a, std::string_view b, ProductCheck instead,
                       unsigned threads)
    : a_(a), b_(b), replacement_(instead), threads_(threads) {
  // The views do not own the operands' digits, which must outlive this object. A replacement check
  // reads them directly, so no residues are computed for it.
  if (replacement_ == nullptr) {
    ra_ = residues(a_, threads_);
    rb_ = a_ == b_ ? ra_ : residues(b_, threads_);
  }
}

bool DigitCheck::passes(std::string_view product) const {
  if (replacement_ != nullptr) {
    return replacement_(a_, b_, product);
  }
  return residues_match(ra_, rb_, residues(product, threads_));
}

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

ProductResult failed_after(ProductResult record, ProductStatus status, std::string message) {
  record.status = status;
  record.message = std::move(message);
  // A rejected attempt may already have written digits here.
  record.digits.clear();
  return record;
}

ProductResult run_attempts(int first, int last, std::size_t a_digits, std::size_t b_digits,
                           const DigitSizes &sizes_of, DigitStore digits) {
  ProductResult record;
  record.digits = std::move(digits);
  std::string message;
  int tried = 0; // the smallest digit size tried
  for (int k = first; k >= last; --k) {
    const std::size_t n = sizes_of.length(k);
    if (n == 0) {
      break; // smaller digits need longer transforms still
    }
    tried = k;
    ++record.attempts;
    record.limb_digits = k;
    record.transform_doubles = n;
    // Block attempts only ever raise this, so a failed attempt's larger distance would otherwise
    // stick.
    record.max_rounding_distance = 0;
    switch (sizes_of.attempt(k, n, record, message)) {
    case Outcome::ok:
      return record;
    case Outcome::out_of_memory:
      return failed_after(std::move(record), ProductStatus::out_of_memory, std::move(message));
    case Outcome::unverified:
      return failed_after(std::move(record), ProductStatus::unverified, std::move(message));
    case Outcome::failed:
      // Leaves only the switch; the loop goes on to k - 1.
      break;
    }
  }
  // No length even at the first size. An empty range (first < last) gets the general message
  // instead.
  if (tried == 0 && first >= last) {
    return failed_after(std::move(record), ProductStatus::unverified,
                        "limbs of " + std::to_string(first) +
                            " digits need a longer transform than the engine's 2^30 doubles for " +
                            sizes(a_digits, b_digits));
  }
  // With first 4, last 1 and no length at 2, tried is 3 and the message says "from 4 down to 3".
  return failed_after(std::move(record), ProductStatus::unverified,
                      unverified_message(first, tried == 0 ? last : tried, a_digits, b_digits));
}

} // namespace fftmul
