// An operand of the command line, from wherever it comes: the argument
// itself, a file, or standard input, read and validated.
#ifndef DRIVER_CLI_OPERAND_H
#define DRIVER_CLI_OPERAND_H

#include <string>
#include <string_view>

#include "driver/cli/operand_messages.h"
#include "driver/cli/operand_reader.h"
#include "driver/core/operand.h"

namespace fftmul {

OperandSource classify_operand(std::string_view argument);

// One operand, loaded: the digits point into `input` for files and standard
// input, into the argument for arguments.
struct LoadedOperand {
  OperandReader input;
  Operand value;
};

struct OperandLoad {
  enum class Fault {
    none,
    malformed,  // not a decimal integer: a usage error
    unreadable, // cannot be read, too large, changed, or out of memory
  };
  Fault fault = Fault::none;
  std::string message; // the one line that says what is wrong
};

// Loads the operand that `argument` (an argv string: a file's path is opened
// from it, so a NUL must follow it) names into `operand`, held to `limits`
// when it is read from a file or standard input (an argument is as long as
// the system lets it be). Running out of memory while reading is a fault of
// its own, with the reader's memory given back first.
OperandLoad load_operand(std::string_view argument, LoadedOperand &operand,
                         OperandLimits limits = program_operand_limits());

} // namespace fftmul

#endif
