// The decimal digits of a product summed from products of pieces, lowest
// limb first, for the strategies that compute a product a piece at a time.
#ifndef DRIVER_CORE_ACCUMULATOR_H
#define DRIVER_CORE_ACCUMULATOR_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/core/digit_store.h"
#include "driver/core/limbs.h"

namespace fftmul {

// Adds the integer coefficients of piece products into the decimal digits of
// the whole product, lowest limb first: a piece's coefficients beyond the
// limbs it settles overlap the next piece and wait in `pending` until it
// comes. The digit size K is a constant so that the carries divide by a
// constant. Settled limbs are final: in a store kept in a file, their pages
// leave the resident memory as the product grows.
template <int K> class Accumulator {
public:
  // A product of `limbs` limbs whose pieces overlap the next by at most
  // `overlap` limbs, written to out.
  Accumulator(std::size_t limbs, std::size_t overlap, DigitStore &out)
      : limbs_(limbs), pending_(overlap, 0), out_(out) {
    out_.allocate(limbs_ * kPerLimb);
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
      carry = carry_limb<K>(carry + coefficient + (t < owed ? pending_[t] : 0), end);
      end -= kPerLimb;
    }
    carry_ = carry;
    next_ += settled;
    // What was pending beyond the settled limbs moves down; the new overlap
    // adds to it.
    const std::size_t kept = pending_.size() > settled ? pending_.size() - settled : 0;
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(pending_.size() - kept),
              pending_.end(), pending_.begin());
    std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(kept), pending_.end(), 0);
    for (std::size_t t = settled; t < count; ++t) {
      assert(t - settled < pending_.size());
      pending_[t - settled] += static_cast<std::int64_t>(c[t]);
    }
    release_settled(false);
  }

  // Carries what is left into the top limbs; false when the product so
  // found is negative or does not fit its limbs, which a right one never is.
  bool finish() {
    while (carry_ > 0 && next_ < limbs_) {
      carry_ = carry_limb<K>(carry_, out_.data() + out_.size() - next_ * kPerLimb);
      ++next_;
    }
    if (carry_ != 0) {
      return false;
    }
    // The limbs no carry reached are zeros.
    std::fill(out_.data(), out_.data() + out_.size() - next_ * kPerLimb, '0');
    release_settled(true);
    out_.strip_leading_zeros();
    return true;
  }

private:
  // Gives the pages of the settled digits back, a stretch at a time (or
  // all that is left at the end).
  void release_settled(bool all) {
    constexpr std::size_t kStretch = std::size_t{16} << 20;
    const std::size_t written = all ? out_.size() : next_ * kPerLimb;
    if (out_.file_backed() && (all || written - released_ >= kStretch)) {
      out_.release(out_.size() - written, out_.size() - released_);
      released_ = written;
    }
  }

  static constexpr std::size_t kPerLimb = K;
  std::size_t limbs_;
  std::vector<std::int64_t> pending_;
  DigitStore &out_;
  std::size_t next_ = 0;
  std::size_t released_ = 0; // digits at the end whose pages were given back
  std::int64_t carry_ = 0;
};

} // namespace fftmul

#endif
