#include "driver/cli/operand_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "driver/core/parallel.h"
#include "driver/core/product.h"
#include "driver/core/work_array.h"
#include "fft/pool.h"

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

OperandLimits program_operand_limits(std::size_t memory_budget) {
  return {max_operand_bytes(), max_operand_digits(), memory_budget / 16};
}

// Buffers from this size up are mapped and hinted for huge pages.
constexpr std::size_t kMappedBytes = std::size_t{2} << 20;

OperandReader::Buffer::Buffer(Buffer &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), mapped_(std::exchange(other.mapped_, 0)) {}

OperandReader::Buffer &OperandReader::Buffer::operator=(Buffer &&other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

OperandReader::Buffer::~Buffer() {
  release();
}

void OperandReader::Buffer::release() {
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  mapped_ = 0;
}

namespace {

// A mapping of at least `bytes` in whole huge pages, hinted for them as a
// whole (a hint on part of it would split it, and mremap moves only whole
// mappings); MAP_FAILED when the memory cannot be had.
void *map_buffer(std::size_t bytes, std::size_t &mapped) {
  mapped = saturating_add(bytes, kMappedBytes - 1) & ~(kMappedBytes - 1);
  void *p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Short of address space, the pool's threads (which fault the buffer in)
  // give back their stacks, as they do for the transform arrays.
  if (p == MAP_FAILED && fft_pool_release() != 0) {
    p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (p != MAP_FAILED) {
    (void)::madvise(p, mapped, MADV_HUGEPAGE);
  }
  return p;
}

} // namespace

void OperandReader::Buffer::reserve(std::size_t bytes) noexcept {
  if (data_ != nullptr || bytes < kMappedBytes) {
    return;
  }
  std::size_t mapped = 0;
  void *p = map_buffer(bytes, mapped);
  if (p != MAP_FAILED) {
    data_ = static_cast<char *>(p);
    mapped_ = mapped;
  }
}

void OperandReader::Buffer::grow(std::size_t held, std::size_t capacity) {
  if (capacity <= mapped_) {
    return;
  }
  if (mapped_ != 0) {
    const std::size_t mapped = saturating_add(capacity, kMappedBytes - 1) & ~(kMappedBytes - 1);
    void *grown = ::mremap(data_, mapped_, mapped, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED && fft_pool_release() != 0) {
      grown = ::mremap(data_, mapped_, mapped, MREMAP_MAYMOVE);
    }
    if (grown == MAP_FAILED) {
      throw std::bad_alloc();
    }
    (void)::madvise(grown, mapped, MADV_HUGEPAGE);
    data_ = static_cast<char *>(grown);
    mapped_ = mapped;
    return;
  }
  if (capacity < kMappedBytes) {
    void *grown = std::realloc(data_, capacity);
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<char *>(grown);
    return;
  }
  std::size_t mapped = 0;
  void *grown = map_buffer(capacity, mapped);
  if (grown == MAP_FAILED) {
    throw std::bad_alloc();
  }
  if (data_ != nullptr) {
    std::memcpy(grown, data_, held);
    std::free(data_);
  }
  data_ = static_cast<char *>(grown);
  mapped_ = mapped;
}

std::size_t OperandReader::read_offset() const {
  const auto end = reinterpret_cast<std::uintptr_t>(data_.get()) + offset_ + size_;
  return offset_ + size_ + ((kReadAlignment - end % kReadAlignment) % kReadAlignment);
}

void OperandReader::grow(std::size_t capacity) {
  const auto old_class = reinterpret_cast<std::uintptr_t>(data_.get()) % kReadAlignment;
  data_.grow(capacity_, capacity);
  capacity_ = capacity;
  // Keep the end of the digits where it was within a cache line, so that
  // reads continue without a gap to close.
  const auto new_class = reinterpret_cast<std::uintptr_t>(data_.get()) % kReadAlignment;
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
    const std::size_t held = capacity_;
    grow(room);
    // A file's room is bounded by what is left of it, so that what it grows
    // by is nearly all written: its pages are faulted in on every thread
    // before the reads fill them on one. (From a stream the room may be
    // twice what comes, and its pages are left to the reads.)
    if (in.sized) {
      touch_pages(data_.get() + held, room - held, available_threads());
    }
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
    // Address room for the whole file, so that the buffer grows in place
    // (only what it grows to is touched); without it, it grows by copies.
    data_.reserve(saturating_add(static_cast<std::size_t>(in.expected), kReadBytes + 2 * kSlack));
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
  if (spilled_ + size_ > in.limits.digits) {
    return refusal(Status::too_many_digits, spilled_ + size_);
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

OperandReader::Outcome OperandReader::read(int fd, std::size_t byte_limit, std::size_t digit_limit,
                                           std::size_t memory_limit) {
  offset_ = 0;
  size_ = 0;
  negative_ = false;
  reads_ = 0;
  spill_ = TemporaryFile();
  spilled_ = 0;
  mapping_.reset();
  if (watched_fd_ >= 0) {
    ::close(watched_fd_);
    watched_fd_ = -1;
  }
  Progress in;
  in.fd = fd;
  in.limits = {byte_limit, digit_limit, memory_limit};
  if (std::optional<ReadOutcome> refused = start(in)) {
    return *refused;
  }
  if (in.sized && in.expected > memory_limit) {
    return read_in_place(in);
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
    if (!in.sized && (spill_.open() || size_ > memory_limit)) {
      spill();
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
  if (spill_.open()) {
    spill();
    mapping_ = FileMapping(spill_.fd(), static_cast<std::size_t>(spilled_), false,
                           "the temporary file of an operand's digits");
    mapped_at_ = 0;
    size_ = static_cast<std::size_t>(spilled_);
    // The buffer's memory goes back: the digits are the file's now.
    data_ = Buffer();
    offset_ = 0;
    capacity_ = 0;
  }
  return {};
}

void OperandReader::spill() {
  if (!spill_.open()) {
    spill_ = TemporaryFile("for an operand's digits");
  }
  const char *p = data_.get() + offset_;
  std::size_t left = size_;
  while (left > 0) {
    const ssize_t done = ::write(spill_.fd(), p, std::min(left, kReadBytes));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      throw StorageError("cannot write an operand's digits to a temporary file in '" +
                         spill_.directory() + "': " + std::strerror(done < 0 ? errno : EIO));
    }
    p += done;
    left -= static_cast<std::size_t>(done);
  }
  spilled_ += size_;
  size_ = 0;
}

OperandReader::Outcome OperandReader::read_in_place(Progress &in) {
  const off_t at = ::lseek(in.fd, 0, SEEK_CUR);
  const std::uint64_t start = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  grow(std::max(capacity_, kReadBytes));
  OperandScanner scanner;
  std::uint64_t first = 0; // of the first significant digit in the file
  while (in.total < in.expected) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, in.expected - in.total));
    const long got = read_once(in.fd, 0, want);
    if (got < 0) {
      return failure(errno);
    }
    if (got == 0) {
      break;
    }
    const OperandScanner::Digits digits =
        scanner.feed(std::string_view(data_.get(), static_cast<std::size_t>(got)));
    if (digits.end > digits.begin && scanner.significant_digits() == digits.end - digits.begin) {
      first = start + in.total + digits.begin;
    }
    in.total += static_cast<std::uint64_t>(got);
    size_ = static_cast<std::size_t>(scanner.significant_digits());
    if (std::optional<ReadOutcome> stop = after_piece(in, scanner)) {
      size_ = 0;
      return *stop;
    }
    if (after_read_) {
      after_read_(in.total);
    }
  }
  size_ = 0;
  // The buffer's memory goes back: the digits stay in the file.
  data_ = Buffer();
  capacity_ = 0;
  ReadOutcome outcome = at_end(in, scanner);
  if (outcome.status != Status::ok) {
    return outcome;
  }
  const auto count = static_cast<std::size_t>(scanner.significant_digits());
  if (count == 0) {
    return outcome; // a zero
  }
  // The digits where they lie, from the page they start in; then the file
  // must still be what was read.
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t from = first / page * page;
  mapping_ = FileMapping(in.fd, static_cast<std::size_t>(first - from) + count, false,
                         "an operand file", from);
  mapped_at_ = static_cast<std::size_t>(first - from);
  size_ = count;
  if (std::optional<ReadOutcome> changed = changed_since(in.fd, in.before)) {
    mapping_.reset();
    size_ = 0;
    return *changed;
  }
  watched_fd_ = ::fcntl(in.fd, F_DUPFD_CLOEXEC, 0);
  watched_ = in.before;
  return outcome;
}

bool OperandReader::unchanged() const {
  return watched_fd_ < 0 || !changed_since(watched_fd_, watched_).has_value();
}

OperandReader::OperandReader(OperandReader &&other) noexcept
    : data_(std::move(other.data_)), offset_(other.offset_), size_(other.size_),
      capacity_(other.capacity_), negative_(other.negative_), reads_(other.reads_),
      after_read_(std::move(other.after_read_)), spill_(std::move(other.spill_)),
      spilled_(other.spilled_), mapping_(std::move(other.mapping_)), mapped_at_(other.mapped_at_),
      watched_fd_(std::exchange(other.watched_fd_, -1)), watched_(other.watched_) {
  other.offset_ = 0;
  other.size_ = 0;
  other.capacity_ = 0;
}

OperandReader &OperandReader::operator=(OperandReader &&other) noexcept {
  if (this != &other) {
    if (watched_fd_ >= 0) {
      ::close(watched_fd_);
    }
    data_ = std::move(other.data_);
    offset_ = std::exchange(other.offset_, 0);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    negative_ = other.negative_;
    reads_ = other.reads_;
    after_read_ = std::move(other.after_read_);
    spill_ = std::move(other.spill_);
    spilled_ = other.spilled_;
    mapping_ = std::move(other.mapping_);
    mapped_at_ = other.mapped_at_;
    watched_fd_ = std::exchange(other.watched_fd_, -1);
    watched_ = other.watched_;
  }
  return *this;
}

OperandReader::~OperandReader() {
  if (watched_fd_ >= 0) {
    ::close(watched_fd_);
  }
}

OperandReader::Outcome OperandReader::read_file(const char *path, std::size_t byte_limit,
                                                std::size_t digit_limit, std::size_t memory_limit) {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return failure(errno);
  }
  ReadOutcome outcome;
  try {
    outcome = read(fd, byte_limit, digit_limit, memory_limit);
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
  if (in_file()) {
    return {negative_, {mapping_.data() + mapped_at_, size_}, true};
  }
  return {negative_, {data_.get() + offset_, size_}};
}

} // namespace fftmul
