// The general reordering of the path in use (the moves are in bitrev_impl.h,
// built once for each instruction set; every path gives the same bits).
#include <cassert>

#include "fft/reorder/reorder.h"
#include "fft/simd/paths.h"

namespace fft_internal {

namespace {

// The reordering is defined only for a power of two of at least 16 doubles;
// the engine never passes anything else.
[[maybe_unused]] bool length_is_served(int n) {
  return n >= 16 && (n & (n - 1)) == 0;
}

} // namespace

void fft_bitrev(int n, double *a) {
  assert(length_is_served(n));
  current_path().bitrev(n, a);
}

void fft_bitrev_conj(int n, double *a) {
  assert(length_is_served(n));
  current_path().bitrev_conj(n, a);
}

void fft_bitrev_tiles(int n, double *a, bool conj, std::ptrdiff_t first, std::ptrdiff_t end) {
  assert(length_is_served(n) && n >= 512 && 0 <= first && first <= end &&
         end <= fft_bitrev_tile_units(n));
  current_path().bitrev_tiles(n, a, conj, first, end);
}

void fft_bitrev_tiles(int n, double *a, bool conj) {
  fft_bitrev_tiles(n, a, conj, 0, fft_bitrev_tile_units(n));
}

} // namespace fft_internal
