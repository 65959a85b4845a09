// The SSE2 path: 128-bit vectors, the x86-64 baseline.
#include "fft/entry/path_impl.h"

namespace fft_internal {

extern const engine_path sse2_path_table;
const engine_path sse2_path_table = make_path<sse2_path>();

} // namespace fft_internal
