// Buffered output to a file descriptor in large blocks, with every error kept.
#ifndef DRIVER_CLI_OUTPUT_H
#define DRIVER_CLI_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace fftmul {

class Output {
public:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 16;

  // The buffer is allocated without throwing: when memory is short, text goes
  // to the descriptor unbuffered instead, so a product that has been computed
  // is not lost for want of 64 KiB.
  explicit Output(int fd);
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  // Appends text. Short pieces collect in the buffer; a piece that does not
  // fit goes to the descriptor directly, after what is buffered. Returns false
  // once a write has failed; later calls then do nothing.
  bool write(std::string_view text);

  // Appends `size` bytes of the file open on fd from `offset`, copied by
  // the system from file to file (or to a pipe) where it can, without
  // passing through this process's memory; by reads and writes otherwise.
  // A failure to read the file is kept as its errno, as a write's is.
  bool copy_from(int fd, std::uint64_t offset, std::uint64_t size);

  // Writes what is buffered.
  bool flush();

  // Flushes and closes the descriptor, so that an error that the system only
  // reports on close (a full disk on a network file system) is seen too.
  bool close();

  // The errno of the first failure, or 0.
  int error() const {
    return error_;
  }

  // The bytes the descriptor has accepted so far. After a failure, a non-zero
  // count means that the output was cut short rather than never begun.
  std::size_t written() const {
    return written_;
  }

private:
  bool write_fully(const char *data, std::size_t size);

  int fd_;
  int error_ = 0;
  std::size_t used_ = 0;
  std::size_t written_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// Writes the pieces and a newline to standard error as one line, in one write
// where the system allows it. Allocates nothing, so it also serves to report
// that memory ran out. Errors are ignored: there is nowhere left to report
// them.
void write_error_line(std::initializer_list<std::string_view> pieces);

} // namespace fftmul

#endif
