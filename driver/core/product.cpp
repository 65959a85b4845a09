// The choice of a product's strategy and its attempts, and the limits.
#include "driver/core/product.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string>

#include "driver/core/blocks.h"
#include "driver/core/convolution.h"
#include "driver/core/linear.h"
#include "driver/core/memory.h"
#include "driver/core/pieces.h"

namespace fftmul {

namespace {

enum class Strategy { linear, pieces, whole, blocks };

// How operands of these numbers of significant digits are multiplied. A
// digit size forced by the options asks for a convolution: it rules out the
// linear pass and sets the pieces' digit size.
Strategy strategy_for(std::size_t a_digits, std::size_t b_digits, const MultiplyOptions &options) {
  const std::size_t shorter = std::min(a_digits, b_digits);
  const std::size_t longer = std::max(a_digits, b_digits);
  if (shorter <= kLinearMaxDigits) {
    return options.limb_digits > 0 ? Strategy::whole : Strategy::linear;
  }
  return longer / kPiecesMinRatio >= shorter ? Strategy::pieces : Strategy::whole;
}

// "2^26" for a power of two.
std::string power_text(std::size_t n) {
  return "2^" + std::to_string(std::countr_zero(n));
}

std::string blocks_plan_text(const BlockPlan &plan) {
  std::string text = "in blocks: " + std::to_string(plan.k) + "-digit limbs, " +
                     std::to_string(plan.pa) +
                     (plan.square ? "" : " and " + std::to_string(plan.pb)) + " pieces of " +
                     power_text(plan.piece) + " limbs, ";
  if (plan.stored) {
    return text + "every piece transformed once, " + std::to_string(plan.band) +
           (plan.band == 1 ? " block" : " blocks") + " at a time";
  }
  return text + "bands of " + std::to_string(plan.band) + (plan.band == 1 ? " block" : " blocks") +
         ", the pieces transformed again for each band";
}

} // namespace

ProductResult multiply(Operand a, Operand b, const MultiplyOptions &options) {
  const std::string_view da = strip_leading_zeros(a.digits);
  const std::string_view db = strip_leading_zeros(b.digits);
  if (da.empty() || db.empty()) {
    ProductResult zero;
    zero.digits = "0";
    zero.plan = "without a computation: an operand is zero";
    return zero;
  }
  const int chosen = limb_digits_for(da.size(), db.size());
  if (chosen == 0) {
    return failure(ProductStatus::too_large,
                   sizes(da.size(), db.size()) +
                       " need a longer transform than the engine's 2^30 doubles");
  }
  const int last = std::max(options.min_limb_digits, 1);
  const std::size_t budget =
      options.memory_budget != 0 ? options.memory_budget : default_memory_budget();
  // The operands' digits are held throughout.
  const std::size_t held =
      (da.data() == db.data() ? da.size() : da.size() + db.size()) + kProductMemoryAllowance;
  const std::size_t left = budget > held ? budget - held : 0;
  const bool square = da == db;
  const std::size_t shorter = std::min(da.size(), db.size());
  const Strategy fastest = strategy_for(da.size(), db.size(), options);
  const int first = options.limb_digits > 0       ? std::min(options.limb_digits, kMaxLimbDigits)
                    : fastest == Strategy::pieces ? limb_digits_for(shorter, shorter)
                                                  : chosen;
  std::size_t peak = 0;
  std::string how;
  switch (fastest) {
  case Strategy::linear:
    peak = da.size() + db.size();
    how = "in one pass of exact integer arithmetic (a short operand of " + std::to_string(shorter) +
          " digits)";
    break;
  case Strategy::pieces:
    peak = pieces_peak_bytes(da.size(), db.size(), first);
    how = "in pieces of the longer operand against the shorter, " + std::to_string(first) +
          "-digit limbs";
    break;
  case Strategy::whole:
  case Strategy::blocks: {
    peak = whole_peak_bytes(da.size(), db.size(), square, first, options);
    const std::size_t n = whole_length(da.size(), db.size(), first);
    how = std::string(whole_in_halves(da.size(), db.size(), first, n, options)
                          ? "as one product in a cyclic and a negacyclic half"
                          : "as one product") +
          ", " + std::to_string(first) + "-digit limbs, transforms of " + power_text(n) +
          " doubles";
    break;
  }
  }
  const std::string within = " within the budget of " + describe_bytes(budget);
  // Two long operands go to blocks when the fastest way does not fit, or
  // when asked (then at the digit size asked for, if one is); a digit size
  // asked for otherwise keeps the fastest way.
  const bool in_blocks =
      shorter > kLinearMaxDigits && (options.blocks || (options.limb_digits == 0 && peak > left));
  const int block_digits = options.blocks && options.limb_digits > 0
                               ? std::min(options.limb_digits, 4)
                               : block_limb_digits(da.size(), db.size());
  BlockPlan plan;
  if (in_blocks) {
    plan = choose_block_plan(da.size(), db.size(), square, block_digits, options, left);
  }
  if ((in_blocks && plan.band == 0 && options.block_band == 0) || (!in_blocks && peak > left)) {
    // The least: the fastest way's, or one block at a time.
    std::size_t least = peak;
    if (shorter > kLinearMaxDigits && options.limb_digits == 0) {
      least =
          std::min(least, block_peak_bytes(banded(
                              block_plan(da.size(), db.size(), square, block_digits, 0, 1), 1)));
    }
    return failure(ProductStatus::out_of_memory,
                   "out of memory for " + sizes(da.size(), db.size()) + ": they need at least " +
                       describe_bytes(held + least) + ", and the memory budget is " +
                       describe_bytes(budget));
  }

  const std::size_t longest = whole_length(da.size(), db.size(), last);
  const DigitCheck check(
      da, db, options.check,
      threads_for(longest == 0 ? kMaxTransformDoubles : longest, options.threads));
  ProductResult result;
  if (in_blocks) {
    result =
        run_attempts(block_digits, last, da.size(), db.size(), blocks_sizes(check, options, left));
    result.plan = blocks_plan_text(plan) + ": estimated peak " +
                  describe_bytes(held + block_peak_bytes(plan)) + within + " (" +
                  (options.blocks ? std::string("asked for")
                                  : "the fastest way, " + how + ", would take about " +
                                        describe_bytes(held + peak)) +
                  ")";
  } else {
    if (fastest == Strategy::linear) {
      result = linear_product(check);
    } else {
      result = run_attempts(first, last, da.size(), db.size(),
                            fastest == Strategy::pieces ? pieces_sizes(check, options)
                                                        : whole_sizes(check, options));
    }
    result.plan =
        how + ": estimated peak " + describe_bytes(held + peak) + ", the fastest way," + within;
  }
  result.negative = result.status == ProductStatus::ok && a.negative != b.negative;
  return result;
}

std::size_t max_operand_digits() {
  // With a one-digit other operand the coefficients are the limbs of the
  // longer one: kMaxTransformDoubles limbs of the smallest size in the table.
  const LimbRule &last = limb_table().back();
  return last.max_doubles * static_cast<std::size_t>(last.digits);
}

bool product_within_limits(std::size_t a_digits, std::size_t b_digits) {
  if (a_digits == 0 || b_digits == 0) {
    return true;
  }
  return limb_digits_for(a_digits, b_digits) != 0;
}

} // namespace fftmul
