// Operand validation in pieces and operand reading, in the process: the
// scanner gives the same verdict however the text is cut, and the reader
// stops as soon as a limit is passed and keeps only the significant digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/cli/operand_messages.h"
#include "driver/cli/operand_reader.h"
#include "driver/cli/operand_scanner.h"
#include "scratch_dir.h"

namespace {

using fftmul::OperandReader;
using fftmul::OperandScanner;

// What the scanner makes of a text cut at the given offsets: the parse's
// verdict, with the digits of every piece joined.
struct Verdict {
  bool ok = false;
  bool negative = false;
  std::string digits;
  std::string reason;
};

Verdict scan_in_pieces(const std::string &text, const std::vector<std::size_t> &cuts) {
  OperandScanner scanner;
  Verdict verdict;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
    const std::string_view piece = std::string_view(text).substr(from, to - from);
    const OperandScanner::Digits digits = scanner.feed(piece);
    EXPECT_LE(digits.begin, digits.end);
    EXPECT_LE(digits.end, piece.size());
    verdict.digits += piece.substr(digits.begin, digits.end - digits.begin);
    from = to;
  }
  verdict.ok = scanner.finish();
  verdict.negative = scanner.negative();
  verdict.reason = scanner.reason();
  if (verdict.ok) {
    EXPECT_EQ(scanner.significant_digits(), verdict.digits.size());
  }
  return verdict;
}

TEST(OperandScanner, EveryCutGivesTheVerdictOfTheWholeText) {
  const std::vector<std::string> texts = {
      "",
      "0",
      "-0",
      "+000",
      "7",
      "  -000123456789012345678901234567890\r\n",
      "\t+98765432109876543210 \n",
      "1234567890123456789012345678901234567890x",
      "12\r34",
      "12\n13\n",
      "   ",
      "+",
      " - ",
      "+-3",
      "00x",
      std::string("1234\0", 5),
      std::string("\0001", 2),
      "\xef\xbb\xbf"
      "12",
      "\xef\xbb",
      "\xef\xbbx",
      "\xff\xfe",
      "\xfe\xff"
      "1",
      "\xfe",
      " \xef\xbb\xbf",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const fftmul::ParsedOperand whole = fftmul::parse_operand(text);
    const auto expect_whole = [&](const Verdict &v) {
      EXPECT_EQ(v.ok, whole.ok);
      EXPECT_EQ(v.reason, whole.reason);
      if (whole.ok) {
        EXPECT_EQ(v.negative, whole.value.negative);
        EXPECT_EQ(v.digits.empty() ? std::string("0") : v.digits, whole.value.digits);
      }
    };
    expect_whole(scan_in_pieces(text, {}));
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      expect_whole(scan_in_pieces(text, {cut}));
    }
    std::vector<std::size_t> bytes;
    for (std::size_t i = 1; i < text.size(); ++i) {
      bytes.push_back(i);
    }
    expect_whole(scan_in_pieces(text, bytes));
  }
}

// A pipe whose writer thread repeats a block until the reader closes its end.
class EndlessPipe {
public:
  explicit EndlessPipe(std::string block) {
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end_ = fds[0];
    writer_ = std::thread([fd = fds[1], block = std::move(block)] {
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      ::close(fd);
    });
  }
  ~EndlessPipe() {
    ::close(read_end_);
    writer_.join();
  }
  int fd() const {
    return read_end_;
  }

private:
  int read_end_ = -1;
  std::thread writer_;
};

// Endless input is refused within one read of passing a limit: the digit
// limit counts significant digits only, the byte limit every byte. Zeros
// are never kept, so reading them takes no more room than one read.
TEST(OperandReader, EndlessInputStopsJustPastALimit) {
  constexpr std::size_t kLimit = 3 << 20;
  {
    EndlessPipe sevens(std::string(4096, '7'));
    OperandReader reader;
    const OperandReader::Outcome outcome = reader.read(sevens.fd(), SIZE_MAX, kLimit);
    EXPECT_EQ(outcome.status, OperandReader::Status::too_many_digits);
    EXPECT_GT(outcome.size, kLimit);
    EXPECT_LE(outcome.size, kLimit + OperandReader::kReadBytes);
  }
  {
    EndlessPipe zeros(std::string(4096, '0'));
    OperandReader reader;
    const OperandReader::Outcome outcome = reader.read(zeros.fd(), kLimit, 1);
    EXPECT_EQ(outcome.status, OperandReader::Status::too_large);
    EXPECT_FALSE(outcome.size_known);
    EXPECT_GT(outcome.size, kLimit);
    EXPECT_LE(outcome.size, kLimit + OperandReader::kReadBytes);
    EXPECT_LE(reader.capacity(), OperandReader::kReadBytes + 1024);
  }
}

// The digits come out whole and in order whatever the sizes of the reads
// (a pipe delivers what its writer wrote; a regular file in full reads),
// around leading zeros and white space that are not kept.
TEST(OperandReader, DigitsWholeFromReadsOfAnySize) {
  std::mt19937_64 rng(21);
  std::uniform_int_distribution<int> digit(0, 9);
  std::string digits(3 * OperandReader::kReadBytes + 12345, '0');
  for (char &c : digits) {
    c = static_cast<char>('0' + digit(rng));
  }
  digits[0] = '4';
  const std::string text =
      " \t-" + std::string(OperandReader::kReadBytes + 7, '0') + digits + "\r\n";

  for (const std::size_t most_per_write :
       {std::size_t{1} << 16, std::size_t{4093}, std::size_t{61}}) {
    SCOPED_TRACE("writes of up to " + std::to_string(most_per_write) + " bytes");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread writer([&, fd = fds[1]] {
      std::mt19937_64 sizes(most_per_write);
      std::uniform_int_distribution<std::size_t> size(1, most_per_write);
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min(size(sizes), text.size() - at);
        const ssize_t put = ::write(fd, text.data() + at, n);
        if (put <= 0) {
          break;
        }
        at += static_cast<std::size_t>(put);
      }
      ::close(fd);
    });
    OperandReader reader;
    const OperandReader::Outcome outcome = reader.read(fds[0], SIZE_MAX, SIZE_MAX);
    writer.join();
    ::close(fds[0]);
    ASSERT_EQ(outcome.status, OperandReader::Status::ok) << outcome.reason;
    EXPECT_TRUE(reader.value().negative);
    EXPECT_TRUE(reader.value().digits == digits) << "the digits differ";
  }

  const int file = ::memfd_create("operand", MFD_CLOEXEC);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
  OperandReader reader;
  const OperandReader::Outcome outcome = reader.read(file, SIZE_MAX, SIZE_MAX);
  ::close(file);
  ASSERT_EQ(outcome.status, OperandReader::Status::ok) << outcome.reason;
  EXPECT_TRUE(reader.value().digits == digits) << "the digits differ";
  // Room for the digits, not for the zeros before them.
  EXPECT_LE(reader.capacity(), digits.size() + 1024);
}

// A pipe fed with `text` by a thread, in writes of at most `most_per_write`
// bytes; the reader's end is closed by the destructor.
class FedPipe {
public:
  FedPipe(std::string text, std::size_t most_per_write) : text_(std::move(text)) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end_ = fds[0];
    writer_ = std::thread([this, fd = fds[1], most_per_write] {
      for (std::size_t at = 0; at < text_.size();) {
        const ssize_t put =
            ::write(fd, text_.data() + at, std::min(most_per_write, text_.size() - at));
        if (put <= 0) {
          break;
        }
        at += static_cast<std::size_t>(put);
      }
      ::close(fd);
    });
  }
  FedPipe(const FedPipe &) = delete;
  FedPipe &operator=(const FedPipe &) = delete;
  ~FedPipe() {
    writer_.join();
    ::close(read_end_);
  }
  int fd() const {
    return read_end_;
  }

private:
  std::string text_;
  int read_end_ = -1;
  std::thread writer_;
};

// Reads stay at their full size whatever the bytes before them: digits that
// end in the last cache line of the buffer, as 65,600 digits do after the
// first read of a pipe, must not hold the reads of the white space after
// them to the few bytes left in that line.
TEST(OperandReader, TrailingWhiteSpaceOnAPipeInFullReads) {
  constexpr std::size_t kSpaces = std::size_t{4} << 20;
  for (const std::size_t digit_count : {std::size_t{65600}, std::size_t{65536 + 7}}) {
    SCOPED_TRACE(std::to_string(digit_count) + " digits");
    const std::string digits(digit_count, '7');
    FedPipe pipe(digits + std::string(kSpaces, ' '), std::size_t{1} << 16);
    OperandReader reader;
    const OperandReader::Outcome outcome = reader.read(pipe.fd(), SIZE_MAX, SIZE_MAX);
    ASSERT_EQ(outcome.status, OperandReader::Status::ok) << outcome.reason;
    EXPECT_TRUE(reader.value().digits == digits) << "the digits differ";
    // A pipe gives at most what it holds, 64 KiB by default, to one read:
    // about 70 reads in all. Reads held to a cache line take over 65,000.
    EXPECT_LE(reader.reads(), (digit_count + kSpaces) / 4096) << "reads of the white space shrank";
  }
}

using OperandFileTest = ScratchDirTest;

// The file's status-change time, which no one can set back.
timespec change_time(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ctim;
}

// Waits until the clock that stamps files has moved past `stamp`, so that a
// change made now gets another time than the one that made `stamp`.
void wait_past(const timespec &stamp) {
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > stamp.tv_sec || (now.tv_sec == stamp.tv_sec && now.tv_nsec > stamp.tv_nsec)) {
      return;
    }
    ::usleep(1000);
  }
}

// A file rewritten in place while it is read, after the first mebibyte, with
// the same size and its times set back as they were (as dd conv=notrunc and
// touch -d would): the reader would give a number the file never held, a
// mebibyte of ones and then twos. Only the status-change time tells, and
// the read is refused.
TEST_F(OperandFileTest, RewrittenInPlaceWithItsTimesRestored) {
  constexpr std::size_t kSize = 3 * OperandReader::kReadBytes;
  const std::string p = write_file("ones", std::string(kSize, '1'));
  struct stat original {};
  ASSERT_EQ(::stat(p.c_str(), &original), 0);
  const timespec times[2] = {original.st_atim, original.st_mtim};

  struct Case {
    const char *name;
    bool rewrite;
    OperandReader::Status status;
  };
  for (const Case c : {Case{"left alone", false, OperandReader::Status::ok},
                       Case{"rewritten", true, OperandReader::Status::changed}}) {
    // Held in memory, and used in place in the file.
    for (const std::size_t memory : {SIZE_MAX, std::size_t{1000}}) {
      SCOPED_TRACE(std::string(c.name) + (memory == SIZE_MAX ? ", in memory" : ", in place"));
      OperandReader reader;
      bool paused = false;
      reader.after_each_read([&](std::uint64_t bytes_read) {
        if (!c.rewrite || paused || bytes_read < OperandReader::kReadBytes) {
          return;
        }
        paused = true;
        wait_past(change_time(p));
        const std::string twos(kSize - bytes_read, '2');
        const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, twos.data(), twos.size(), static_cast<off_t>(bytes_read)),
                  static_cast<ssize_t>(twos.size()));
        ::close(fd);
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        struct stat restored {};
        ASSERT_EQ(::stat(p.c_str(), &restored), 0);
        ASSERT_EQ(restored.st_size, original.st_size);
        ASSERT_EQ(restored.st_mtim.tv_sec, original.st_mtim.tv_sec);
        ASSERT_EQ(restored.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
      });
      const OperandReader::Outcome outcome =
          reader.read_file(p.c_str(), SIZE_MAX, SIZE_MAX, memory);
      EXPECT_EQ(paused, c.rewrite);
      EXPECT_EQ(outcome.status, c.status) << outcome.reason;
      if (outcome.status == OperandReader::Status::ok) {
        EXPECT_EQ(reader.significant_digits(), kSize);
        EXPECT_EQ(reader.in_file(), memory != SIZE_MAX);
      }
    }
  }
}

// Digits beyond the memory limit: a file's are validated as ever and then
// used where they lie, through a mapping, the reader's buffer given back; a
// stream's go on into a temporary file. Either way the digits are those of
// the text, and a file used in place is watched for changes until the
// product is out.
TEST_F(OperandFileTest, BeyondTheMemoryLimitDigitsStayInFiles) {
  std::mt19937_64 rng(3);
  std::string digits(3 * OperandReader::kReadBytes + 12345, '0');
  for (char &c : digits) {
    c = static_cast<char>('0' + rng() % 10);
  }
  digits[0] = '4';
  const std::string text = " \n-000" + digits + "\r\n";
  const std::string p = write_file("long", text);
  constexpr std::size_t kMemory = 100000;

  OperandReader reader;
  OperandReader::Outcome outcome = reader.read_file(p.c_str(), SIZE_MAX, SIZE_MAX, kMemory);
  ASSERT_EQ(outcome.status, OperandReader::Status::ok) << outcome.reason;
  EXPECT_TRUE(reader.in_file());
  EXPECT_TRUE(reader.value().in_file);
  EXPECT_TRUE(reader.value().negative);
  EXPECT_TRUE(reader.value().digits == digits) << "the digits differ";
  EXPECT_EQ(reader.capacity(), 0u);
  EXPECT_TRUE(reader.unchanged());
  // Any write moves the status-change time.
  wait_past(change_time(p));
  {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "5", 1, 5), 1);
    ::close(fd);
  }
  EXPECT_FALSE(reader.unchanged());

  for (const std::size_t most_per_write : {std::size_t{4093}, std::size_t{1} << 16}) {
    SCOPED_TRACE("a pipe in writes of up to " + std::to_string(most_per_write) + " bytes");
    FedPipe pipe(text, most_per_write);
    OperandReader streamed;
    outcome = streamed.read(pipe.fd(), SIZE_MAX, SIZE_MAX, kMemory);
    ASSERT_EQ(outcome.status, OperandReader::Status::ok) << outcome.reason;
    EXPECT_TRUE(streamed.in_file());
    EXPECT_TRUE(streamed.value().negative);
    EXPECT_TRUE(streamed.value().digits == digits) << "the digits differ";
    EXPECT_EQ(streamed.capacity(), 0u);
    EXPECT_TRUE(streamed.unchanged());
  }

  // A zero needs no file, and a digit limit still holds.
  const std::string zeros = write_file("zeros", std::string(OperandReader::kReadBytes * 2, '0'));
  outcome = reader.read_file(zeros.c_str(), SIZE_MAX, SIZE_MAX, kMemory);
  ASSERT_EQ(outcome.status, OperandReader::Status::ok) << outcome.reason;
  EXPECT_FALSE(reader.in_file());
  EXPECT_TRUE(reader.value().digits == "0");
  outcome = reader.read_file(p.c_str(), SIZE_MAX, digits.size() - 1, kMemory);
  EXPECT_EQ(outcome.status, OperandReader::Status::too_many_digits);
}

// A stream beyond the memory limit with nowhere to copy it to: the reader
// says where it tried, in one line.
TEST_F(OperandFileTest, StreamWithoutATemporaryDirectory) {
  const std::string not_a_dir = write_file("plain", "x");
  const char *saved = std::getenv("TMPDIR");
  const std::string old = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", not_a_dir.c_str(), 1);
  FedPipe pipe(std::string(60000, '7'), 4096); // within what a pipe holds
  OperandReader reader;
  std::string message;
  try {
    reader.read(pipe.fd(), SIZE_MAX, SIZE_MAX, 1000);
  } catch (const fftmul::StorageError &e) {
    message = e.what();
  }
  if (saved != nullptr) {
    ::setenv("TMPDIR", old.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_NE(message.find("cannot create a temporary file in '" + not_a_dir + "'"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("Not a directory"), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
}

// Input past the byte limit: a regular file is refused from its size, which
// is then known; a stream as soon as it has passed the limit, which says
// only that it held at least that much, even when that was all it held.
TEST_F(OperandFileTest, TooLargeSaysWhatIsKnownOfTheSize) {
  constexpr std::size_t kLimit = 1000;
  const std::string text(kLimit + 1, '7');
  const fftmul::OperandLimits limits{kLimit, 900};
  const fftmul::OperandSource stdin_source{fftmul::OperandSourceKind::standard_input, {}};

  const std::string p = write_file("long", text);
  OperandReader reader;
  OperandReader::Outcome outcome = reader.read_file(p.c_str(), limits.bytes, limits.digits);
  ASSERT_EQ(outcome.status, OperandReader::Status::too_large);
  EXPECT_EQ(fftmul::read_refusal_message({fftmul::OperandSourceKind::file, p}, outcome, limits),
            "file '" + p +
                "' is too large for an operand: 1001 bytes, at most 1000 allowed (900 digits "
                "and 100 bytes for sign and white space)");

  FedPipe pipe(text, text.size());
  outcome = reader.read(pipe.fd(), limits.bytes, SIZE_MAX);
  ASSERT_EQ(outcome.status, OperandReader::Status::too_large);
  EXPECT_EQ(fftmul::read_refusal_message(stdin_source, outcome, {kLimit, SIZE_MAX}),
            "standard input is too large for an operand: at least " + std::to_string(outcome.size) +
                " bytes, at most 1000 allowed");
  EXPECT_GT(outcome.size, kLimit);
  EXPECT_LE(outcome.size, text.size());
}

} // namespace
