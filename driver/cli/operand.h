// Reading and validating the operands of the fftmul program.
#ifndef DRIVER_CLI_OPERAND_H
#define DRIVER_CLI_OPERAND_H

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "driver/core/operand.h"

namespace fftmul {

// Bytes that a file (or standard input) may hold beyond the largest operand's
// digits, for a sign, leading zeros and white space such as a final newline.
inline constexpr std::size_t kOperandByteAllowance = 64 * 1024;

// The most bytes an operand file may hold: max_operand_digits() plus the
// allowance. A regular file whose size (from fstat) is larger is refused
// before anything is read; other inputs are refused as soon as they exceed it.
std::size_t max_operand_bytes();

// Where an operand comes from: "-" is standard input, "@PATH" the file PATH,
// anything else the argument itself.
enum class OperandSourceKind { argument, file, standard_input };

struct OperandSource {
  OperandSourceKind kind = OperandSourceKind::argument;
  std::string_view text; // the argument, or the path of the file
};

OperandSource classify_operand(std::string_view argument);

// How the operand is named in messages: "operand '12abc'", "file 'x.txt'",
// "standard input".
std::string describe_source(const OperandSource &source);

// The result of validating an operand's text.
struct ParsedOperand {
  bool ok = false;
  // The sign and the significant digits (leading zeros removed, at least one
  // digit left); a zero is never negative. Points into the validated text.
  Operand value;
  std::size_t significant_digits = 0; // 0 for a zero operand
  std::string reason;                 // what is wrong when !ok
};

// The operand rule: optional white space (space, \t, \n, \v, \f, \r), one
// optional sign, one or more decimal digits, optional white space. One linear
// pass over the text; nothing is copied.
//
// The digits are one unbroken run: white space is allowed only around them,
// so a file with CR LF line ends is accepted ("123\r\n"), but a CR between
// digits ("12\r34", or a second line) is refused like any other white space
// there, the message naming the first digit after it: a number broken over
// lines is not one number, and joining the pieces would be a guess. A NUL
// byte is never white space and is refused wherever it stands, so text after
// it cannot be ignored unseen. A text that starts with a UTF-8 or UTF-16
// byte-order mark is refused with a reason that names the mark.
ParsedOperand parse_operand(std::string_view text);

// A block of bytes read from a file or standard input.
class InputBuffer {
public:
  std::string_view view() const {
    return {data_.get(), size_};
  }

  enum class Status { ok, failed, too_large };
  struct Outcome {
    Status status = Status::ok;
    int error = 0;               // errno when failed
    unsigned long long size = 0; // the size seen when too_large (at least)
    // Whether size is the input's whole size (a regular file's, from fstat)
    // rather than what had been read when the limit was passed.
    bool size_known = false;
  };

  // Reads everything from fd in large blocks, refusing more than limit bytes.
  // A regular file larger than the limit is refused from its fstat size
  // without reading it; a directory fails with EISDIR. Reading stops early,
  // with status ok, after a block that holds a byte no operand contains (not
  // a digit, sign or white space): parse_operand() refuses the bytes read
  // with the same message as the whole input. Throws std::bad_alloc when the
  // buffer cannot grow.
  Outcome read_all(int fd, std::size_t limit);

  // Opens path for reading and reads it as read_all does.
  Outcome read_file(const char *path, std::size_t limit);

private:
  struct Free {
    void operator()(char *p) const {
      std::free(p);
    }
  };
  void reserve(std::size_t capacity);

  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Text quoted with single quotes for a one-line message: bytes that are not
// printable ASCII, the quote and the backslash are escaped (\n, \t, \xHH, ...),
// and text longer than max_bytes is shortened to its start, "...", and its
// length.
std::string quote_for_message(std::string_view text, std::size_t max_bytes);

} // namespace fftmul

#endif
