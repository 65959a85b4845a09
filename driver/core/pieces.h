// The product of a long operand and a much shorter one at the cost of their
// real work: pieces of the long operand convolved with the short one at the
// short one's transform length.
#ifndef DRIVER_CORE_PIECES_H
#define DRIVER_CORE_PIECES_H

#include <cstddef>

#include "driver/core/attempts.h"

namespace fftmul {

// The pieces pay once the long operand has this many times the short one's
// digits (doc/timings.md). A piece has less than 3.2 times the short one's
// digits, so a piece that falls back to a whole product is never cut again.
inline constexpr std::size_t kPiecesMinRatio = 4;

// The product of the magnitudes check.a() and check.b() as pieces of the
// longer one convolved with the shorter one, at each digit size: one pass
// over the pieces at the transform length of the shorter one's square. A
// piece whose round-off fails its checks is computed as a whole product with
// smaller digits, down to the options' smallest, and its attempts are added
// to the record; the pass's own record has its digit size, its transform
// length and the largest rounding distance of its pieces. The digits pass
// the check, or the pass fails.
DigitSizes pieces_sizes(const DigitCheck &check, const MultiplyOptions &options);

} // namespace fftmul

#endif
