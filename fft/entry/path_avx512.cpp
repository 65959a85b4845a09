// The AVX-512 path: 512-bit vectors where the stages have their four-point
// form, the AVX2 path's code elsewhere. Built with -mavx512f (never with fused
// multiply-add); run only where the processor and the system have AVX-512F.
#include "fft/entry/path_impl.h"

namespace fft_internal {

extern const engine_path avx512_path_table;
const engine_path avx512_path_table = make_path<avx512_path>();

} // namespace fft_internal
