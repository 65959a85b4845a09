// Exact products of decimal integers by floating-point convolution.
#ifndef DRIVER_CORE_PRODUCT_H
#define DRIVER_CORE_PRODUCT_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "driver/core/operand.h"
#include "driver/core/verify.h"

namespace fftmul {

enum class ProductStatus {
  ok,
  too_large,     // the product needs a longer transform than the engine serves
  out_of_memory, // the working arrays could not be allocated
  unverified,    // no digit size gave a product that passed every check
};

struct ProductResult {
  ProductStatus status = ProductStatus::ok;
  bool negative = false; // never set for a zero product
  std::string digits;    // most significant first, no leading zeros; "0" for zero
  std::string message;   // one line describing the failure when status != ok
  // How the product was found, for measurements; the command line does not
  // use them. They describe the last attempt: the one that gave the digits,
  // or the last one tried when status != ok. A zero operand makes no attempt
  // and leaves them at 0.
  int attempts = 0;                  // convolutions computed, retries included
  int limb_digits = 0;               // decimal digits per limb
  std::size_t transform_doubles = 0; // length of the transform, in doubles
  // The largest distance of a convolution value to its nearest integer; 0 when
  // the attempt ran out of memory before its convolution.
  double max_rounding_distance = 0;
};

// A check of a product's digits against the operands' digits (magnitudes,
// most significant first, no leading zeros); true accepts the product.
using ProductCheck = bool (*)(std::string_view a, std::string_view b, std::string_view product);

struct MultiplyOptions {
  // Decimal digits per limb; 0 chooses by length. A fixed size that fails
  // verification still falls back to smaller sizes.
  int limb_digits = 0;
  // The smallest digit size that the retries fall back to (at least 1); a
  // product that fails its checks at every size from the start down to this
  // one ends unverified.
  int min_limb_digits = 1;
  // The check that an attempt's product must pass after its round-off checks,
  // before it is returned. The program keeps the residue check; tests hand in
  // others to show each check refusing a wrong product on its own.
  ProductCheck check = product_matches;
  // Threads for the product (the program's --threads); 0 lets the multiplication choose.
  unsigned threads = 0;
};

ProductResult multiply(Operand a, Operand b, const MultiplyOptions &options = {});

// A value further than this from the nearest integer fails the product. A
// coefficient rounds right while its error is below 1/2, but an error past
// 1/2 shows as a distance below 1/2, so the largest distance seen must stay
// well clear of it: at half of 1/2, the errors of the worst coefficients are
// within a factor of 2 of going wrong unseen, and the product is computed
// again with smaller digits. The table keeps the measured worst case at a
// quarter of this.
inline constexpr double kMaxRoundingDistance = 0.25;
// Coefficients at or above 2^53 are not held exactly by a double.
inline constexpr double kMaxExactMagnitude = 9007199254740992.0;

// The largest number of significant decimal digits that an operand may have
// (with a one-digit other operand); larger operands are refused up front.
std::size_t max_operand_digits();

// Whether operands with these numbers of significant decimal digits can be
// multiplied within the engine's lengths. Decided from the lengths alone,
// before anything is allocated; multiply() refuses the others with too_large.
bool product_within_limits(std::size_t a_digits, std::size_t b_digits);

// One row of the table of digit sizes: limbs of `digits` decimal digits for
// products whose transform has at most `max_doubles` doubles.
struct LimbRule {
  int digits;
  std::size_t max_doubles;
};

// The rows, largest digits first; a product takes the first row that holds it
// and the last row reaches the engine's longest transform.
std::span<const LimbRule> limb_table();

// The digit size that multiply() starts with for operands of these numbers of
// significant digits (both at least 1), or 0 when they are too large.
int limb_digits_for(std::size_t a_digits, std::size_t b_digits);

} // namespace fftmul

#endif
