// The table of one path's routines, from the templates written over the
// path's value types. Included once by each instruction set's translation
// unit.
#ifndef FFT_ENTRY_PATH_IMPL_H
#define FFT_ENTRY_PATH_IMPL_H

#include <type_traits>

#include "fft/reorder/bitrev_impl.h"
#include "fft/schedules/schedule_impl.h"
#include "fft/schedules/whole_short.h"
#include "fft/simd/paths.h"
#include "fft/stages/stage_pair.h"

namespace fft_internal {
namespace {

// The segments first / 64 to (first + count) / 64 - 1 of a plain first stage,
// cut at the last one (stages.h).
template <typename Path, bool conjugated>
void plain_stage_part(int n, double *a, int first, int count) {
  if (n < 32) {
    return;
  }
  const int segments = segment_count(n / 16);
  const int begin = first / 64;
  const int end = (first + count) / 64 < segments ? (first + count) / 64 : segments;
  if (begin < end) {
    plain_stage_segments<Path, conjugated>(n, a, begin, end, platform_stage_trig(plain_angle(n)));
  }
}

template <typename Path> void pair_cut(int form, int n, double *a, int cut) {
  stage_pair_cut<Path>(static_cast<stage_form>(form), n, a, cut);
}
template <typename Path> void pair_part(int form, int n, double *a, int first, int end) {
  stage_pair_part<Path>(static_cast<stage_form>(form), n, a, first, end);
}

// The folded schedule runs on paths of four blocks to a value.
template <typename Path, bool conjugated> constexpr void (*folded_blocks64())(double *) {
  if constexpr (Path::blocks == 4) {
    return blocks64_reordered<Path, conjugated>;
  } else {
    return nullptr;
  }
}

// The whole transforms of 64 to 512 doubles, on the paths that have
// them (whole_short.h).
template <typename Path, bool backward, int index> constexpr void (*whole_of())(double *) {
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)
  if constexpr (std::is_same_v<Path, avx512_path> && index < 2) {
    return whole_short<64 << index, backward>;
  } else if constexpr (std::is_same_v<Path, avx512_path>) {
    return whole_leaf<64 << index, backward>;
  }
#endif
  return nullptr;
}

template <typename Path> constexpr engine_path make_path() {
  return {Path::name,
          plain_stage<Path, false>,
          plain_stage<Path, true>,
          odd_stage<Path>,
          plain_stage_part<Path, false>,
          plain_stage_part<Path, true>,
          odd_stage_part<Path>,
          pair_cut<Path>,
          pair_part<Path>,
          blocks_small<Path>,
          leaf<Path>,
          recursive<Path>,
          tree_stage_alone<Path>,
          folded_blocks64<Path, false>(),
          folded_blocks64<Path, true>(),
          kernel_transform<Path, kernel8_plain, false>,
          kernel_transform<Path, kernel8_plain, true>,
          kernel_transform<Path, kernel16_plain, false>,
          kernel_transform<Path, kernel16_plain, true>,
          {whole_of<Path, false, 0>(), whole_of<Path, false, 1>(), whole_of<Path, false, 2>(),
           whole_of<Path, false, 3>()},
          {whole_of<Path, true, 0>(), whole_of<Path, true, 1>(), whole_of<Path, true, 2>(),
           whole_of<Path, true, 3>()},
          reorder<Path, false>,
          reorder<Path, true>,
          reorder_tiles_part<Path>};
}

} // namespace
} // namespace fft_internal

#endif
