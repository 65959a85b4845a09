// Where decimal digits are kept when memory does not hold them: temporary
// files, mappings of files whose pages may be dropped and read again, and
// the store of a product's digits, in memory or in such a file.
#ifndef DRIVER_CORE_DIGIT_STORE_H
#define DRIVER_CORE_DIGIT_STORE_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fftmul {

// The directory that temporary files are made in: $TMPDIR when it is set
// and not empty, /tmp otherwise.
std::string temporary_directory();

// A temporary file or a mapping could not be made or grown: what() is one
// line, naming the directory and the system's reason.
class StorageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A file of the program's own in temporary_directory(), mode 0600, without
// a name (O_TMPFILE; where the file system lacks it, made by mkstemp under a
// name nobody else holds and unlinked at once), so that it is gone with its
// descriptor however the process ends, killed by a signal included.
class TemporaryFile {
public:
  TemporaryFile() = default;
  // Makes one; throws StorageError when the directory does not take it.
  // `purpose` ends the message: "for the product's digits".
  explicit TemporaryFile(std::string_view purpose);
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;
  TemporaryFile(TemporaryFile &&other) noexcept;
  TemporaryFile &operator=(TemporaryFile &&other) noexcept;
  ~TemporaryFile();

  int fd() const {
    return fd_;
  }
  bool open() const {
    return fd_ >= 0;
  }
  const std::string &directory() const {
    return directory_;
  }

private:
  int fd_ = -1;
  std::string directory_;
};

// A shared mapping of the first `size` bytes of a file, read-only or
// writable. Its pages can be dropped from the process's resident memory at
// any time (release_pages()): they are the file's, and come back from it
// (or from the page cache) when touched again. Every live mapping is known
// to release_pages(), which drops nothing else.
class FileMapping {
public:
  FileMapping() = default;
  // Maps `size` bytes of fd from `offset`, a multiple of the page size;
  // throws StorageError naming `what` when the system refuses.
  FileMapping(int fd, std::size_t size, bool writable, std::string_view what,
              std::uint64_t offset = 0);
  FileMapping(const FileMapping &) = delete;
  FileMapping &operator=(const FileMapping &) = delete;
  FileMapping(FileMapping &&other) noexcept;
  FileMapping &operator=(FileMapping &&other) noexcept;
  ~FileMapping();

  char *data() const {
    return data_;
  }
  std::size_t size() const {
    return size_;
  }
  bool empty() const {
    return data_ == nullptr;
  }
  void reset();

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
};

// Drops from the process's resident memory the pages wholly inside
// [data, data + size) when they lie in a FileMapping; does nothing to other
// memory (anonymous pages would lose what they hold). Safe while other
// threads read the same bytes: they fault the pages in again.
void release_pages(const char *data, std::size_t size);

// The digits of a product, most significant first: in memory as a string,
// or in a temporary file through a shared mapping, for products that do not
// fit the memory budget beside the working arrays. A store made by
// in_file() takes its file at once (so that a directory that cannot take
// one is found before any work) and keeps its digits there whenever it is
// sized; every other store keeps them in memory.
class DigitStore {
public:
  DigitStore() = default;
  DigitStore(const char *text) : text_(text) {}            // NOLINT: digits written out
  DigitStore(std::string text) : text_(std::move(text)) {} // NOLINT
  DigitStore(const DigitStore &) = delete;
  DigitStore &operator=(const DigitStore &) = delete;
  DigitStore(DigitStore &&) noexcept = default;
  DigitStore &operator=(DigitStore &&) noexcept = default;
  ~DigitStore() = default;

  // An empty store whose digits go to a temporary file; throws StorageError.
  static DigitStore in_file();

  bool file_backed() const {
    return file_.open();
  }

  // Room for `size` digits, their values unspecified, the earlier digits
  // given up: in memory as size_for_digits() (limbs.h) makes it; in the file
  // by reserving its blocks first (so that a full disk is an error here, not
  // a fault while writing) and mapping them. Throws std::bad_alloc when the
  // memory is not there, StorageError when the file cannot hold them.
  void allocate(std::size_t size, unsigned threads = 1);

  const char *data() const {
    return file_backed() ? map_.data() + begin_ : text_.data();
  }
  char *data() {
    return file_backed() ? map_.data() + begin_ : text_.data();
  }
  std::size_t size() const {
    return file_backed() ? size_ : text_.size();
  }
  bool empty() const {
    return size() == 0;
  }
  std::string_view view() const {
    return {data(), size()};
  }
  operator std::string_view() const { // NOLINT: read as the digits they are
    return view();
  }

  // Drops the leading zeros, keeping "0" for zero; in a file without
  // moving the digits.
  void strip_leading_zeros();

  // Gives the digits and the file back; the store is then in memory.
  void clear();

  // Drops the pages of digits [from, to) from the resident memory (a store
  // in memory keeps them).
  void release(std::size_t from, std::size_t to) const;

  // The string that strategies which write the whole product in memory
  // write to; only for a store in memory.
  std::string &text();

  // For a store in a file: its descriptor and where the digits begin in it,
  // for copying them out without mapping them.
  int fd() const {
    return file_.fd();
  }
  std::uint64_t file_offset() const {
    return begin_;
  }
  const std::string &directory() const {
    return file_.directory();
  }

private:
  std::string text_;
  TemporaryFile file_;
  FileMapping map_;
  std::size_t begin_ = 0; // of the first digit in the file
  std::size_t size_ = 0;
};

bool operator==(const DigitStore &digits, std::string_view text);
std::ostream &operator<<(std::ostream &out, const DigitStore &digits);

// The overloads of the limb layer's string functions (limbs.h) for a store,
// so that the strategies write either kind alike.
void size_for_digits(DigitStore &out, std::size_t size, unsigned threads);
void strip_leading_zeros(DigitStore &digits);

} // namespace fftmul

#endif
