// The AVX2 path: 256-bit vectors. Built with -mavx2 (and never with fused
// multiply-add); run only where the processor has AVX2.
#include "fft/entry/path_impl.h"

namespace fft_internal {

extern const engine_path avx2_path_table;
const engine_path avx2_path_table = make_path<avx2_path>();

} // namespace fft_internal
