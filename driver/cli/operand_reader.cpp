#include "driver/cli/operand_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "driver/core/product.h"

namespace fftmul {

namespace {

using ReadOutcome = OperandReader::Outcome;
using Status = OperandReader::Status;

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

ReadOutcome failure(int error) {
  ReadOutcome outcome;
  outcome.status = Status::failed;
  outcome.error = error;
  return outcome;
}

ReadOutcome refusal(Status status, std::uint64_t size, bool size_known = false) {
  ReadOutcome outcome;
  outcome.status = status;
  outcome.size = size;
  outcome.size_known = size_known;
  return outcome;
}

ReadOutcome malformed(const OperandScanner &scanner) {
  ReadOutcome outcome;
  outcome.status = Status::malformed;
  outcome.reason = scanner.reason();
  return outcome;
}

bool same_time(const timespec &a, const timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the regular file open on fd is still the file it was, with the
// size and times it had; a failing fstat is reported as the failure it is.
// The modification time can be set back (touch -m -d) after a write of the
// same size, but not the status-change time, which that setting moves too.
// The device and inode of a descriptor stay, except on a union file system
// that copies a file written elsewhere up to another layer.
std::optional<ReadOutcome> changed_since(int fd, const struct stat &before) {
  struct stat after {};
  if (::fstat(fd, &after) != 0) {
    return failure(errno);
  }
  if (after.st_size != before.st_size || !same_time(after.st_mtim, before.st_mtim) ||
      !same_time(after.st_ctim, before.st_ctim) || after.st_dev != before.st_dev ||
      after.st_ino != before.st_ino) {
    return refusal(Status::changed, 0);
  }
  return std::nullopt;
}

} // namespace

std::size_t max_operand_bytes() {
  return saturating_add(max_operand_digits(), kOperandByteAllowance);
}

OperandLimits program_operand_limits() {
  return {max_operand_bytes(), max_operand_digits()};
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

bool OperandReader::make_room(const Progress &in, std::size_t want) {
  const std::size_t at = read_offset();
  if (capacity_ > at && capacity_ - at >= want) {
    return true;
  }
  // The digits never need more room than those kept and the file's bytes
  // still to read, or, from a stream, than the digit limit from where the
  // digits begin and one read beyond it, where reading stops; and the slack
  // of aligning the reads. Below that the buffer at least doubles.
  const std::size_t most_room =
      in.sized ? saturating_add(at, static_cast<std::size_t>(in.expected - in.total) + kSlack)
               : saturating_add(saturating_add(offset_, in.limits.digits), kReadBytes + 2 * kSlack);
  const std::size_t needed = saturating_add(at, want + kSlack);
  const std::size_t room =
      std::min(std::max(saturating_add(capacity_, capacity_), needed), most_room);
  if (room > capacity_) {
    grow(room);
  }
  return capacity_ > read_offset();
}

long OperandReader::read_once(int fd, std::size_t at, std::size_t want) {
  const std::size_t n = std::min(want, capacity_ - at);
  for (;;) {
    ++reads_;
    const ssize_t got = ::read(fd, data_.get() + at, n);
    if (got >= 0 || errno != EINTR) {
      return static_cast<long>(got);
    }
  }
}

void OperandReader::keep_digits(std::size_t at, const OperandScanner::Digits &digits) {
  const std::size_t count = digits.end - digits.begin;
  if (count == 0) {
    return;
  }
  if (size_ == 0) {
    offset_ = at + digits.begin; // the first digits stay where they were read
  } else if (at != offset_ + size_) {
    // A read that ended off a boundary left a gap (pipes deliver what their
    // writer wrote); later digits continue the run from the piece's start.
    std::memmove(data_.get() + offset_ + size_, data_.get() + at + digits.begin, count);
  }
  size_ += count;
}

std::optional<ReadOutcome> OperandReader::start(Progress &in) {
  if (::fstat(in.fd, &in.before) != 0) {
    return failure(errno);
  }
  if (S_ISDIR(in.before.st_mode)) {
    return failure(EISDIR);
  }
  // A regular file with a size is read up to that size, from where the
  // descriptor stands (standard input may have been read from before).
  in.sized = S_ISREG(in.before.st_mode) && in.before.st_size > 0;
  if (in.sized) {
    const off_t at = ::lseek(in.fd, 0, SEEK_CUR);
    const auto file_size = static_cast<std::uint64_t>(in.before.st_size);
    const auto start = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    in.expected = start < file_size ? file_size - start : 0;
    if (in.expected > in.limits.bytes) {
      return refusal(Status::too_large, in.expected, true);
    }
  }
  return std::nullopt;
}

std::optional<ReadOutcome> OperandReader::after_piece(const Progress &in,
                                                      const OperandScanner &scanner) {
  if (scanner.failed()) {
    // A file that changed under the reading may show bytes it never held.
    if (in.sized) {
      if (std::optional<ReadOutcome> changed = changed_since(in.fd, in.before)) {
        return changed;
      }
    }
    return malformed(scanner);
  }
  if (in.total > in.limits.bytes) {
    return refusal(Status::too_large, in.total);
  }
  if (size_ > in.limits.digits) {
    return refusal(Status::too_many_digits, size_);
  }
  return std::nullopt;
}

ReadOutcome OperandReader::at_end(const Progress &in, OperandScanner &scanner) {
  if (!in.sized) {
    return finish(scanner);
  }
  if (in.total == in.expected) {
    // One byte more than the file held when reading began means it grew.
    char extra = 0;
    ssize_t got = 0;
    do {
      ++reads_;
      got = ::read(in.fd, &extra, 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      return failure(errno);
    }
    if (got > 0) {
      return refusal(Status::changed, 0);
    }
  }
  // Cut short, or whole: either way the file must be what it was. An end
  // short of the size with the metadata unchanged is the end of a file whose
  // size was only an upper bound, as the files of /sys give it (4096 bytes
  // for a line of text).
  if (std::optional<ReadOutcome> changed = changed_since(in.fd, in.before)) {
    return *changed;
  }
  return finish(scanner);
}

OperandReader::Outcome OperandReader::read(int fd, std::size_t byte_limit,
                                           std::size_t digit_limit) {
  offset_ = 0;
  size_ = 0;
  negative_ = false;
  reads_ = 0;
  Progress in;
  in.fd = fd;
  in.limits = {byte_limit, digit_limit};
  if (std::optional<ReadOutcome> refused = start(in)) {
    return *refused;
  }
  OperandScanner scanner;
  while (!in.sized || in.total < in.expected) {
    std::size_t want = in.sized || in.total != 0 ? kReadBytes : kFirstReadBytes;
    if (in.sized) {
      want = static_cast<std::size_t>(std::min<std::uint64_t>(want, in.expected - in.total));
    }
    // Each read goes to the first cache-line boundary after the digits kept
    // so far (the kernel copies to an unaligned address several times more
    // slowly), so leading zeros and white space are overwritten by the next
    // read and are never kept.
    if (!make_room(in, want)) {
      return refusal(Status::too_many_digits, size_); // only with a limit near SIZE_MAX
    }
    const std::size_t at = read_offset();
    const long got = read_once(fd, at, want);
    if (got < 0) {
      return failure(errno);
    }
    if (got == 0) {
      break;
    }
    in.total += static_cast<std::uint64_t>(got);
    const std::string_view piece(data_.get() + at, static_cast<std::size_t>(got));
    keep_digits(at, scanner.feed(piece));
    if (std::optional<ReadOutcome> stop = after_piece(in, scanner)) {
      return *stop;
    }
    if (after_read_) {
      after_read_(in.total);
    }
  }
  return at_end(in, scanner);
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
  ReadOutcome outcome;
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

Operand OperandReader::value() const {
  if (size_ == 0) {
    return {false, "0"};
  }
  return {negative_, {data_.get() + offset_, size_}};
}

} // namespace fftmul
