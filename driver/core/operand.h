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
  // The digits lie in a mapping of a file (digit_store.h), whose pages the
  // product may drop once read: they are read from the file again. Such
  // operands are not counted in the memory a product holds throughout.
  bool in_file = false;
};

} // namespace fftmul

#endif
