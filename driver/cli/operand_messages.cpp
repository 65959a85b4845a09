/*
 * Builds the one-line messages for operands that cannot be used. Each message names its source
 * through describe_source(), which quotes an argument or a path, and adds what went wrong. For a
 * refused read, the reader's status picks the wording, and the outcome or the limits supply the
 * error number, size, digit limit or parse reason. The functions only format text and keep no
 * state between calls.
 */
#include "driver/cli/operand_messages.h"

#include <cstring>

#include "driver/cli/quoting.h"

namespace fftmul {

namespace {

std::string too_large_message(const std::string &what, const OperandReader::Outcome &outcome,
                              OperandLimits limits) {
  // A stream is refused as soon as it has passed the limit, so its size is
  // what had been read by then: the input held that much at least.
  std::string message =
      what + " is too large for an operand: " + (outcome.size_known ? "" : "at least ") +
      std::to_string(outcome.size) + " bytes, at most " + std::to_string(limits.bytes) + " allowed";
  // With limits of 110 bytes and 100 digits this adds "(100 digits and 10 bytes for sign and white
  // space)". The test also keeps the difference below above zero.
  if (limits.bytes > limits.digits) {
    message += " (" + std::to_string(limits.digits) + " digits and " +
               std::to_string(limits.bytes - limits.digits) + " bytes for sign and white space)";
  }
  return message;
}

} // namespace

std::string describe_source(const OperandSource &source) {
  switch (source.kind) {
  case OperandSourceKind::argument:
    return "operand " + quote_for_message(source.text, 40);
  case OperandSourceKind::file:
    return "file " + quote_for_message(source.text, 256);
  // Standard input has no text to quote, so it leaves the switch for the fixed name below.
  case OperandSourceKind::standard_input:
    break;
  }
  return "standard input";
}

std::string malformed_message(const OperandSource &source, std::string_view reason) {
  std::string message = describe_source(source);
  message += " is not a decimal integer: ";
  message += reason;
  return message;
}

std::string read_refusal_message(const OperandSource &source, const OperandReader::Outcome &outcome,
                                 OperandLimits limits) {
  const std::string what = describe_source(source);
  switch (outcome.status) {
  case OperandReader::Status::ok:
    break;
  case OperandReader::Status::failed:
    return "cannot read " + what + ": " + std::strerror(outcome.error);
  case OperandReader::Status::too_large:
    return too_large_message(what, outcome, limits);
  case OperandReader::Status::too_many_digits:
    return what + " is too large for an operand: more than " + std::to_string(limits.digits) +
           " significant digits";
  case OperandReader::Status::changed:
    return what + " changed while it was being read";
  case OperandReader::Status::malformed:
    return malformed_message(source, outcome.reason);
  }
  // Reached for status ok, which load_operand() returns on before asking for a message; it gives
  // the function a result on that path too.
  return what + " was read without a fault";
}

std::string out_of_memory_message(const OperandSource &source) {
  return "out of memory reading " + describe_source(source);
}

} // namespace fftmul
