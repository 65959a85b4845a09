// Exact products of decimal integers by floating-point convolution: the
// multiplication core's entry, over the strategies of linear.h, pieces.h and
// whole.h.
#ifndef DRIVER_CORE_PRODUCT_H
#define DRIVER_CORE_PRODUCT_H

#include <cstddef>

#include "driver/core/attempts.h"
#include "driver/core/operand.h"
#include "driver/core/parallel.h" // available_threads()
#include "driver/core/whole.h"

namespace fftmul {

// The product of two operands. Chooses how it is computed from the operands'
// significant digits: a zero operand gives "0"; a short one of up to
// kLinearMaxDigits the linear pass (a digit size in the options asks for a
// convolution instead); a long one of kPiecesMinRatio times the short one's
// digits or more the pieces; others the whole convolution. The pieces and the
// convolution are tried at the digit size the table gives (or the options),
// then at smaller ones until a product passes its checks.
ProductResult multiply(Operand a, Operand b, const MultiplyOptions &options = {});

// The largest number of significant decimal digits that an operand may have
// (with a one-digit other operand); larger operands are refused up front.
std::size_t max_operand_digits();

// Whether operands with these numbers of significant decimal digits can be
// multiplied within the engine's lengths. Decided from the lengths alone,
// before anything is allocated; multiply() refuses the others with too_large.
bool product_within_limits(std::size_t a_digits, std::size_t b_digits);

} // namespace fftmul

#endif
