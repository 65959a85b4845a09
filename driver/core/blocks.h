// The product of two long operands a piece at a time: both are cut into
// pieces of the same number of limbs, every piece is transformed on its own,
// and block j of the product is the sum, in the frequency domain, of the
// products of the spectra of pieces i of one and j - i of the other, taken
// back by one backward transform, rounded, checked and carried in order. Its
// transforms are short whatever the operands' lengths, and its memory is that
// of the spectra it keeps: all of them, each piece transformed once, or those
// of a band of blocks at a time, the pieces transformed again for each band.
#ifndef DRIVER_CORE_BLOCKS_H
#define DRIVER_CORE_BLOCKS_H

#include <cstddef>

#include "driver/core/attempts.h"

namespace fftmul {

// The longest piece that block_plan() chooses by itself, in limbs: its
// spectra are transforms of twice as many doubles (16 MiB).
inline constexpr std::size_t kBlockPieceLimbs = std::size_t{1} << 20;

// The longest piece that a plan chosen for a budget takes, in limbs
// (spectra of 128 MiB); the block table was measured up to it.
inline constexpr std::size_t kBlockMaxPieceLimbs = std::size_t{1} << 23;

// How a product is computed in blocks at one digit size.
struct BlockPlan {
  int k = 0;             // decimal digits per limb
  std::size_t la = 0;    // limbs of the first operand
  std::size_t lb = 0;    // limbs of the second operand
  std::size_t piece = 0; // limbs per piece, a power of two
  std::size_t n = 0;     // transform length, in doubles: 2 * piece
  std::size_t pa = 0;    // pieces of the first operand
  std::size_t pb = 0;    // pieces of the second operand
  bool square = false;   // the operands are the same digits
  // Every spectrum kept: each piece is transformed once. Otherwise a band of
  // `band` blocks is summed at a time from the spectra of the first operand's
  // pieces, transformed again for each band, `group` at a time, and a window
  // of `band + group - 1` spectra of the second one's.
  bool stored = true;
  std::size_t band = 1;  // blocks summed at once
  std::size_t group = 1; // pieces of the first operand at once, in bands

  std::size_t blocks() const {
    return pa + pb - 1;
  }
};

// The digit size that a product in blocks of operands of these numbers of
// significant digits starts with: the largest coefficient is that of the
// whole product, while the transforms are those of the pieces (the table in
// blocks.cpp).
int block_limb_digits(std::size_t a_digits, std::size_t b_digits);

// The plan at k digits with pieces of `piece` limbs (0 chooses: up to
// kBlockPieceLimbs, a quarter of the longer operand's limbs rounded up to a
// power of two, at least 2), every spectrum kept; `threads` blocks are summed
// at once.
BlockPlan block_plan(std::size_t a_digits, std::size_t b_digits, bool square, int k,
                     std::size_t piece, unsigned threads);

// The same plan, the spectra recomputed for bands of `band` blocks, `group`
// pieces of the first operand at a time.
BlockPlan banded(BlockPlan plan, std::size_t band, std::size_t group = 1);

// The bytes that the plan's working arrays and the product's digits take at
// their peak.
std::size_t block_peak_bytes(const BlockPlan &plan);

// The plan that fits `budget` bytes of working arrays and digits (as
// block_peak_bytes() counts them): every spectrum kept if that fits,
// otherwise the widest band that does; band 0 when not even one block fits.
BlockPlan fitting_plan(BlockPlan plan, std::size_t budget);

// The plan that a product of operands of these numbers of significant
// digits takes at k digits within `budget` bytes of working arrays and
// digits, on the options' threads, with their piece size and band if they
// are set: otherwise the piece size (from block_plan()'s own up to
// kBlockMaxPieceLimbs), band and group whose estimated time is least among
// those that fit, every spectrum kept if that fits, otherwise in bands.
// Band 0 when not even one block fits.
BlockPlan choose_block_plan(std::size_t a_digits, std::size_t b_digits, bool square, int k,
                            const MultiplyOptions &options, std::size_t budget);

// The product of the magnitudes check.a() and check.b() in blocks, at each
// digit size, in the plan choose_block_plan() gives. Its round-off passes round_off_passes()
// in every block and its digits pass the check, or the attempt fails.
DigitSizes blocks_sizes(const DigitCheck &check, const MultiplyOptions &options,
                        std::size_t budget);

} // namespace fftmul

#endif
