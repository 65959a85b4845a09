// Text from the command line or from an operand, made safe for a one-line
// message: nothing in it can split the line, move the cursor or garble the
// terminal.
#ifndef DRIVER_CLI_QUOTING_H
#define DRIVER_CLI_QUOTING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace fftmul {

// Text quoted with single quotes for a one-line message: bytes that are not
// printable ASCII, the quote and the backslash are escaped (\n, \t, \xHH, ...),
// and text longer than max_bytes is shortened to its start, "...", and its
// length.
std::string quote_for_message(std::string_view text, std::size_t max_bytes);

// The text with the escapes of quote_for_message(), whole and without the
// quotes, as the invocation name is shown at the start of every message.
std::string escape_for_message(std::string_view text);

// The text with only the bytes that are not printable ASCII escaped: for a
// message that is already framed, whose quotes are its own.
std::string escape_unprintable(std::string_view text);

} // namespace fftmul

#endif
