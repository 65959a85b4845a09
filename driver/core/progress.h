// How far a product has come, as its strategies report it, for a display of
// its progress. The strategies plan the work of each attempt when it starts
// and report it done step by step; a display listens. Nothing here allocates,
// and a strategy given no Progress pays one test of a null pointer per step.
#ifndef DRIVER_CORE_PROGRESS_H
#define DRIVER_CORE_PROGRESS_H

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace fftmul {

// The work planned and done so far, in units of about a nanosecond of one
// core (see the estimates below): in proportion to the time the steps take,
// so that the fraction done tracks the time spent. The strategies call it
// from the thread that runs them, never from the pool's workers; the totals
// are atomic, so calls from several threads are safe, and the listener must
// then be safe to call from several too.
class Progress {
public:
  // Called after every change with the totals, on the thread that made it:
  // it should be quick (a display redraws at most a few times a second).
  // `done` may pass `planned` for a moment when threads report at once.
  using Listener = void (*)(void *context, std::uint64_t done, std::uint64_t planned) noexcept;

  Progress(Listener listener, void *context) noexcept : listener_(listener), context_(context) {}
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // More work ahead.
  void plan(std::uint64_t units) noexcept {
    planned_.fetch_add(units, std::memory_order_relaxed);
    notify();
  }
  // Work planned that will not be done after all (an attempt that ended
  // early, or an estimate above what the work took).
  void withdraw(std::uint64_t units) noexcept {
    planned_.fetch_sub(units, std::memory_order_relaxed);
    notify();
  }
  // Work finished.
  void advance(std::uint64_t units) noexcept {
    done_.fetch_add(units, std::memory_order_relaxed);
    notify();
  }

  std::uint64_t done() const noexcept {
    return done_.load(std::memory_order_relaxed);
  }
  std::uint64_t planned() const noexcept {
    return planned_.load(std::memory_order_relaxed);
  }

private:
  void notify() noexcept {
    if (listener_ != nullptr) {
      listener_(context_, done(), planned());
    }
  }

  Listener listener_;
  void *context_;
  std::atomic<std::uint64_t> planned_{0};
  std::atomic<std::uint64_t> done_{0};
};

// The work of one attempt (or one pass of it), planned when it starts and
// reported done as it goes. What is not done when it ends, because it ended
// early or took less than planned, is withdrawn: an attempt at smaller digits
// after a failed one then extends the bar by its own work, and the work
// already done stays done, so that the time left, from the time spent and the
// fraction done, stays honest. Does nothing without a Progress.
class PlannedWork {
public:
  PlannedWork(Progress *progress, std::uint64_t units) noexcept
      : progress_(progress), left_(progress != nullptr ? units : 0) {
    if (progress_ != nullptr) {
      progress_->plan(units);
    }
  }
  PlannedWork(const PlannedWork &) = delete;
  PlannedWork &operator=(const PlannedWork &) = delete;
  ~PlannedWork() {
    if (left_ != 0) {
      progress_->withdraw(left_);
    }
  }

  // Reports `units` of the planned work done (no more than is left of it).
  void advance(std::uint64_t units) noexcept {
    if (progress_ != nullptr) {
      units = std::min(units, left_);
      left_ -= units;
      progress_->advance(units);
    }
  }

private:
  Progress *progress_;
  std::uint64_t left_;
};

// Estimates of the steps' work, in the units above, from the times of the
// steps of products on one core and on 15 at 10^7 and 10^8 digits: only
// their proportions matter, and they hold to about a factor of 1.5 there.

// A transform of n doubles (a power of two).
inline std::uint64_t transform_work(std::size_t n) noexcept {
  const auto bits = static_cast<std::uint64_t>(std::bit_width(n | 1) - 1);
  return static_cast<std::uint64_t>(n) * bits * 3 / 10;
}

// One pass over n doubles (a spectrum product, untangling, rounding).
inline std::uint64_t pass_work(std::size_t n) noexcept {
  return n;
}

// Splitting decimal digits into limbs.
inline std::uint64_t split_work(std::size_t digits) noexcept {
  return digits;
}

// Rounding coefficients and carrying them into decimal digits, for the
// product's digits.
inline std::uint64_t carry_work(std::size_t digits) noexcept {
  return 2 * static_cast<std::uint64_t>(digits);
}

// The first touch of n doubles of fresh memory, whose pages the system
// zeroes then (slow on virtual machines, where this is a third of a long
// product's first pass).
inline std::uint64_t touch_work(std::size_t n) noexcept {
  return 4 * static_cast<std::uint64_t>(n);
}

// A convolution of n doubles: the forward transforms (one for a square), the
// spectrum product and the backward transform, with their passes.
inline std::uint64_t convolution_work(std::size_t n, bool square) noexcept {
  return (square ? 2 : 3) * transform_work(n) + 4 * pass_work(n);
}

} // namespace fftmul

#endif
