// The scalar path: plain structs of doubles, for every compiler and processor.
#include "fft/entry/path_impl.h"

namespace fft_internal {

extern const engine_path scalar_path_table;
const engine_path scalar_path_table = make_path<portable_path>();

} // namespace fft_internal
