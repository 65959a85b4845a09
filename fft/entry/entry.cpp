#include "fft/fft.h"

#include <cassert>

#include "fft/entry/entry.h"
#include "fft/entry/lengths.h"
#include "fft/kernels/kernels.h"
#include "fft/reorder/reorder.h"
#include "fft/simd/paths.h"

namespace fft_internal {

namespace {

// Debug builds catch lengths outside the contract: above 8 doubles only powers
// of two (up to 2^30, the largest an int holds) are served. Lengths up to 8
// other than 4 and 8, negative ones included, return at once by design.
[[maybe_unused]] bool length_in_contract(int n) {
  return n <= 8 || (n & (n - 1)) == 0;
}

// The whole transform of n doubles in one direction. The backward transform
// is the forward one of the conjugated input, its output conjugated again and
// reordered with frequency -k at k: the fixed sizes take their kernels'
// _backward variants, the others the first stage on the conjugated block and
// the conjugating reordering. Paths that have them run 64 to 512 doubles as
// one routine each, with the bits of these steps (schedules/whole_short.h).
template <bool backward> void transform(int n, double *a) {
  assert(length_in_contract(n));
  if (n <= 8) {
    if (n == 8) {
      backward ? fft_kernel4_backward(a) : fft_kernel4_forward(a);
    } else if (n == 4) {
      fft_kernel2(a);
    }
    return;
  }
  const engine_path &path = current_path();
  if (n <= 32) {
    if (n == 32) {
      (backward ? path.kernel16_backward : path.kernel16_forward)(a);
    } else {
      (backward ? path.kernel8_backward : path.kernel8_forward)(a);
    }
    return;
  }
  if (n <= 512) {
    const int index = n == 64 ? 0 : n == 128 ? 1 : n == 256 ? 2 : 3;
    const auto whole = backward ? path.whole_backward[index] : path.whole_forward[index];
    if (whole != nullptr) {
      whole(a);
      return;
    }
  }
  (backward ? path.stage_first_conj : path.stage)(n, a);
  const auto blocks64_reordered = backward ? path.blocks64_reordered_conj : path.blocks64_reordered;
  if (n == 64 && blocks64_reordered != nullptr) {
    blocks64_reordered(a);
    return;
  }
  if (n > 512) {
    path.recursive(n, 1, a);
  } else if (n > 128) {
    path.leaf(n, 1, a);
  } else {
    path.blocks_small(n, a);
  }
  backward ? fft_bitrev_conj(n, a) : fft_bitrev(n, a);
}

} // namespace

void fft_forward(int n, double *a) {
  transform<false>(n, a);
}

void fft_backward(int n, double *a) {
  transform<true>(n, a);
}

} // namespace fft_internal

extern "C" void fft_complex(int n, int direction, double *a) {
  // An unserved length leaves the array alone in every build, rather than run
  // the schedule of a nearby power of two over memory the caller may not have.
  if (!fft_internal::fft_length_served(n)) {
    return;
  }
  if (direction < 0) {
    fft_internal::fft_backward(n, a);
  } else {
    fft_internal::fft_forward(n, a);
  }
}
