// A decimal operand as the multiplication takes it.
#ifndef DRIVER_CORE_OPERAND_H
#define DRIVER_CORE_OPERAND_H

#include <string_view>

namespace fftmul {

// A validated decimal operand: its sign and its decimal digits ('0' to '9'),
// most significant first, at least one digit; leading zeros are allowed.
struct Operand {
  bool negative = false;
  std::string_view digits;
};

} // namespace fftmul

#endif
