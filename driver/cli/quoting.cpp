/*
 * Turns arbitrary bytes into printable ASCII, one byte at a time through a shared helper, whose
 * flag decides whether quotes and backslashes gain a backslash too.
 */
#include "driver/cli/quoting.h"

namespace fftmul {

namespace {

// Appends c to out, escaped when it is not printable ASCII, and when it is
// the quote or the backslash if `quotes` says so.
void append_escaped(std::string &out, char c, bool quotes) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
  case '\n':
    out += "\\n";
    return;
  case '\t':
    out += "\\t";
    return;
  case '\r':
    out += "\\r";
    return;
  case '\v':
    out += "\\v";
    return;
  case '\f':
    out += "\\f";
    return;
  case '\'':
  case '\\':
    if (quotes) {
      out += '\\';
    }
    out += c;
    return;
  default:
    break;
  }
  // Holds whether char is signed or not: bytes from 0x80 up are either negative or above 0x7e.
  if (c >= 0x20 && c < 0x7f) {
    out += c;
    return;
  }
  // Unsigned first, since a negative char would index kHex out of range; byte 0xc3 gives \xc3.
  const auto byte = static_cast<unsigned char>(c);
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

} // namespace

std::string quote_for_message(std::string_view text, std::size_t max_bytes) {
  // The limit counts bytes before escaping, so the result can be longer: "abcde" with a limit of 3
  // gives 'abc...' (5 bytes).
  const bool shortened = text.size() > max_bytes;
  std::string quoted = "'";
  for (const char c : shortened ? text.substr(0, max_bytes) : text) {
    append_escaped(quoted, c, true);
  }
  if (shortened) {
    quoted += "...' (" + std::to_string(text.size()) + " bytes)";
  } else {
    quoted += '\'';
  }
  return quoted;
}

std::string escape_for_message(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    append_escaped(escaped, c, true);
  }
  return escaped;
}

std::string escape_unprintable(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // Backslashes stay single, so escapes already in the message are not doubled.
    append_escaped(escaped, c, false);
  }
  return escaped;
}

} // namespace fftmul
