// The messages that refuse an operand: what it is, and what is wrong with it.
#ifndef DRIVER_CLI_OPERAND_MESSAGES_H
#define DRIVER_CLI_OPERAND_MESSAGES_H

#include <string>
#include <string_view>

#include "driver/cli/operand_reader.h"

namespace fftmul {

// Where an operand comes from: "-" is standard input, "@PATH" the file PATH,
// anything else the argument itself.
enum class OperandSourceKind { argument, file, standard_input };

struct OperandSource {
  OperandSourceKind kind = OperandSourceKind::argument;
  std::string_view text; // the argument, or the path of the file
};

// How the operand is named in messages: "operand '12abc'", "file 'x.txt'",
// "standard input".
std::string describe_source(const OperandSource &source);

// "SOURCE is not a decimal integer: REASON".
std::string malformed_message(const OperandSource &source, std::string_view reason);

// The message for a read that did not give an operand (any status but ok),
// with the limits it was held to: "cannot read file 'x': No such file or
// directory", "standard input is too large for an operand: at least ...".
std::string read_refusal_message(const OperandSource &source, const OperandReader::Outcome &outcome,
                                 OperandLimits limits);

// "out of memory reading SOURCE".
std::string out_of_memory_message(const OperandSource &source);

} // namespace fftmul

#endif
