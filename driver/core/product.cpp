// The choice of a product's strategy and its attempts, and the limits.
#include "driver/core/product.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string>

#include "driver/core/blocks.h"
#include "driver/core/convolution.h"
#include "driver/core/digit_store.h"
#include "driver/core/linear.h"
#include "driver/core/memory.h"
#include "driver/core/pieces.h"
#include "driver/core/spilled.h"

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

namespace {

// Digits of operands and products in files are read and written through
// windows of at most this many bytes whose pages are then given back
// (verify.cpp, accumulator.h, linear.cpp): what of them is resident at once.
constexpr std::size_t kFileWindowBytes = std::size_t{32} << 20;

// The product in the way that the estimates below choose.
ProductResult multiply_within(Operand a, Operand b, const MultiplyOptions &options) {
  const std::string_view da = strip_leading_zeros(a.digits);
  const std::string_view db = strip_leading_zeros(b.digits);
  if (da.empty() || db.empty()) {
    ProductResult zero;
    zero.digits = "0";
    zero.plan = "without a computation: an operand is zero";
    return zero;
  }
  const std::size_t shorter = std::min(da.size(), db.size());
  if (!product_within_limits(da.size(), db.size())) {
    return failure(ProductStatus::too_large,
                   sizes(da.size(), db.size()) + ": the shorter operand may have at most " +
                       std::to_string(kMaxShorterDigits) + " digits, the longer at most " +
                       std::to_string(max_operand_digits()));
  }
  const int last = std::max(options.min_limb_digits, 1);
  const std::size_t budget =
      options.memory_budget != 0 ? options.memory_budget : default_memory_budget();
  const bool same = da.data() == db.data();
  const bool square = da == db;
  const std::size_t operands = same ? da.size() : da.size() + db.size();
  const std::size_t in_files = (a.in_file ? da.size() : 0) + (!same && b.in_file ? db.size() : 0);
  // The product's digits, as the strategies count them (a limb's worth
  // less at most).
  const std::size_t product_digits = da.size() + db.size();
  // What a strategy holds besides its arrays. The operands' digits are held
  // throughout: all of them by the whole product, which reads them whole;
  // those in memory by the strategies that read them in order and give back
  // the pages of those in files as they go (the linear pass, the pieces, the
  // blocks), which then hold a window of the digits in files.
  const auto held_by = [&](bool streams, bool product_filed) {
    if (!streams) {
      return operands + kProductMemoryAllowance;
    }
    const std::size_t filed = in_files + (product_filed ? product_digits : 0);
    return operands - in_files + kProductMemoryAllowance + std::min(filed, kFileWindowBytes);
  };
  const auto fits = [budget](std::size_t held, std::size_t peak) {
    return held <= budget && peak <= budget - held;
  };
  const int chosen = limb_digits_for(da.size(), db.size());
  Strategy fastest = strategy_for(da.size(), db.size(), options);
  if (fastest == Strategy::whole && chosen == 0) {
    fastest = Strategy::blocks; // beyond the longest transform of the engine
  }
  const int first = options.limb_digits > 0       ? std::min(options.limb_digits, kMaxLimbDigits)
                    : fastest == Strategy::pieces ? limb_digits_for(shorter, shorter)
                                                  : chosen;
  std::size_t peak = 0;
  std::size_t n = 0; // the whole product's transform length
  std::string how;
  switch (fastest) {
  case Strategy::linear:
    peak = da.size() + db.size();
    how = "in one pass of exact integer arithmetic (a short operand of " + std::to_string(shorter) +
          " digits)";
    break;
  case Strategy::pieces:
    if (first == 0) {
      fastest = Strategy::blocks; // the short one's square is beyond the engine
      break;
    }
    peak = pieces_peak_bytes(da.size(), db.size(), first);
    how = "in pieces of the longer operand against the shorter, " + std::to_string(first) +
          "-digit limbs";
    break;
  case Strategy::whole: {
    peak = whole_peak_bytes(da.size(), db.size(), square, first, options);
    n = whole_length(da.size(), db.size(), first);
    if (whole_in_halves(da.size(), db.size(), first, n, options)) {
      how = "as one product in a cyclic and a negacyclic half, " + std::to_string(first) +
            "-digit limbs, transforms of " + power_text(n / 2) + " doubles";
    } else if (whole_by_factors(da.size(), db.size(), first, n)) {
      how = "as one product in a cyclic half and shorter convolutions modulo factors of "
            "x^L + 1, " +
            std::to_string(first) + "-digit limbs, transforms of " + power_text(n / 2) +
            " doubles and shorter";
    } else {
      how = "as one product, " + std::to_string(first) + "-digit limbs, transforms of " +
            power_text(n) + " doubles";
    }
    break;
  }
  case Strategy::blocks:
    break;
  }
  const std::string within = " within the budget of " + describe_bytes(budget);
  // The linear pass and the pieces write their digits in order and can
  // keep them in a file: asked for, or when they alone do not fit.
  const bool can_file = fastest == Strategy::linear || fastest == Strategy::pieces;
  bool in_file = can_file && options.digits_in_file;
  std::size_t held = held_by(can_file, in_file);
  const std::size_t peak_filed = peak - std::min(peak, product_digits);
  if (can_file && !in_file && !fits(held, peak) && fits(held_by(true, true), peak_filed)) {
    in_file = true;
    held = held_by(true, true);
  }
  if (in_file) {
    peak = peak_filed;
  }
  // Halves whose third array does not fit keep their cyclic half in a
  // temporary file: two arrays instead of three, the operands read a window
  // at a time, the digits in memory if they fit beside one array and in a
  // file otherwise. Far faster than blocks, which transform the pieces again
  // for every band.
  const std::string fastest_how = how;
  const std::size_t fastest_needs = held + peak;
  bool spilled = false;
  if (fastest == Strategy::whole && !options.blocks && options.limb_digits == 0 &&
      !fits(held, peak) && whole_in_halves(da.size(), db.size(), first, n, options)) {
    const unsigned threads = threads_for(n, options.threads);
    for (const bool filed : {options.digits_in_file, true}) {
      const std::size_t p =
          spilled_peak_bytes(da.size(), db.size(), square, first, n, filed, threads);
      if (fits(held_by(true, filed), p)) {
        spilled = true;
        in_file = filed;
        held = held_by(true, filed);
        peak = p;
        how = "as one product in a cyclic and a negacyclic half, the cyclic half in temporary "
              "files while the negacyclic one is computed, " +
              std::to_string(first) + "-digit limbs, transforms of " + power_text(n / 2) +
              " doubles";
        break;
      }
    }
  }
  // Two long operands go to blocks when the fastest way cannot compute the
  // product or does not fit, or when asked (then at the digit size asked
  // for, if one is); a digit size asked for otherwise keeps the fastest way.
  const bool in_blocks = !spilled && shorter > kLinearMaxDigits &&
                         (fastest == Strategy::blocks || options.blocks ||
                          (options.limb_digits == 0 && !fits(held, peak)));
  const int block_digits = options.blocks && options.limb_digits > 0
                               ? std::min(options.limb_digits, 4)
                               : block_limb_digits(da.size(), db.size());
  BlockPlan plan;
  std::size_t blocks_budget = 0;
  if (in_blocks) {
    in_file = options.digits_in_file;
    const BlockPlan start =
        block_plan(da.size(), db.size(), square, block_digits, options.block_piece_limbs, 1);
    const std::size_t digits = (start.la + start.lb) * static_cast<std::size_t>(start.k);
    if (!in_file) {
      const std::size_t held_blocks = held_by(true, false);
      blocks_budget = budget > held_blocks ? budget - held_blocks : 0;
      plan = choose_block_plan(da.size(), db.size(), square, block_digits, options, blocks_budget);
      // Spectra computed again for every band cost far more than writing the
      // digits to a file and reading them back once.
      in_file = !plan.stored;
    }
    if (in_file) {
      const std::size_t held_blocks = held_by(true, true);
      blocks_budget = (budget > held_blocks ? budget - held_blocks : 0) + digits;
      plan = choose_block_plan(da.size(), db.size(), square, block_digits, options, blocks_budget);
    }
  }
  if ((in_blocks && plan.band == 0 && options.block_band == 0) ||
      (!in_blocks && !fits(held, peak)) || (!in_blocks && fastest == Strategy::blocks)) {
    // The least: the fastest way's, or one block at a time with the digits
    // in a file.
    std::size_t least = fastest == Strategy::blocks ? SIZE_MAX : held + peak;
    if (shorter > kLinearMaxDigits && options.limb_digits == 0) {
      const BlockPlan one = banded(block_plan(da.size(), db.size(), square, block_digits, 0, 1), 1);
      const std::size_t digits = (one.la + one.lb) * static_cast<std::size_t>(one.k);
      least = std::min(least, held_by(true, true) + block_peak_bytes(one) - digits);
    }
    if (fastest == Strategy::whole && options.limb_digits == 0 &&
        whole_in_halves(da.size(), db.size(), first, n, options)) {
      least = std::min(least, held_by(true, true) +
                                  spilled_peak_bytes(da.size(), db.size(), square, first, n, true,
                                                     threads_for(n, options.threads)));
    }
    return failure(ProductStatus::out_of_memory,
                   "out of memory for " + sizes(da.size(), db.size()) + ": they need at least " +
                       describe_bytes(least) + ", and the memory budget is " +
                       describe_bytes(budget));
  }

  DigitStore digits = in_file ? DigitStore::in_file() : DigitStore();
  const std::string where =
      std::string(in_files != 0 ? ", operands mapped from files" : "") +
      (in_file ? ", the product's digits in a temporary file in '" + digits.directory() + "'" : "");
  const std::size_t longest = whole_length(da.size(), db.size(), last);
  const DigitCheck check(
      da, db, options.check,
      !in_blocks && fastest == Strategy::whole
          ? whole_threads(longest, options.threads)
          : threads_for(longest == 0 ? kMaxTransformDoubles : longest, options.threads));
  ProductResult result;
  if (in_blocks) {
    result = run_attempts(block_digits, last, da.size(), db.size(),
                          blocks_sizes(check, options, blocks_budget), std::move(digits));
    const std::size_t filed = in_file ? (plan.la + plan.lb) * static_cast<std::size_t>(plan.k) : 0;
    const std::size_t estimate = held_by(true, in_file) + block_peak_bytes(plan) - filed;
    result.plan =
        blocks_plan_text(plan) + where + ": estimated peak " + describe_bytes(estimate) + within +
        " (" +
        (options.blocks ? std::string("asked for")
         : fastest == Strategy::blocks
             ? std::string("beyond the whole product's reach")
             : "the fastest way, " + how + ", would take about " + describe_bytes(held + peak)) +
        ")";
  } else if (spilled) {
    result = run_attempts(first, last, da.size(), db.size(),
                          spilled_sizes(check, options, budget - held), std::move(digits));
    result.plan = how + where + ": estimated peak " + describe_bytes(held + peak) + within +
                  " (the fastest way, " + fastest_how + ", would take about " +
                  describe_bytes(fastest_needs) + ")";
  } else {
    if (fastest == Strategy::linear) {
      result = linear_product(check, std::move(digits));
    } else {
      result = run_attempts(first, last, da.size(), db.size(),
                            fastest == Strategy::pieces ? pieces_sizes(check, options)
                                                        : whole_sizes(check, options),
                            std::move(digits));
    }
    result.plan = how + where + ": estimated peak " + describe_bytes(held + peak) +
                  ", the fastest way," + within;
  }
  result.negative = result.status == ProductStatus::ok && a.negative != b.negative;
  return result;
}

} // namespace

ProductResult multiply(Operand a, Operand b, const MultiplyOptions &options) {
  try {
    return multiply_within(a, b, options);
  } catch (const StorageError &e) {
    return failure(ProductStatus::storage_failed, e.what());
  }
}

std::size_t max_operand_digits() {
  return std::size_t{1} << 60;
}

bool product_within_limits(std::size_t a_digits, std::size_t b_digits) {
  if (a_digits == 0 || b_digits == 0) {
    return true;
  }
  return std::max(a_digits, b_digits) <= max_operand_digits() &&
         std::min(a_digits, b_digits) <= kMaxShorterDigits;
}

} // namespace fftmul
