// Reading an operand from a file or a descriptor, validated while it is read.
#ifndef DRIVER_CLI_OPERAND_READER_H
#define DRIVER_CLI_OPERAND_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "driver/cli/operand_scanner.h"
#include "driver/core/digit_store.h"
#include "driver/core/operand.h"

namespace fftmul {

// Bytes that a file (or standard input) may hold beyond the largest operand's
// digits, for a sign, leading zeros and white space such as a final newline.
inline constexpr std::size_t kOperandByteAllowance = 64 * 1024;

// The most bytes an operand file may hold: max_operand_digits() plus the
// allowance. A regular file whose size (from fstat) is larger is refused
// before anything is read; other inputs are refused as soon as they exceed it.
std::size_t max_operand_bytes();

// The limits a read is held to.
struct OperandLimits {
  std::size_t bytes = SIZE_MAX;  // bytes of input
  std::size_t digits = SIZE_MAX; // significant digits
  // Digits held in memory: a regular file of more bytes is used in place,
  // through a mapping of its digits, and a stream whose digits pass it is
  // copied to a temporary file, which is mapped (digit_store.h).
  std::size_t memory = SIZE_MAX;
};

// The program's limits: max_operand_bytes() and max_operand_digits(), and
// for a product within `memory_budget` bytes, a sixteenth of it in memory
// for each operand. Larger ones are used from files, which costs a product
// that reads them whole nothing (their pages are resident as those of a
// copy would be) and leaves the blocks, which give the pages back as they
// go, the memory for their spectra.
OperandLimits program_operand_limits(std::size_t memory_budget = SIZE_MAX);

// An operand read from a file or standard input: validated while it is read,
// holding only its significant digits.
class OperandReader {
public:
  // No single read asks for more than this, so that a malformed byte is found
  // after at most this much more reading, in blocks that stay in the cache
  // between the read and the check.
  static constexpr std::size_t kReadBytes = std::size_t{1} << 20;
  // The first read of an input whose size is not known asks for this much,
  // so that a short operand on a pipe takes no more room; every later read
  // asks for kReadBytes in full, whatever the bytes before it were.
  static constexpr std::size_t kFirstReadBytes = std::size_t{1} << 16;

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
    // passed (the input held at least that many); for too_many_digits, the
    // digits seen.
    std::uint64_t size = 0;
    // Whether size is a regular file's whole size (from fstat).
    bool size_known = false;
    std::string reason;
  };

  // Reads and validates everything from fd, in reads of at most kReadBytes,
  // stopping at the first byte that makes the operand invalid and as soon as
  // the input holds more bytes or more significant digits than the limits
  // allow. Leading zeros and white space are not kept, so memory follows the
  // significant digits.
  //
  // A regular file (with a size; files in /proc say 0 and are read as
  // streams) larger than the limit is refused from its size without reading
  // it. Its metadata is taken before the first read and after the last, and
  // a read that ends short of the size, bytes beyond it or a change of its
  // size, its modification time, its status-change time (which every write
  // and every setting of the times moves, and which nobody can set back) or
  // its device and inode mean that it changed while it was read: whatever was
  // read is then no operand at all. (An end before the size with the metadata
  // unchanged is the end of a file whose size is only an upper bound, as in
  // /sys.) A write through a shared mapping of the file changes none of them
  // and is not seen. A directory fails with EISDIR. Throws std::bad_alloc
  // when the digits do not fit in memory.
  //
  // An input beyond `memory_limit` is not held in memory. A regular file of
  // more bytes is validated as above, reading it through a buffer of
  // kReadBytes, and its digits are then mapped where they lie in the file,
  // the metadata taken again once the mapping is made; unchanged() tells
  // later whether the file is still what was read. A stream whose digits
  // pass the limit goes on into a temporary file, which is mapped at the
  // end. Throws StorageError when a file cannot be made, written or mapped.
  Outcome read(int fd, std::size_t byte_limit, std::size_t digit_limit,
               std::size_t memory_limit = SIZE_MAX);

  // Opens path for reading and reads it as read() does.
  Outcome read_file(const char *path, std::size_t byte_limit, std::size_t digit_limit,
                    std::size_t memory_limit = SIZE_MAX);

  OperandReader() = default;
  OperandReader(OperandReader &&other) noexcept;
  OperandReader &operator=(OperandReader &&other) noexcept;
  ~OperandReader();

  // Whether the digits lie in a file mapping, the file's own or a
  // temporary copy of a stream.
  bool in_file() const {
    return !mapping_.empty();
  }
  // For digits used in place in their file: whether the file still has the
  // size, times and identity it had when its digits were mapped (a write
  // through a mapping of its own is not seen, as in read()). True for every
  // other input.
  bool unchanged() const;

  // The operand after a read that was ok; its digits point into this reader.
  Operand value() const;
  std::size_t significant_digits() const {
    return size_;
  }
  // The bytes held for the digits, for measurements and tests.
  std::size_t capacity() const {
    return capacity_;
  }
  // The read(2) calls of the last read(), for measurements and tests.
  std::uint64_t reads() const {
    return reads_;
  }
  // For tests: a function called after each read(2) of the input that
  // returned bytes, with the bytes read so far, as a point at which the
  // input can be changed under the reader.
  void after_each_read(std::function<void(std::uint64_t bytes_read)> hook) {
    after_read_ = std::move(hook);
  }

private:
  // The bytes read: from the heap while small, from 2 MiB up a mapping
  // hinted for huge pages, which a large operand's text is first written
  // into several times faster than into small pages.
  class Buffer {
  public:
    Buffer() = default;
    Buffer(Buffer &&other) noexcept;
    Buffer &operator=(Buffer &&other) noexcept;
    ~Buffer();
    char *get() const {
      return data_;
    }
    // Maps room for `bytes` ahead, when none is held yet and it is large;
    // nothing when the memory cannot be had.
    void reserve(std::size_t bytes) noexcept;
    // Grows from `held` bytes to `capacity`, keeping those held; throws
    // std::bad_alloc when the memory cannot be had.
    void grow(std::size_t held, std::size_t capacity);

  private:
    void release();
    char *data_ = nullptr;
    std::size_t mapped_ = 0; // the bytes mapped, or 0 for a heap block
  };
  // One read() in progress.
  struct Progress {
    int fd = -1;
    OperandLimits limits;
    struct stat before {};
    bool sized = false;         // a regular file with a size
    std::uint64_t expected = 0; // its bytes from where the descriptor stood
    std::uint64_t total = 0;    // bytes read so far
  };
  // Reads go to addresses aligned to this.
  static constexpr std::size_t kReadAlignment = 64;
  // Room kept beyond a read's bytes, for aligning the reads.
  static constexpr std::size_t kSlack = 2 * kReadAlignment;

  // Takes the descriptor's metadata and, for a regular file, what is left of
  // it to read; an outcome when the input is refused before any read.
  std::optional<Outcome> start(Progress &in);
  // Where the next read goes: the first aligned offset after the digits.
  std::size_t read_offset() const;
  // Grows the buffer so that `want` bytes fit at the read offset, within what
  // the input can need; false when no byte fits.
  bool make_room(const Progress &in, std::size_t want);
  void grow(std::size_t capacity);
  // One read(2) into the buffer at `at`, retried on EINTR: the bytes read or
  // -1 with errno set.
  long read_once(int fd, std::size_t at, std::size_t want);
  // Keeps the significant digits of the piece just read at `at`.
  void keep_digits(std::size_t at, const OperandScanner::Digits &digits);
  // The outcome once a piece has been scanned and kept, when reading stops.
  std::optional<Outcome> after_piece(const Progress &in, const OperandScanner &scanner);
  // The outcome at the end of the input.
  Outcome at_end(const Progress &in, OperandScanner &scanner);
  // The outcome once everything has been read.
  Outcome finish(OperandScanner &scanner);
  // read() for a regular file beyond the memory limit.
  Outcome read_in_place(Progress &in);
  // Moves the digits kept in the buffer to the temporary file.
  void spill();

  Buffer data_;
  std::size_t offset_ = 0; // of the first digit in data_
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool negative_ = false;
  std::uint64_t reads_ = 0;
  std::function<void(std::uint64_t)> after_read_;
  // A stream's digits beyond the memory limit: the temporary file and the
  // digits written to it.
  TemporaryFile spill_;
  std::uint64_t spilled_ = 0;
  // Digits in a file: the mapping and where in it the digits begin.
  FileMapping mapping_;
  std::size_t mapped_at_ = 0;
  // A file used in place: its descriptor, kept open, and its metadata.
  int watched_fd_ = -1;
  struct stat watched_ {};
};

} // namespace fftmul

#endif
