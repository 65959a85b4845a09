#include "driver/cli/operand.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/core/product.h"

namespace fftmul {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A digit, a sign or white space: the bytes an operand may hold somewhere.
bool is_operand_byte(char c) {
  return is_digit(c) || is_space(c) || c == '+' || c == '-';
}

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

std::string unexpected_character(std::string_view text, std::size_t at) {
  return "unexpected character " + quote_for_message(text.substr(at, 1), 1) + " at byte " +
         std::to_string(at + 1);
}

// No single read asks for more than this, well below what the kernel serves
// in one call.
constexpr std::size_t kMaxReadBytes = std::size_t{1} << 30;
constexpr std::size_t kFirstBlockBytes = std::size_t{1} << 16;

} // namespace

std::size_t max_operand_bytes() {
  return saturating_add(max_operand_digits(), kOperandByteAllowance);
}

OperandSource classify_operand(std::string_view argument) {
  if (argument == "-") {
    return {OperandSourceKind::standard_input, {}};
  }
  if (!argument.empty() && argument.front() == '@') {
    return {OperandSourceKind::file, argument.substr(1)};
  }
  return {OperandSourceKind::argument, argument};
}

std::string describe_source(const OperandSource &source) {
  switch (source.kind) {
  case OperandSourceKind::argument:
    return "operand " + quote_for_message(source.text, 40);
  case OperandSourceKind::file:
    return "file " + quote_for_message(source.text, 256);
  case OperandSourceKind::standard_input:
    break;
  }
  return "standard input";
}

ParsedOperand parse_operand(std::string_view text) {
  ParsedOperand result;
  const std::size_t n = text.size();
  if (n == 0) {
    result.reason = "it is empty";
    return result;
  }
  // Editors on some systems put a byte-order mark in front of a text file.
  // It is not white space, and skipping it would hide an encoding that the
  // operand does not have (a UTF-16 file holds a NUL after every digit), so it
  // is named rather than reported as a stray byte.
  if (text.starts_with("\xef\xbb\xbf")) {
    result.reason = "it starts with a UTF-8 byte-order mark (bytes EF BB BF); an operand is "
                    "plain ASCII text";
    return result;
  }
  if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff")) {
    result.reason = "it starts with a UTF-16 byte-order mark; an operand is plain ASCII text";
    return result;
  }
  std::size_t i = 0;
  while (i < n && is_space(text[i])) {
    ++i;
  }
  if (i == n) {
    result.reason = "it holds only white space";
    return result;
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t first_digit = i;
  while (i < n && text[i] == '0') {
    ++i;
  }
  const std::size_t first_significant = i;
  while (i < n && is_digit(text[i])) {
    ++i;
  }
  const std::size_t end_of_digits = i;
  if (end_of_digits == first_digit) {
    result.reason = i == n ? "no digits after the sign" : unexpected_character(text, i);
    return result;
  }
  while (i < n && is_space(text[i])) {
    ++i;
  }
  if (i != n) {
    result.reason = unexpected_character(text, i);
    return result;
  }

  result.ok = true;
  result.significant_digits = end_of_digits - first_significant;
  if (result.significant_digits == 0) {
    // Zero, whatever its sign and however many zeros: one digit "0".
    result.value = {false, text.substr(end_of_digits - 1, 1)};
  } else {
    result.value = {negative, text.substr(first_significant, result.significant_digits)};
  }
  return result;
}

void InputBuffer::reserve(std::size_t capacity) {
  void *grown = std::realloc(data_.get(), capacity);
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  static_cast<void>(data_.release());
  data_.reset(static_cast<char *>(grown));
  capacity_ = capacity;
}

InputBuffer::Outcome InputBuffer::read_all(int fd, std::size_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return {Status::failed, errno, 0};
  }
  if (S_ISDIR(info.st_mode)) {
    return {Status::failed, EISDIR, 0};
  }
  // Room for one byte beyond the limit tells an input that is too large from
  // one that just fits.
  const std::size_t most = saturating_add(limit, 1);
  std::size_t next = std::min(kFirstBlockBytes, most);
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto file_size = static_cast<unsigned long long>(info.st_size);
    if (file_size > limit) {
      return {Status::too_large, 0, file_size, true};
    }
    // One byte more than the file holds, so that the read that reaches its
    // end (or finds that it grew) needs no second buffer.
    next = static_cast<std::size_t>(file_size) + 1;
  }

  size_ = 0;
  bool foreign = false;
  for (;;) {
    if (size_ == capacity_) {
      if (size_ > limit) {
        return {Status::too_large, 0, size_};
      }
      reserve(std::max(next, capacity_ + 1));
      next = std::min(saturating_add(capacity_, capacity_), most);
    }
    const std::size_t want = std::min(capacity_ - size_, kMaxReadBytes);
    const ssize_t got = ::read(fd, data_.get() + size_, want);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {Status::failed, errno, 0};
    }
    if (got == 0) {
      break;
    }
    const char *fresh = data_.get() + size_;
    size_ += static_cast<std::size_t>(got);
    // A byte that no operand holds anywhere ends the reading: the text read
    // so far is refused at that byte or before it, with the message the whole
    // text would give, and an endless stream of such bytes (/dev/zero, a
    // binary file on a pipe) is not read up to the limit first.
    // A byte-order mark is named from its first three bytes, so a stream
    // that delivers only the start of one is read on until they are in.
    foreign =
        foreign || std::any_of(fresh, fresh + got, [](char c) { return !is_operand_byte(c); });
    if (foreign && size_ >= 3) {
      break;
    }
  }
  if (size_ > limit) {
    return {Status::too_large, 0, size_};
  }
  return {};
}

InputBuffer::Outcome InputBuffer::read_file(const char *path, std::size_t limit) {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return {Status::failed, errno, 0};
  }
  Outcome outcome;
  try {
    outcome = read_all(fd, limit);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Nothing was written, so closing cannot lose data.
  ::close(fd);
  return outcome;
}

std::string quote_for_message(std::string_view text, std::size_t max_bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool shortened = text.size() > max_bytes;
  const std::string_view shown = shortened ? text.substr(0, max_bytes) : text;
  std::string quoted = "'";
  for (const char c : shown) {
    switch (c) {
    case '\n':
      quoted += "\\n";
      break;
    case '\t':
      quoted += "\\t";
      break;
    case '\r':
      quoted += "\\r";
      break;
    case '\v':
      quoted += "\\v";
      break;
    case '\f':
      quoted += "\\f";
      break;
    case '\'':
      quoted += "\\'";
      break;
    case '\\':
      quoted += "\\\\";
      break;
    default:
      if (c >= 0x20 && c < 0x7f) {
        quoted += c;
      } else {
        const auto byte = static_cast<unsigned char>(c);
        quoted += "\\x";
        quoted += kHex[byte >> 4];
        quoted += kHex[byte & 0xf];
      }
    }
  }
  quoted += '\'';
  if (shortened) {
    quoted.insert(quoted.size() - 1, "...");
    quoted += " (" + std::to_string(text.size()) + " bytes)";
  }
  return quoted;
}

} // namespace fftmul
