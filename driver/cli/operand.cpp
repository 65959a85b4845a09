#include "driver/cli/operand.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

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

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

// The runs of digits and of leading zeros are most of any long operand; they
// are scanned eight bytes at a time.
std::uint64_t load8(const char *p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

constexpr std::uint64_t kHighNibbles = 0xf0f0f0f0f0f0f0f0;
constexpr std::uint64_t kThrees = 0x3030303030303030; // eight '0'
constexpr std::uint64_t kSixes = 0x0606060606060606;

// Non-zero unless all eight bytes are digits: a digit is 0x30 to 0x39, so its
// high nibble is 3, and still 3 after adding 6 (no byte can carry into the
// next once all high nibbles are 3).
std::uint64_t non_digits(std::uint64_t word) {
  return ((word & kHighNibbles) ^ kThrees) | (((word + kSixes) & kHighNibbles) ^ kThrees);
}

// The length of the run of digits at the start of p[0, n).
std::size_t digit_run(const char *p, std::size_t n) {
  std::size_t i = 0;
  while (i + 32 <= n && (non_digits(load8(p + i)) | non_digits(load8(p + i + 8)) |
                         non_digits(load8(p + i + 16)) | non_digits(load8(p + i + 24))) == 0) {
    i += 32;
  }
  while (i + 8 <= n && non_digits(load8(p + i)) == 0) {
    i += 8;
  }
  while (i < n && is_digit(p[i])) {
    ++i;
  }
  return i;
}

// The length of the run of '0' at the start of p[0, n).
std::size_t zero_run(const char *p, std::size_t n) {
  std::size_t i = 0;
  while (i + 8 <= n && load8(p + i) == kThrees) {
    i += 8;
  }
  while (i < n && p[i] == '0') {
    ++i;
  }
  return i;
}

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";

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

void OperandScanner::fail_with(std::string reason) {
  state_ = State::failed;
  reason_ = std::move(reason);
}

void OperandScanner::fail_at(std::uint64_t offset, char byte) {
  fail_with("unexpected character " + quote_for_message(std::string_view(&byte, 1), 1) +
            " at byte " + std::to_string(offset + 1));
}

OperandScanner::Digits OperandScanner::feed(std::string_view piece) {
  constexpr std::size_t kNone = SIZE_MAX;
  const char *p = piece.data();
  const std::size_t n = piece.size();
  std::size_t begin = state_ == State::digits ? 0 : kNone;
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < n && state_ != State::failed) {
    switch (state_) {
    case State::start: {
      // Editors on some systems put a byte-order mark in front of a text
      // file. It is not white space, and skipping it would hide an encoding
      // that the operand does not have (a UTF-16 file holds a NUL after every
      // digit), so it is named rather than reported as a stray byte.
      const auto byte = static_cast<unsigned char>(p[i]);
      if (byte == 0xef || byte == 0xfe || byte == 0xff) {
        mark_[0] = p[i];
        mark_bytes_ = 1;
        state_ = State::mark;
        ++i;
      } else {
        state_ = State::leading_space;
      }
      break;
    }
    case State::mark: {
      const std::string_view mark = mark_[0] == kUtf8Mark[0] ? kUtf8Mark
                                    : mark_[0] == '\xff'     ? std::string_view("\xff\xfe")
                                                             : std::string_view("\xfe\xff");
      if (p[i] != mark[mark_bytes_]) {
        fail_at(0, mark_[0]);
        break;
      }
      mark_[mark_bytes_++] = p[i++];
      if (mark_bytes_ == mark.size()) {
        fail_with(mark == kUtf8Mark ? "it starts with a UTF-8 byte-order mark (bytes EF BB BF); "
                                      "an operand is plain ASCII text"
                                    : "it starts with a UTF-16 byte-order mark; an operand is "
                                      "plain ASCII text");
      }
      break;
    }
    case State::leading_space:
      while (i < n && is_space(p[i])) {
        ++i;
      }
      if (i == n) {
        break;
      }
      if (p[i] == '+' || p[i] == '-') {
        negative_ = p[i] == '-';
        state_ = State::sign;
        ++i;
      } else if (is_digit(p[i])) {
        state_ = State::zeros;
      } else {
        fail_at(bytes_ + i, p[i]);
      }
      break;
    case State::sign:
      if (is_digit(p[i])) {
        state_ = State::zeros;
      } else {
        fail_at(bytes_ + i, p[i]);
      }
      break;
    case State::zeros:
      i += zero_run(p + i, n - i);
      if (i == n) {
        break;
      }
      if (is_digit(p[i])) {
        state_ = State::digits;
        begin = i;
      } else if (is_space(p[i])) {
        state_ = State::trailing;
        ++i;
      } else {
        fail_at(bytes_ + i, p[i]);
      }
      break;
    case State::digits: {
      const std::size_t run = digit_run(p + i, n - i);
      significant_ += run;
      i += run;
      end = i;
      if (i == n) {
        break;
      }
      if (is_space(p[i])) {
        state_ = State::trailing;
        ++i;
      } else {
        fail_at(bytes_ + i, p[i]);
      }
      break;
    }
    case State::trailing:
      while (i < n && is_space(p[i])) {
        ++i;
      }
      if (i < n) {
        fail_at(bytes_ + i, p[i]);
      }
      break;
    case State::failed:
      break;
    }
  }
  bytes_ += n;
  if (begin == kNone || state_ == State::failed) {
    return {};
  }
  return {begin, end};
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
    result.value = {scanner.negative(), text.substr(digits.begin, result.significant_digits)};
  }
  return result;
}

std::size_t OperandReader::read_offset() const {
  const auto end = reinterpret_cast<std::uintptr_t>(data_.get()) + offset_ + size_;
  return offset_ + size_ + ((kReadAlignment - end % kReadAlignment) % kReadAlignment);
}

void OperandReader::grow(std::size_t capacity) {
  const auto old_class = reinterpret_cast<std::uintptr_t>(data_.get()) % kReadAlignment;
  void *grown = std::realloc(data_.get(), capacity);
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  static_cast<void>(data_.release());
  data_.reset(static_cast<char *>(grown));
  capacity_ = capacity;
  // Keep the end of the digits where it was within a cache line, so that
  // reads continue without a gap to close.
  const auto new_class = reinterpret_cast<std::uintptr_t>(grown) % kReadAlignment;
  if (new_class != old_class && size_ != 0) {
    const std::size_t shift = (old_class + kReadAlignment - new_class) % kReadAlignment;
    std::memmove(data_.get() + offset_ + shift, data_.get() + offset_, size_);
    offset_ += shift;
  }
}

Operand OperandReader::value() const {
  if (size_ == 0) {
    return {false, "0"};
  }
  return {negative_, {data_.get() + offset_, size_}};
}

namespace {

using Outcome = OperandReader::Outcome;
using Status = OperandReader::Status;

Outcome failure(int error) {
  Outcome outcome;
  outcome.status = Status::failed;
  outcome.error = error;
  return outcome;
}

Outcome refusal(Status status, std::uint64_t size, bool size_known = false) {
  Outcome outcome;
  outcome.status = status;
  outcome.size = size;
  outcome.size_known = size_known;
  return outcome;
}

Outcome malformed(const OperandScanner &scanner) {
  Outcome outcome;
  outcome.status = Status::malformed;
  outcome.reason = scanner.reason();
  return outcome;
}

// Whether the regular file open on fd still has the size and modification
// time it had; a failing fstat is reported as the failure it is.
Outcome compare_with(int fd, const struct stat &before) {
  struct stat after {};
  if (::fstat(fd, &after) != 0) {
    return failure(errno);
  }
  if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    return refusal(Status::changed, 0);
  }
  return {};
}

// The first read of an input whose size is not known asks for this much.
constexpr std::size_t kFirstReadBytes = std::size_t{1} << 16;

} // namespace

OperandReader::Outcome OperandReader::read(int fd, std::size_t byte_limit,
                                           std::size_t digit_limit) {
  offset_ = 0;
  size_ = 0;
  negative_ = false;
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    return failure(errno);
  }
  if (S_ISDIR(before.st_mode)) {
    return failure(EISDIR);
  }
  // A regular file with a size is read up to that size, from where the
  // descriptor stands (standard input may have been read from before).
  const bool sized = S_ISREG(before.st_mode) && before.st_size > 0;
  std::uint64_t expected = 0;
  if (sized) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const auto file_size = static_cast<std::uint64_t>(before.st_size);
    const auto start = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    expected = start < file_size ? file_size - start : 0;
    if (expected > byte_limit) {
      return refusal(Status::too_large, expected, true);
    }
  }
  // The digits never need more room than those kept and the file's bytes
  // still to read, or than one read beyond the digit limit, where reading
  // stops; and the slack of aligning the reads.
  const std::size_t slack = 2 * kReadAlignment;
  const std::size_t stream_room = saturating_add(saturating_add(digit_limit, kReadBytes), slack);

  OperandScanner scanner;
  std::uint64_t total = 0;
  for (;;) {
    std::size_t want = kReadBytes;
    if (sized) {
      if (total == expected) {
        break;
      }
      want = static_cast<std::size_t>(std::min<std::uint64_t>(want, expected - total));
    }
    // Each read goes to the first cache-line boundary after the digits kept
    // so far (the kernel copies to an unaligned address several times more
    // slowly), so leading zeros and white space are overwritten by the next
    // read and are never kept.
    std::size_t at = read_offset();
    if (capacity_ <= at || (sized && capacity_ - at < want)) {
      const std::size_t needed = saturating_add(at, (sized ? want : kFirstReadBytes) + slack);
      const std::size_t most_room =
          sized ? at + static_cast<std::size_t>(expected - total) + slack : stream_room;
      grow(std::min(std::max(saturating_add(capacity_, capacity_), needed), most_room));
      at = read_offset();
    }
    if (capacity_ <= at) {
      return refusal(Status::too_many_digits, size_); // only with a limit near SIZE_MAX
    }
    want = std::min(want, capacity_ - at);
    char *const piece = data_.get() + at;
    const ssize_t got = ::read(fd, piece, want);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return failure(errno);
    }
    if (got == 0) {
      if (sized) {
        // Cut short while it was read, unless its size and time are what
        // they were: then the size was only an upper bound, as the files of
        // /sys give it (4096 bytes for a line of text), and this is the end.
        if (Outcome changed = compare_with(fd, before); changed.status != Status::ok) {
          return changed;
        }
        return finish(scanner);
      }
      break;
    }
    total += static_cast<std::uint64_t>(got);
    const OperandScanner::Digits digits =
        scanner.feed(std::string_view(piece, static_cast<std::size_t>(got)));
    if (const std::size_t count = digits.end - digits.begin; count != 0) {
      if (size_ == 0) {
        offset_ = at + digits.begin; // the first digits stay where they were read
      } else if (at != offset_ + size_) {
        // A read that ended off a boundary left a gap (pipes deliver what
        // their writer wrote); later digits continue the run from the
        // piece's start.
        std::memmove(data_.get() + offset_ + size_, piece + digits.begin, count);
      }
      size_ += count;
    }
    if (scanner.failed()) {
      // A file that changed under the reading may show bytes it never held.
      if (sized) {
        if (Outcome changed = compare_with(fd, before); changed.status != Status::ok) {
          return changed;
        }
      }
      return malformed(scanner);
    }
    if (total > byte_limit) {
      return refusal(Status::too_large, total);
    }
    if (size_ > digit_limit) {
      return refusal(Status::too_many_digits, size_);
    }
  }

  if (sized) {
    // One byte more than the file held when reading began means it grew.
    char extra = 0;
    ssize_t got = 0;
    do {
      got = ::read(fd, &extra, 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      return failure(errno);
    }
    if (got > 0) {
      return refusal(Status::changed, 0);
    }
    if (Outcome changed = compare_with(fd, before); changed.status != Status::ok) {
      return changed;
    }
  }
  return finish(scanner);
}

OperandReader::Outcome OperandReader::finish(OperandScanner &scanner) {
  if (!scanner.finish()) {
    return malformed(scanner);
  }
  negative_ = scanner.negative();
  return {};
}

OperandReader::Outcome OperandReader::read_file(const char *path, std::size_t byte_limit,
                                                std::size_t digit_limit) {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return failure(errno);
  }
  Outcome outcome;
  try {
    outcome = read(fd, byte_limit, digit_limit);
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
