// The choice of a product's strategy and its attempts, and the limits.
#include "driver/core/product.h"

#include <algorithm>
#include <iterator>

#include "driver/core/convolution.h"
#include "driver/core/linear.h"
#include "driver/core/pieces.h"

namespace fftmul {

namespace {

enum class Strategy { linear, pieces, whole };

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

} // namespace

ProductResult multiply(Operand a, Operand b, const MultiplyOptions &options) {
  const std::string_view da = strip_leading_zeros(a.digits);
  const std::string_view db = strip_leading_zeros(b.digits);
  if (da.empty() || db.empty()) {
    ProductResult zero;
    zero.digits = "0";
    return zero;
  }
  const int chosen = limb_digits_for(da.size(), db.size());
  if (chosen == 0) {
    return failure(ProductStatus::too_large,
                   sizes(da.size(), db.size()) +
                       " need a longer transform than the engine's 2^30 doubles");
  }
  const int last = std::max(options.min_limb_digits, 1);
  const std::size_t longest = whole_length(da.size(), db.size(), last);
  const DigitCheck check(
      da, db, options.check,
      threads_for(longest == 0 ? kMaxTransformDoubles : longest, options.threads));
  const Strategy strategy = strategy_for(da.size(), db.size(), options);
  ProductResult result;
  if (strategy == Strategy::linear) {
    result = linear_product(check);
  } else {
    const std::size_t shorter = std::min(da.size(), db.size());
    const int first = options.limb_digits > 0        ? std::min(options.limb_digits, kMaxLimbDigits)
                      : strategy == Strategy::pieces ? limb_digits_for(shorter, shorter)
                                                     : chosen;
    result = run_attempts(first, last, da.size(), db.size(),
                          strategy == Strategy::pieces ? pieces_sizes(check, options)
                                                       : whole_sizes(check, options));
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
