#include "driver/core/digit_store.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <utility>

#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "driver/core/limbs.h"
#include "fft/pool.h"

namespace fftmul {

namespace {

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// The live file mappings, for release_pages(). Few are ever live at once:
// two operands and a product.
struct MappingTable {
  std::mutex lock;
  std::array<std::pair<const char *, std::size_t>, 16> spans{};
};

MappingTable &mappings() {
  static MappingTable table;
  return table;
}

void register_mapping(const char *data, std::size_t size) {
  MappingTable &table = mappings();
  const std::lock_guard<std::mutex> hold(table.lock);
  for (auto &span : table.spans) {
    if (span.first == nullptr) {
      span = {data, size};
      return;
    }
  }
  // More than the table holds: their pages are simply never dropped.
}

void unregister_mapping(const char *data) {
  MappingTable &table = mappings();
  const std::lock_guard<std::mutex> hold(table.lock);
  for (auto &span : table.spans) {
    if (span.first == data) {
      span = {nullptr, 0};
    }
  }
}

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

} // namespace

std::string temporary_directory() {
  const char *dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? std::string(dir) : std::string("/tmp");
}

TemporaryFile::TemporaryFile(std::string_view purpose) : directory_(temporary_directory()) {
  // A file that never has a name, where the file system makes one: nothing
  // can be left behind, whenever the process ends.
  fd_ = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  int error = errno;
  if (fd_ < 0 && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
    // Elsewhere mkstemp makes the file 0600 with O_EXCL, under a name of its
    // own, which goes at once; the signals that end a process wait until it
    // has, so that only SIGKILL in between can leave it.
    std::string name = directory_;
    if (!name.ends_with('/')) {
      name += '/';
    }
    name += "fftmul-XXXXXX";
    sigset_t all;
    sigset_t saved;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    error = errno;
    if (fd_ >= 0) {
      ::unlink(name.c_str());
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  }
  if (fd_ < 0) {
    throw StorageError("cannot create a temporary file in " + quoted(directory_) + " " +
                       std::string(purpose) + ": " + std::strerror(error) +
                       " (TMPDIR names the directory)");
  }
}

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), directory_(std::move(other.directory_)) {}

TemporaryFile &TemporaryFile::operator=(TemporaryFile &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    directory_ = std::move(other.directory_);
  }
  return *this;
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

FileMapping::FileMapping(int fd, std::size_t size, bool writable, std::string_view what,
                         std::uint64_t offset) {
  if (size == 0) {
    return;
  }
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void *p = ::mmap(nullptr, size, protection, MAP_SHARED, fd, static_cast<off_t>(offset));
  // Short of address space, the pool's threads give back their stacks, as
  // they do for the transform arrays.
  if (p == MAP_FAILED && errno == ENOMEM && fft_pool_release() != 0) {
    p = ::mmap(nullptr, size, protection, MAP_SHARED, fd, static_cast<off_t>(offset));
  }
  if (p == MAP_FAILED) {
    // Short of address space (ulimit -v) the mapping is memory like any other.
    throw StorageError(errno == ENOMEM
                           ? "out of memory mapping " + std::string(what)
                           : "cannot map " + std::string(what) + ": " + std::strerror(errno));
  }
  data_ = static_cast<char *>(p);
  size_ = size;
  register_mapping(data_, size_);
}

FileMapping::FileMapping(FileMapping &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileMapping &FileMapping::operator=(FileMapping &&other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FileMapping::~FileMapping() {
  reset();
}

void FileMapping::reset() {
  if (data_ != nullptr) {
    unregister_mapping(data_);
    ::munmap(data_, size_);
  }
  data_ = nullptr;
  size_ = 0;
}

void release_pages(const char *data, std::size_t size) {
  if (data == nullptr || size == 0) {
    return;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t page = page_size();
  const std::uintptr_t first = (at + page - 1) & ~(page - 1);
  const std::uintptr_t last = (at + size) & ~(page - 1);
  if (first >= last) {
    return;
  }
  MappingTable &table = mappings();
  const std::lock_guard<std::mutex> hold(table.lock);
  for (const auto &span : table.spans) {
    const auto begin = reinterpret_cast<std::uintptr_t>(span.first);
    if (span.first != nullptr && first >= begin && last <= begin + span.second) {
      // The mapping is the file's: dropped pages are read from it again,
      // and written pages of a shared mapping stay in the file.
      (void)::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
      return;
    }
  }
}

DigitStore DigitStore::in_file() {
  DigitStore store;
  store.file_ = TemporaryFile("for the product's digits");
  return store;
}

void DigitStore::allocate(std::size_t size, unsigned threads) {
  if (!file_backed()) {
    size_for_digits(text_, size, threads);
    return;
  }
  map_.reset();
  begin_ = 0;
  size_ = 0;
  const auto fail = [this](int error) {
    throw StorageError("cannot keep the product's digits in a temporary file in " +
                       quoted(file_.directory()) + ": " + std::strerror(error));
  };
  // Earlier digits are given up: the blocks of a shorter file go back first.
  if (::ftruncate(file_.fd(), 0) != 0) {
    fail(errno);
  }
  if (size == 0) {
    return;
  }
  // Blocks reserved now cannot run out while the mapping is written, where
  // a full disk would end the process with SIGBUS.
  if (const int error = ::posix_fallocate(file_.fd(), 0, static_cast<off_t>(size)); error != 0) {
    fail(error);
  }
  map_ = FileMapping(file_.fd(), size, true, "the temporary file of the product's digits");
  size_ = size;
}

void DigitStore::strip_leading_zeros() {
  if (!file_backed()) {
    fftmul::strip_leading_zeros(text_);
    return;
  }
  assert(size_ != 0);
  const std::size_t digits = fftmul::strip_leading_zeros(view()).size();
  const std::size_t zeros = size_ - (digits == 0 ? 1 : digits);
  begin_ += zeros;
  size_ -= zeros;
}

void DigitStore::clear() {
  map_.reset();
  file_ = TemporaryFile();
  std::string().swap(text_);
  begin_ = 0;
  size_ = 0;
}

void DigitStore::release(std::size_t from, std::size_t to) const {
  if (file_backed() && from < to && to <= size()) {
    release_pages(data() + from, to - from);
  }
}

std::string &DigitStore::text() {
  assert(!file_backed());
  return text_;
}

bool operator==(const DigitStore &digits, std::string_view text) {
  return digits.view() == text;
}

std::ostream &operator<<(std::ostream &out, const DigitStore &digits) {
  return out << digits.view();
}

void size_for_digits(DigitStore &out, std::size_t size, unsigned threads) {
  out.allocate(size, threads);
}

void strip_leading_zeros(DigitStore &digits) {
  digits.strip_leading_zeros();
}

} // namespace fftmul
