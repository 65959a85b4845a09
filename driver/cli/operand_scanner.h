// The operand rule, applied to a text given whole or in pieces.
#ifndef DRIVER_CLI_OPERAND_SCANNER_H
#define DRIVER_CLI_OPERAND_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/core/operand.h"

namespace fftmul {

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
  // Each step scans piece from i in its state, moves to the next state when
  // a byte calls for it, and returns where it stopped.
  std::size_t step(std::string_view piece, std::size_t i, Digits &digits);
  std::size_t step_start(std::string_view piece, std::size_t i);
  std::size_t step_mark(std::string_view piece, std::size_t i);
  std::size_t step_leading_space(std::string_view piece, std::size_t i);
  std::size_t step_sign(std::string_view piece, std::size_t i);
  std::size_t step_zeros(std::string_view piece, std::size_t i, Digits &digits);
  std::size_t step_digits(std::string_view piece, std::size_t i, Digits &digits);
  std::size_t step_trailing(std::string_view piece, std::size_t i);
  // After the digits or the zeros: white space ends them, anything else
  // fails the text.
  std::size_t end_of_digits(std::string_view piece, std::size_t i);
  void fail_at(std::uint64_t offset, char byte);
  void fail_with(std::string reason);

  State state_ = State::start;
  bool negative_ = false;
  char mark_[3] = {};
  std::size_t mark_bytes_ = 0;
  std::uint64_t bytes_ = 0; // fed before the current piece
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

} // namespace fftmul

#endif
