/*
 * Turns one command-line argument into a validated integer operand. The argument's text alone
 * decides its source: literal text is parsed in place, while a file or standard input goes through
 * the operand's own reader, which then supplies the value. A failure comes back as a fault kind
 * with a one-line message, so the caller can tell malformed text from input that could not be
 * read.
 */
#include "driver/cli/operand.h"

#include <new>

#include <unistd.h>

namespace fftmul {

OperandSource classify_operand(std::string_view argument) {
  if (argument == "-") {
    return {OperandSourceKind::standard_input, {}};
  }
  // The empty test comes first because front() needs a character. "@a.txt" gives the path "a.txt",
  // and "@" alone gives an empty path.
  if (!argument.empty() && argument.front() == '@') {
    return {OperandSourceKind::file, argument.substr(1)};
  }
  return {OperandSourceKind::argument, argument};
}

OperandLoad load_operand(std::string_view argument, LoadedOperand &operand, OperandLimits limits) {
  const OperandSource source = classify_operand(argument);
  if (source.kind == OperandSourceKind::argument) {
    const ParsedOperand parsed = parse_operand(source.text);
    if (!parsed.ok) {
      return {OperandLoad::Fault::malformed, malformed_message(source, parsed.reason)};
    }
    operand.value = parsed.value;
    return {};
  }
  OperandReader::Outcome outcome;
  try {
    if (source.kind == OperandSourceKind::file) {
      // The path is the rest of an argv string, so it ends in a NUL already.
      outcome =
          operand.input.read_file(source.text.data(), limits.bytes, limits.digits, limits.memory);
    } else {
      outcome = operand.input.read(STDIN_FILENO, limits.bytes, limits.digits, limits.memory);
    }
  } catch (const StorageError &e) {
    operand.input = OperandReader();
    return {OperandLoad::Fault::unreadable, describe_source(source) + ": " + e.what()};
  } catch (const std::bad_alloc &) {
    // Give the digits back first: the message needs a little memory.
    operand.input = OperandReader();
    return {OperandLoad::Fault::unreadable, out_of_memory_message(source)};
  }
  if (outcome.status == OperandReader::Status::ok) {
    operand.value = operand.input.value();
    return {};
  }
  // Only malformed text keeps its own fault; too many bytes or digits, a changed input and a
  // failed read all count as unreadable.
  const OperandLoad::Fault fault = outcome.status == OperandReader::Status::malformed
                                       ? OperandLoad::Fault::malformed
                                       : OperandLoad::Fault::unreadable;
  return {fault, read_refusal_message(source, outcome, limits)};
}

} // namespace fftmul
