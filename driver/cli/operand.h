// Reading and validating the operands of the fftmul program.
#ifndef DRIVER_CLI_OPERAND_H
#define DRIVER_CLI_OPERAND_H

#include <cstddef>
#include <cstdint>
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

// The operand rule: optional white space (space, \t, \n, \v, \f, \r), one
// optional sign, one or more decimal digits, optional white space.
//
// The digits are one unbroken run: white space is allowed only around them,
// so a file with CR LF line ends is accepted ("123\r\n"), but a CR between
// digits ("12\r34", or a second line) is refused like any other white space
// there, the message naming the first digit after it: a number broken over
// lines is not one number, and joining the pieces would be a guess. A NUL
// byte is never white space and is refused wherever it stands, so text after
// it cannot be ignored unseen. A text that starts with a UTF-8 or UTF-16
// byte-order mark is refused with a reason that names the mark.
//
// The scanner applies the rule to a text given in pieces of any size, one
// pass over each, and stops at the first byte that no continuation of the
// text could make valid; its reason is the same however the text is cut. It
// keeps nothing of the text: feed() says where the significant digits (those
// after the leading zeros) lie in each piece, and they form one run over the
// whole text.
class OperandScanner {
public:
  // The significant digits of one piece: piece.substr(begin, end - begin).
  struct Digits {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // Scans the next piece. Once the text has failed, further pieces are
  // ignored and give no digits.
  Digits feed(std::string_view piece);

  // Ends the text: whether it is an operand. The reason is set when not.
  bool finish();

  bool failed() const {
    return state_ == State::failed;
  }
  // What is wrong, once failed: "unexpected character 'x' at byte 3".
  const std::string &reason() const {
    return reason_;
  }
  // Significant digits seen so far; 0 for a zero.
  std::uint64_t significant_digits() const {
    return significant_;
  }
  // The sign as written; a zero is never negative.
  bool negative() const {
    return negative_ && significant_ != 0;
  }

private:
  enum class State {
    start,         // nothing fed yet
    mark,          // the first bytes may be a byte-order mark
    leading_space, // white space before the sign or the digits
    sign,          // after the sign: a digit must follow
    zeros,         // digits seen, all of them zeros
    digits,        // inside the significant digits
    trailing,      // white space after the digits
    failed,
  };
  void fail_at(std::uint64_t offset, char byte);
  void fail_with(std::string reason);

  State state_ = State::start;
  bool negative_ = false;
  char mark_[3] = {};
  std::size_t mark_bytes_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t significant_ = 0;
  std::string reason_;
};

// The result of validating an operand's text.
struct ParsedOperand {
  bool ok = false;
  // The sign and the significant digits (leading zeros removed, at least one
  // digit left); a zero is never negative. Points into the validated text.
  Operand value;
  std::size_t significant_digits = 0; // 0 for a zero operand
  std::string reason;                 // what is wrong when !ok
};

// The operand rule over a whole text, as OperandScanner applies it; nothing
// is copied.
ParsedOperand parse_operand(std::string_view text);

// An operand read from a file or standard input: validated while it is read,
// holding only its significant digits.
class OperandReader {
public:
  // No single read asks for more than this, so that a malformed byte is found
  // after at most this much more reading, in blocks that stay in the cache
  // between the read and the check.
  static constexpr std::size_t kReadBytes = std::size_t{1} << 20;

  enum class Status {
    ok,
    failed,          // a system call failed: `error` is its errno
    too_large,       // more than the byte limit
    too_many_digits, // more significant digits than the digit limit
    changed,         // a regular file changed while it was read
    malformed,       // not a decimal integer: `reason` says why
  };
  struct Outcome {
    Status status = Status::ok;
    int error = 0;
    // For too_large, the input's size, or the bytes read when the limit was
    // passed (at least that many); for too_many_digits, the digits seen.
    std::uint64_t size = 0;
    // Whether size is a regular file's whole size (from fstat).
    bool size_known = false;
    std::string reason;
  };

  // Reads and validates everything from fd, in reads of at most kReadBytes,
  // stopping at the first byte that makes the operand invalid and as soon as
  // the input holds more than byte_limit bytes or more than digit_limit
  // significant digits. Leading zeros and white space are not kept, so memory
  // follows the significant digits.
  //
  // A regular file (with a size; files in /proc say 0 and are read as
  // streams) larger than the limit is refused from its size without reading
  // it. Its size and modification time are taken before the first read and
  // after the last, and a read that ends short of the size, bytes beyond it
  // or a different size or time afterwards mean that it changed while it was
  // read: whatever was read is then no operand at all. (An end before the
  // size with the size and time unchanged is the end of a file whose size is
  // only an upper bound, as in /sys.) A directory fails with EISDIR. Throws
  // std::bad_alloc when the digits do not fit in memory.
  Outcome read(int fd, std::size_t byte_limit, std::size_t digit_limit);

  // Opens path for reading and reads it as read() does.
  Outcome read_file(const char *path, std::size_t byte_limit, std::size_t digit_limit);

  // The operand after a read that was ok; its digits point into this reader.
  Operand value() const;
  std::size_t significant_digits() const {
    return size_;
  }
  // The bytes held for the digits, for measurements and tests.
  std::size_t capacity() const {
    return capacity_;
  }

private:
  struct Free {
    void operator()(char *p) const {
      std::free(p);
    }
  };
  // Reads go to addresses aligned to this.
  static constexpr std::size_t kReadAlignment = 64;
  // Where the next read goes: the first aligned offset after the digits.
  std::size_t read_offset() const;
  void grow(std::size_t capacity);
  // The outcome once everything has been read.
  Outcome finish(OperandScanner &scanner);

  std::unique_ptr<char, Free> data_;
  std::size_t offset_ = 0; // of the first digit in data_
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool negative_ = false;
};

// Text quoted with single quotes for a one-line message: bytes that are not
// printable ASCII, the quote and the backslash are escaped (\n, \t, \xHH, ...),
// and text longer than max_bytes is shortened to its start, "...", and its
// length.
std::string quote_for_message(std::string_view text, std::size_t max_bytes);

} // namespace fftmul

#endif
