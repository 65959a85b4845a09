#include "driver/cli/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <sys/sendfile.h>
#include <sys/uio.h>
#include <unistd.h>

namespace fftmul {

namespace {

// Linux serves at most about 2 GiB per write; ask for no more than 1 GiB.
constexpr std::size_t kMaxWriteBytes = std::size_t{1} << 30;

} // namespace

Output::Output(int fd) : fd_(fd), buffer_(new (std::nothrow) char[kBufferBytes]) {}

bool Output::write_fully(const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd_, data, std::min(size, kMaxWriteBytes));
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      error_ = errno;
      return false;
    }
    if (done == 0) {
      // No progress and no error: report it rather than loop for ever.
      error_ = EIO;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
    written_ += static_cast<std::size_t>(done);
  }
  return true;
}

bool Output::write(std::string_view text) {
  if (error_ != 0) {
    return false;
  }
  if (!buffer_) {
    return write_fully(text.data(), text.size());
  }
  if (text.size() <= kBufferBytes - used_) {
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
    return true;
  }
  if (!flush()) {
    return false;
  }
  if (text.size() < kBufferBytes) {
    std::memcpy(buffer_.get(), text.data(), text.size());
    used_ = text.size();
    return true;
  }
  return write_fully(text.data(), text.size());
}

bool Output::copy_from(int fd, std::uint64_t offset, std::uint64_t size) {
  if (!flush()) {
    return false;
  }
  auto at = static_cast<off_t>(offset);
  // copy_file_range between files, then sendfile (to a pipe or a socket),
  // then reads and writes: each is given up at its first refusal of the
  // descriptors, before it has copied anything.
  bool whole_files = true;
  bool send = true;
  while (size > 0) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxWriteBytes));
    ssize_t done = -1;
    if (whole_files) {
      done = ::copy_file_range(fd, &at, fd_, nullptr, chunk, 0);
      if (done < 0 && errno != EINTR && errno != ENOSPC && errno != EFBIG && errno != EIO &&
          errno != EDQUOT) {
        whole_files = false;
        continue;
      }
    } else if (send) {
      done = ::sendfile(fd_, fd, &at, chunk);
      if (done < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        send = false;
        continue;
      }
    } else {
      if (!buffer_) {
        error_ = ENOMEM;
        return false;
      }
      done = ::pread(fd, buffer_.get(), std::min(chunk, kBufferBytes), at);
      if (done > 0) {
        if (!write_fully(buffer_.get(), static_cast<std::size_t>(done))) {
          return false;
        }
        at += done;
        size -= static_cast<std::uint64_t>(done);
        continue;
      }
    }
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      error_ = errno;
      return false;
    }
    if (done == 0) {
      error_ = EIO; // the file ended before its size
      return false;
    }
    size -= static_cast<std::uint64_t>(done);
    written_ += static_cast<std::size_t>(done);
  }
  return true;
}

bool Output::flush() {
  if (error_ != 0) {
    return false;
  }
  const std::size_t pending = used_;
  used_ = 0;
  return write_fully(buffer_.get(), pending);
}

bool Output::close() {
  const bool flushed = flush();
  if (fd_ < 0) {
    return flushed;
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  // On Linux the descriptor is released even when close is interrupted, and
  // EINTR says nothing about the data.
  if (closed != 0 && errno != EINTR && error_ == 0) {
    error_ = errno;
  }
  return error_ == 0;
}

void write_error_line(std::initializer_list<std::string_view> pieces) {
  constexpr std::size_t kMaxPieces = 15;
  iovec parts[kMaxPieces + 1];
  int count = 0;
  for (const std::string_view piece : pieces) {
    if (count == static_cast<int>(kMaxPieces)) {
      break;
    }
    if (!piece.empty()) {
      parts[count++] = {const_cast<char *>(piece.data()), piece.size()};
    }
  }
  static const char kNewline[] = "\n";
  parts[count++] = {const_cast<char *>(kNewline), 1};

  iovec *next = parts;
  while (count > 0) {
    const ssize_t done = ::writev(STDERR_FILENO, next, count);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return;
    }
    // Skip what was written, which may end inside a piece.
    auto left = static_cast<std::size_t>(done);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char *>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
}

} // namespace fftmul
