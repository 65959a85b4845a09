/*
 * Checks that text is a decimal integer as it arrives in pieces, and finds where its significant
 * digits lie without copying them. A state machine carries the position in the grammar from one
 * piece to the next: optional white space, one optional sign, zeros, digits, trailing white space.
 * feed() runs the steps over a piece and returns the range of digits within it, and finish() must
 * follow the last piece, since only then is a missing part an error. parse_operand() does both for
 * text held whole.
 */
#include "driver/cli/operand_scanner.h"

#include <cstdint>
#include <utility>

#include "driver/cli/digit_runs.h"
#include "driver/cli/quoting.h"

namespace fftmul {

using digit_runs::is_digit;
using digit_runs::is_space;

namespace {

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";

// The byte-order mark that starts with `first`: UTF-8, or UTF-16 little- or
// big-endian.
std::string_view mark_starting(char first) {
  // Anything but EF or FF is taken for FE, so callers pass only the first byte of a mark, as
  // step_start() ensures.
  if (first == kUtf8Mark[0]) {
    return kUtf8Mark;
  }
  return first == '\xff' ? std::string_view("\xff\xfe") : std::string_view("\xfe\xff");
}

} // namespace

void OperandScanner::fail_with(std::string reason) {
  state_ = State::failed;
  reason_ = std::move(reason);
}

// The offset counts from 0 over the whole input and the message from 1: in "12a" the letter has
// offset 2 and is reported at byte 3.
void OperandScanner::fail_at(std::uint64_t offset, char byte) {
  fail_with("unexpected character " + quote_for_message(std::string_view(&byte, 1), 1) +
            " at byte " + std::to_string(offset + 1));
}

OperandScanner::Digits OperandScanner::feed(std::string_view piece) {
  // A piece that starts inside the significant digits continues them from
  // its first byte.
  const bool continues = state_ == State::digits;
  // SIZE_MAX marks that no significant digit has begun in this piece; step_zeros() replaces it
  // when one does.
  Digits digits{continues ? 0 : SIZE_MAX, 0};
  // A step may return the same index when it has only changed the state; the next step then looks
  // at that byte again, so the loop still advances.
  for (std::size_t i = 0; i < piece.size() && state_ != State::failed;) {
    i = step(piece, i, digits);
  }
  // Added after the loop because the steps report bytes_ + i: with "1234" fed before, the x of
  // "5x" is at 4 + 1, byte 6.
  bytes_ += piece.size();
  // A piece with a bad byte yields no digits, even if valid ones came before it.
  if (digits.begin == SIZE_MAX || state_ == State::failed) {
    return {};
  }
  return digits;
}

std::size_t OperandScanner::step(std::string_view piece, std::size_t i, Digits &digits) {
  switch (state_) {
  case State::start:
    return step_start(piece, i);
  case State::mark:
    return step_mark(piece, i);
  case State::leading_space:
    return step_leading_space(piece, i);
  case State::sign:
    return step_sign(piece, i);
  case State::zeros:
    return step_zeros(piece, i, digits);
  case State::digits:
    return step_digits(piece, i, digits);
  case State::trailing:
    return step_trailing(piece, i);
  case State::failed:
    break;
  }
  return piece.size();
}

std::size_t OperandScanner::step_start(std::string_view piece, std::size_t i) {
  // Editors on some systems put a byte-order mark in front of a text file.
  // It is not white space, and skipping it would hide an encoding that the
  // operand does not have (a UTF-16 file holds a NUL after every digit), so
  // it is named rather than reported as a stray byte.
  const auto byte = static_cast<unsigned char>(piece[i]);
  if (byte == 0xef || byte == 0xfe || byte == 0xff) {
    mark_[0] = piece[i];
    mark_bytes_ = 1;
    state_ = State::mark;
    return i + 1;
  }
  state_ = State::leading_space;
  return i;
}

std::size_t OperandScanner::step_mark(std::string_view piece, std::size_t i) {
  const std::string_view mark = mark_starting(mark_[0]);
  // The bytes matched so far are kept in mark_, so a mark split between pieces is still
  // recognised. On a mismatch the blame goes to the first byte, at offset 0, where a mark must
  // start.
  if (piece[i] != mark[mark_bytes_]) {
    fail_at(0, mark_[0]);
    return i;
  }
  mark_[mark_bytes_++] = piece[i];
  if (mark_bytes_ == mark.size()) {
    fail_with(mark == kUtf8Mark ? "it starts with a UTF-8 byte-order mark (bytes EF BB BF); "
                                  "an operand is plain ASCII text"
                                : "it starts with a UTF-16 byte-order mark; an operand is "
                                  "plain ASCII text");
  }
  return i + 1;
}

std::size_t OperandScanner::step_leading_space(std::string_view piece, std::size_t i) {
  i += digit_runs::space_run(piece.data() + i, piece.size() - i);
  if (i == piece.size()) {
    return i;
  }
  if (piece[i] == '+' || piece[i] == '-') {
    negative_ = piece[i] == '-';
    state_ = State::sign;
    return i + 1;
  }
  if (is_digit(piece[i])) {
    state_ = State::zeros;
  } else {
    fail_at(bytes_ + i, piece[i]);
  }
  return i;
}

// White space is not accepted here, so "- 5" fails at byte 2.
std::size_t OperandScanner::step_sign(std::string_view piece, std::size_t i) {
  if (is_digit(piece[i])) {
    state_ = State::zeros;
  } else {
    fail_at(bytes_ + i, piece[i]);
  }
  return i;
}

// For "007" the run skips two zeros and digits.begin becomes 2. If the piece ends within the zeros
// the state stays, and the next piece goes on skipping.
std::size_t OperandScanner::step_zeros(std::string_view piece, std::size_t i, Digits &digits) {
  i += digit_runs::zero_run(piece.data() + i, piece.size() - i);
  if (i < piece.size() && is_digit(piece[i])) {
    state_ = State::digits;
    digits.begin = i;
    return i;
  }
  return end_of_digits(piece, i);
}

std::size_t OperandScanner::step_digits(std::string_view piece, std::size_t i, Digits &digits) {
  const std::size_t run = digit_runs::digit_run(piece.data() + i, piece.size() - i);
  // Summed over all pieces; a caller can tell the piece holding the first digit by this total
  // equalling that piece's own range.
  significant_ += run;
  i += run;
  digits.end = i;
  return end_of_digits(piece, i);
}

// Shared by zeros and digits. Running out of piece is no end of the number, so the state is left
// for the next piece to continue.
std::size_t OperandScanner::end_of_digits(std::string_view piece, std::size_t i) {
  if (i == piece.size()) {
    return i;
  }
  if (is_space(piece[i])) {
    state_ = State::trailing;
    return i + 1;
  }
  fail_at(bytes_ + i, piece[i]);
  return i;
}

std::size_t OperandScanner::step_trailing(std::string_view piece, std::size_t i) {
  i += digit_runs::space_run(piece.data() + i, piece.size() - i);
  // Once white space has followed the number, another digit is an error too: "12 3" fails at byte
  // 4.
  if (i < piece.size()) {
    fail_at(bytes_ + i, piece[i]);
  }
  return i;
}

bool OperandScanner::finish() {
  switch (state_) {
  case State::start:
    fail_with("it is empty");
    break;
  case State::mark:
    // The start of a mark that the text ends within is a stray byte.
    fail_at(0, mark_[0]);
    break;
  case State::leading_space:
    fail_with("it holds only white space");
    break;
  case State::sign:
    fail_with("no digits after the sign");
    break;
  // Zeros alone are a complete operand, with no significant digits.
  case State::zeros:
  case State::digits:
  case State::trailing:
    return true;
  case State::failed:
    break;
  }
  return false;
}

ParsedOperand parse_operand(std::string_view text) {
  OperandScanner scanner;
  const OperandScanner::Digits digits = scanner.feed(text);
  ParsedOperand result;
  if (!scanner.finish()) {
    result.reason = scanner.reason();
    return result;
  }
  result.ok = true;
  result.significant_digits = digits.end - digits.begin;
  if (result.significant_digits == 0) {
    // Zero, whatever its sign and however many zeros: one digit "0".
    result.value = {false, "0"};
  } else {
    // The digits are a view into text, which must outlive the result.
    result.value = {scanner.negative(), text.substr(digits.begin, result.significant_digits)};
  }
  return result;
}

} // namespace fftmul
