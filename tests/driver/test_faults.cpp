// The fftmul program under faults: operands that cannot be read or are too
// large, stray bytes in operand text, output that cannot be written or is cut
// short, and an address space too small for the product. Every run ends with
// the exact product or with one clear line on standard error, a non-zero
// status and nothing on standard output.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/cli/operand_reader.h"
#include "driver/core/product.h"
#include "program.h"
#include "scratch_dir.h"
#include "tests/support/gmp_oracle.h"

#if defined(__SANITIZE_ADDRESS__)
#define FAULTS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULTS_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using namespace program_test;
// A run of the program, found before the library's namespace of that name.
using program_test::fftmul;

// The address sanitizer reserves terabytes of address space for its shadow
// memory, so a program built with it cannot run under an address-space limit.
#ifdef FAULTS_ADDRESS_SANITIZER
constexpr bool kAddressSpaceLimits = false;
#else
constexpr bool kAddressSpaceLimits = true;
#endif

// Far more than the program needs to start and to refuse an operand, far less
// than reading the largest operand file would take.
constexpr unsigned long long kSmallAddressSpace = 256ull << 20;

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The scratch directory, and sparse files in it.
class Faults : public ScratchDirTest {
protected:
  std::string sparse_file(const std::string &name, unsigned long long size) {
    const std::string p = write_file(name, "");
    EXPECT_EQ(::truncate(p.c_str(), static_cast<off_t>(size)), 0) << std::strerror(errno);
    return p;
  }
};

TEST_F(Faults, OperandFilesThatCannotBeRead) {
  write_file("plain", "12\n");
  std::filesystem::create_directory(path("dir"));
  std::filesystem::create_symlink(path("nowhere"), path("dangling"));
  std::filesystem::create_directory_symlink(path("dir"), path("dir_link"));
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {path("missing"), "No such file or directory"},
      {path("no_dir/x"), "No such file or directory"},
      {path("plain/x"), "Not a directory"},
      {path("dangling"), "No such file or directory"},
      {path("dir"), "Is a directory"},
      {path("dir_link"), "Is a directory"},
      // Opens, then fails in read: the first page of the address space is
      // never mapped.
      {"/proc/self/mem", "Input/output error"},
  };
  for (const Case &c : cases) {
    for (const bool first : {true, false}) {
      SCOPED_TRACE(c.path + (first ? " as operand 1" : " as operand 2"));
      const std::string operand = "@" + c.path;
      // The other operand is malformed too: the first failure is the one
      // reported, and reading comes before the second operand is looked at.
      const RunResult r = first ? fftmul({operand, "x"}) : fftmul({"3", operand});
      expect_one_line_failure(r, 1);
      EXPECT_TRUE(contains(r.err, "cannot read file '" + c.path + "': " + c.reason)) << r.err;
    }
  }
}

TEST_F(Faults, OperandFileWithoutReadPermission) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not stop root from reading";
  }
  const std::string p = write_file("unreadable", "12\n");
  std::filesystem::permissions(p, std::filesystem::perms::none);
  for (const auto &args : std::vector<std::vector<std::string>>{{"@" + p, "2"}, {"2", "@" + p}}) {
    const RunResult r = fftmul(args);
    expect_one_line_failure(r, 1);
    EXPECT_TRUE(contains(r.err, "cannot read file '" + p + "': Permission denied")) << r.err;
  }
}

// Operand files have no size limit of their own: a sparse terabyte, far
// beyond the address-space limit, is read through a buffer, used in place,
// and refused at its first byte that is no digit, without reading the rest,
// from a file and from standard input alike.
TEST_F(Faults, OperandFileOfATerabyteIsReadInPlace) {
  RunOptions small;
  if (kAddressSpaceLimits) {
    small.address_space_limit = kSmallAddressSpace;
  }
  const std::string p = sparse_file("huge", 1ull << 40);
  {
    std::FILE *f = std::fopen(p.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fputs("12", f);
    std::fclose(f);
  }
  const std::string reason = "is not a decimal integer: unexpected character '\\x00' at byte 3";
  RunResult r = fftmul({"2", "@" + p}, small);
  expect_one_line_failure(r, 2);
  EXPECT_TRUE(contains(r.err, "file '" + p + "' " + reason)) << r.err;
  RunOptions redirected = small;
  redirected.stdin_path = p;
  r = fftmul({"-", "2"}, redirected);
  expect_one_line_failure(r, 2);
  EXPECT_TRUE(contains(r.err, "standard input " + reason)) << r.err;
}

// Files of 1.5 GB, sparse beyond their first bytes, are refused at the first
// byte that makes them no operand, at once: under an address space a sixth
// of their size, reading them first would run out of memory.
TEST_F(Faults, LargeFileRefusedAtItsFirstBadByte) {
  RunOptions small;
  if (kAddressSpaceLimits) {
    small.address_space_limit = kSmallAddressSpace;
  }
  constexpr unsigned long long kSize = 1500000000;
  struct Case {
    std::string start;
    std::string reason;
  };
  const Case cases[] = {
      {"x", "unexpected character 'x' at byte 1"},
      {"1", "unexpected character '\\x00' at byte 2"},
      {"-00\n", "unexpected character '\\x00' at byte 5"},
      // The first bad byte after more digits than one read holds.
      {std::string(3 << 20, '7') + "x", "unexpected character 'x' at byte 3145729"},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string p = write_file("large" + std::to_string(index++), c.start);
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(kSize)), 0) << std::strerror(errno);
    RunResult r = fftmul({"@" + p, "2"}, small);
    expect_one_line_failure(r, 2);
    EXPECT_TRUE(contains(r.err, "file '" + p + "' is not a decimal integer: " + c.reason)) << r.err;

    RunOptions redirected = small;
    redirected.stdin_path = p;
    r = fftmul({"2", "-"}, redirected);
    expect_one_line_failure(r, 2);
    EXPECT_TRUE(contains(r.err, "standard input is not a decimal integer: " + c.reason)) << r.err;
  }
}

// An endless pipe of valid bytes that no operand can be made of, as `yes 1`
// writes ("1\n1\n..."): refused at the first digit after the white space,
// not after reading up to the limit (2 GiB, then "too large"), and in an
// address space far smaller than that.
TEST_F(Faults, EndlessPipeOfLinesRefusedAtTheSecondLine) {
  RunOptions small;
  if (kAddressSpaceLimits) {
    small.address_space_limit = kSmallAddressSpace;
  }
  const RunResult r =
      process_test::run("/bin/sh", {"-c", "yes 1 | exec \"$0\" - 2", kProgram}, small);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kProgram + ": standard input is not a decimal integer: unexpected character "
                              "'1' at byte 3\n");
}

// A FIFO whose writer keeps it open after the first bytes: the operand is
// refused as soon as a byte makes it invalid, without waiting for an end of
// input that never comes. The writer closes only if the program has not
// ended after a long while, and the program then fails the test.
TEST_F(Faults, OpenFifoRefusedWithoutWaitingForItsEnd) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  for (const std::string text : {"12\n3", "+-", "7 7", "\xef\xbb\xbf"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    // Read and write, so that the open does not wait for the reader.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    bool ended = false;
    RunOptions options;
    options.while_running = [&](pid_t pid) {
      for (int waited = 0; waited < 20000 && !ended; ++waited) {
        siginfo_t info{};
        ended = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid;
        ::usleep(1000);
      }
      ::close(writer);
    };
    const RunResult r = fftmul({"@" + fifo, "2"}, options);
    EXPECT_TRUE(ended) << "the program waited for the end of the FIFO";
    expect_one_line_failure(r, 2);
    EXPECT_TRUE(contains(r.err, "file '" + fifo + "' is not a decimal integer")) << r.err;
  }
}

// Where the child has got to in reading the file at `path`: the offset of a
// descriptor it has open on it, or -1 when it has none.
long long reading_offset(pid_t pid, const std::string &path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(fds, error)) {
    if (std::filesystem::read_symlink(entry.path(), error) != path) {
      continue;
    }
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string key;
    long long offset = -1;
    if (info >> key >> offset && key == "pos:") {
      return offset;
    }
  }
  return -1;
}

// Stops the child again and again until it is part way through reading the
// file at `path` (its offset there past the start and short of `size`), then
// calls change() while it is stopped and lets it go on. False when the child
// got through the file, or ended, before it could be caught half way.
bool change_while_reading(pid_t pid, const std::string &path, long long size,
                          const std::function<void()> &change) {
  bool opened = false;
  for (;;) {
    if (::kill(pid, SIGSTOP) != 0) {
      return false;
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
        info.si_code != CLD_STOPPED) {
      return false; // it ended; its status is left for run() to collect
    }
    ::waitid(P_PID, static_cast<id_t>(pid), &info,
             WSTOPPED); // takes the stop's report, not the child
    const long long offset = reading_offset(pid, path);
    const bool caught = offset > 0 && offset < size;
    if (caught) {
      change();
    }
    ::kill(pid, SIGCONT);
    opened = opened || offset >= 0;
    if (caught || offset >= size || (opened && offset < 0)) {
      return caught;
    }
    ::usleep(100);
  }
}

// Waits until the clock that stamps files has moved past the status-change
// time of the file at `path`, so that a change made then gets another time.
void wait_past_change_time(const std::string &path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > st.st_ctim.tv_sec ||
        (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec)) {
      return;
    }
    ::usleep(1000);
  }
}

// A file that changes while it is read is no operand: whatever was read is
// neither the file as it was nor as it is. Caught half way through its
// reading, the file is cut to what has been read, grown by a digit, or has
// its digits from there rewritten in place (same size, only its times tell),
// even with its times then set back as they were (its status-change time
// still tells), and the run fails with status 1 rather than multiply the
// bytes it got.
TEST_F(Faults, FileChangedWhileItWasRead) {
  constexpr long long kSize = 32ll << 20;
  std::mt19937_64 rng(14);
  const std::string digits = oracle::random_digits(static_cast<std::size_t>(kSize), rng);
  struct Change {
    const char *name;
    std::function<void(const std::string &, long long)> apply; // path, bytes read
  };
  // An hour back, so that any write gives the file a different time.
  const timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  const Change changes[] = {
      {"truncated to what was read",
       [](const std::string &p, long long offset) { ASSERT_EQ(::truncate(p.c_str(), offset), 0); }},
      {"grown by a digit",
       [](const std::string &p, long long) {
         std::ofstream(p, std::ios::binary | std::ios::app) << "5";
       }},
      {"rewritten in place",
       [&digits](const std::string &p, long long) {
         const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         const char digit = digits.back() == '9' ? '8' : '9';
         ASSERT_EQ(::pwrite(fd, &digit, 1, kSize - 1), 1);
         ::close(fd);
       }},
      {"rewritten in place with its times set back",
       [&digits, &an_hour_ago](const std::string &p, long long offset) {
         wait_past_change_time(p);
         const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         std::string other = digits.substr(static_cast<std::size_t>(offset));
         for (char &c : other) {
           c = c == '9' ? '8' : '9';
         }
         ASSERT_EQ(::pwrite(fd, other.data(), other.size(), offset),
                   static_cast<ssize_t>(other.size()));
         ::close(fd);
         ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), an_hour_ago, 0), 0);
       }},
  };
  for (const Change &change : changes) {
    for (const bool from_stdin : {false, true}) {
      SCOPED_TRACE(std::string(change.name) + (from_stdin ? ", standard input" : ", file"));
      const std::string p = std::filesystem::canonical(write_file("digits", digits)).string();
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), an_hour_ago, 0), 0);
      bool caught = false;
      for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        RunOptions options;
        if (from_stdin) {
          options.stdin_path = p;
        }
        options.while_running = [&](pid_t pid) {
          caught =
              change_while_reading(pid, p, kSize, [&] { change.apply(p, reading_offset(pid, p)); });
        };
        const RunResult r = fftmul({from_stdin ? "-" : "@" + p, "3"}, options);
        if (!caught) {
          continue; // read whole before it could be caught: the file is as it was
        }
        expect_one_line_failure(r, 1);
        EXPECT_EQ(r.err, kProgram + ": " + (from_stdin ? "standard input" : "file '" + p + "'") +
                             " changed while it was being read\n");
      }
      EXPECT_TRUE(caught) << "the program was never caught half way through the file";
    }
  }
}

// The files of /sys give 4096 bytes as the size of a line of text: an end
// before the size, with the size and the time as they were, is the end of
// the operand, not a change.
TEST_F(Faults, FileWhoseSizeIsOnlyAnUpperBound) {
  for (const std::string p : {"/sys/devices/system/cpu/kernel_max",
                              "/sys/kernel/mm/transparent_hugepage/khugepaged/pages_to_scan"}) {
    std::error_code error;
    const auto claimed = std::filesystem::file_size(p, error);
    std::ifstream in(p);
    long long value = 0;
    if (error || !(in >> value) || claimed <= std::to_string(value).size() + 1) {
      continue;
    }
    SCOPED_TRACE(p);
    const RunResult r = fftmul({"@" + p, "2"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, std::to_string(2 * value) + "\n");
    EXPECT_EQ(r.err, "");
    return;
  }
  GTEST_SKIP() << "no file of /sys here with a number in it and a larger size";
}

// Standard input from a file that was partly read before: the rest is the
// operand, and it is not taken for a file that changed.
TEST_F(Faults, StandardInputFromAFileReadBefore) {
  RunOptions options;
  options.stdin_path = write_file("lines", "skipped line\n-123456789\n");
  const RunResult r =
      process_test::run("/bin/sh", {"-c", "read -r skipped && exec \"$0\" - 2", kProgram}, options);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "-246913578\n");
  EXPECT_EQ(r.err, "");
}

// Leading zeros and white space are not kept: an address space of 32 MiB
// takes operands of 64 MiB that are almost all of them. The product is
// exact whatever surrounds the digits.
TEST_F(Faults, LeadingZerosAndWhiteSpaceAreNotKept) {
  RunOptions tiny;
  if (kAddressSpaceLimits) {
    tiny.address_space_limit = 32ull << 20;
  }
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    std::string text;
    const char *product; // with 3
  };
  const Case cases[] = {
      {std::string(64 * kMiB, '0'), "0"},
      {std::string(32 * kMiB, ' ') + "-" + std::string(32 * kMiB, '0') + "12345\r\n", "-37035"},
      {"+7" + std::string(64 * kMiB, '\n'), "21"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.product);
    const std::string p = write_file("padded", c.text);
    RunResult r = fftmul({"@" + p, "3"}, tiny);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, std::string(c.product) + "\n");
    EXPECT_EQ(r.err, "");

    RunOptions redirected = tiny;
    redirected.stdin_path = p;
    r = fftmul({"3", "-"}, redirected);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, std::string(c.product) + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// An endless input whose size fstat cannot tell is refused at its first
// stray byte, not read up to the limit first: under the small address space
// that reading gigabytes would exceed, the message is the malformed operand's.
TEST_F(Faults, EndlessStreamOfStrayBytes) {
  RunOptions small;
  if (kAddressSpaceLimits) {
    small.address_space_limit = kSmallAddressSpace;
  }
  const std::string reason = "is not a decimal integer: unexpected character '\\x00' at byte 1";
  RunResult r = fftmul({"@/dev/zero", "2"}, small);
  expect_one_line_failure(r, 2);
  EXPECT_TRUE(contains(r.err, "file '/dev/zero' " + reason)) << r.err;

  RunOptions redirected = small;
  redirected.stdin_path = "/dev/zero";
  r = fftmul({"2", "-"}, redirected);
  expect_one_line_failure(r, 2);
  EXPECT_TRUE(contains(r.err, "standard input " + reason)) << r.err;

  // Through a pipe, the stray byte far into the input: the digits before it
  // are read, the reading stops in the block that holds it.
  RunOptions piped;
  piped.input = std::string(1 << 20, '7') + "x" + std::string(8 << 20, '\x01');
  r = fftmul({"2", "-"}, piped);
  expect_one_line_failure(r, 2);
  EXPECT_TRUE(contains(r.err, "unexpected character 'x' at byte " + std::to_string((1 << 20) + 1)))
      << r.err;
}

// NUL bytes, carriage returns and byte-order marks, through a file and
// through standard input. A trailing CR LF is white space; a CR between
// digits breaks the number and is refused; a NUL is refused anywhere; a
// byte-order mark is refused by name.
TEST_F(Faults, StrayBytesInOperandText) {
  struct Case {
    std::string text;
    const char *product; // with 7, when accepted
    const char *reason;  // part of the message, when refused
  };
  const Case cases[] = {
      {"1234\r\n", "8638", nullptr},
      {"\r\n-1234\r\n\r\n", "-8638", nullptr},
      {"1234\r", "8638", nullptr},
      {"12\r34", nullptr, "unexpected character '3' at byte 4"},
      {"12\r\n34\r\n", nullptr, "unexpected character '3' at byte 5"},
      {std::string("12\0"
                   "34",
                   5),
       nullptr, "unexpected character '\\x00' at byte 3"},
      {std::string("1234\0", 5), nullptr, "unexpected character '\\x00' at byte 5"},
      {std::string("1234\r\n\0", 7), nullptr, "unexpected character '\\x00' at byte 7"},
      {std::string("\0"
                   "1234",
                   5),
       nullptr, "unexpected character '\\x00' at byte 1"},
      {"\xef\xbb\xbf"
       "1234\r\n",
       nullptr, "it starts with a UTF-8 byte-order mark"},
      {"\xef\xbb\xbf", nullptr, "it starts with a UTF-8 byte-order mark"},
      {std::string("\xff\xfe"
                   "1\0"
                   "2\0",
                   6),
       nullptr, "it starts with a UTF-16 byte-order mark"},
      {"\xfe\xff", nullptr, "it starts with a UTF-16 byte-order mark"},
      // Only a mark at the very start is taken for one.
      {" \xef\xbb\xbf"
       "12",
       nullptr, "unexpected character '\\xef' at byte 2"},
      {"12\xef\xbb\xbf", nullptr, "unexpected character '\\xef' at byte 3"},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const std::string p = write_file("operand" + std::to_string(index++), c.text);
    RunOptions piped;
    piped.input = c.text;
    const RunResult from_file = fftmul({"@" + p, "7"});
    const RunResult from_stdin = fftmul({"7", "-"}, piped);
    if (c.product != nullptr) {
      for (const RunResult &r : {from_file, from_stdin}) {
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, std::string(c.product) + "\n");
        EXPECT_EQ(r.err, "");
      }
      continue;
    }
    expect_one_line_failure(from_file, 2);
    EXPECT_TRUE(contains(from_file.err, "file '" + p + "' is not a decimal integer: " + c.reason))
        << from_file.err;
    expect_one_line_failure(from_stdin, 2);
    EXPECT_TRUE(contains(from_stdin.err,
                         std::string("standard input is not a decimal integer: ") + c.reason))
        << from_stdin.err;
    // An argument cannot hold a NUL; the other texts mean the same there.
    if (c.text.find('\0') == std::string::npos) {
      const RunResult r = fftmul({c.text, "7"});
      expect_one_line_failure(r, 2);
      EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    }
  }
}

// Standard output that refuses the product from its first byte: a full
// device, and a pipe whose reader has gone while SIGPIPE is ignored (with
// SIGPIPE in its default state the program dies of it silently, as other
// tools do).
TEST_F(Faults, OutputThatCannotBeWritten) {
  std::mt19937_64 rng(11);
  const std::string a = oracle::random_digits(150000, rng);
  const std::string a_path = write_file("a", a);
  for (const auto &args : std::vector<std::vector<std::string>>{{"6", "-7"}, {"@" + a_path, "3"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunResult r = fftmul(args, full);
    expect_one_line_failure(r, 1);
    EXPECT_TRUE(contains(r.err, "cannot write standard output: No space left on device")) << r.err;
    EXPECT_FALSE(contains(r.err, "incomplete")) << r.err;

    RunOptions ignored;
    ignored.stdout_reader_gone = true;
    ignored.ignore_sigpipe = true;
    r = fftmul(args, ignored);
    expect_one_line_failure(r, 1);
    EXPECT_TRUE(contains(r.err, "cannot write standard output: Broken pipe")) << r.err;

    RunOptions silent;
    silent.stdout_reader_gone = true;
    r = fftmul(args, silent);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
}

// A product cut short by the file-size limit after its first bytes went out:
// what was written is the start of the exact product, the run fails, and the
// message says the output is incomplete, whether the program was started with
// SIGXFSZ ignored or in its default state (which would kill it silently).
TEST_F(Faults, OutputCutShortAfterItBegan) {
  std::mt19937_64 rng(12);
  const std::string a = oracle::random_digits(120000, rng);
  const std::string b = oracle::random_digits(90000, rng);
  const std::string expected = oracle::product(true, a, false, b) + "\n";
  const std::string a_path = write_file("a", "-" + a);
  const std::string b_path = write_file("b", b);
  const std::string out_path = path("product");
  constexpr unsigned long long kCap = 64 * 1024;
  ASSERT_GT(expected.size(), kCap);

  RunOptions capped;
  capped.stdout_path = out_path;
  capped.file_size_limit = kCap;
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ in its default state");
    capped.ignore_sigxfsz = ignored;
    const RunResult r = fftmul({"@" + a_path, "@" + b_path}, capped);
    expect_one_line_failure(r, 1);
    EXPECT_TRUE(contains(r.err, "cannot write standard output: File too large; the output is "
                                "incomplete (" +
                                    std::to_string(kCap) + " of " +
                                    std::to_string(expected.size()) + " bytes written)"))
        << r.err;
    std::ifstream in(out_path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(written.size(), kCap);
    EXPECT_TRUE(expected.compare(0, written.size(), written) == 0)
        << "the bytes written are not the start of the product";
  }
}

// A ladder of address-space limits from below what the program needs to start
// up to where the product succeeds, in steps small enough that the failure
// falls on each of the program's large allocations in turn: the operand
// buffers, the transform arrays, the decimal digits. Every run must end with
// the exact product or with a clean out-of-memory failure and nothing on
// standard output: never a crash, an abort or a partial number.
TEST_F(Faults, AddressSpaceLadder) {
  if (!kAddressSpaceLimits) {
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
  }
  std::mt19937_64 rng(13);
  const std::string a = oracle::random_digits(400000, rng);
  const std::string b = oracle::random_digits(300000, rng);
  const std::string expected = oracle::product(false, a, true, b) + "\n";
  const std::string a_path = write_file("a", a + "\n");
  const std::string b_path = write_file("b", "-" + b + "\r\n");

  struct Ladder {
    const char *name;
    std::vector<std::string> args;
    bool b_from_pipe;
  };
  const Ladder ladders[] = {
      {"files", {"@" + a_path, "@" + b_path}, false},
      // Standard input grows its buffer as the pipe delivers.
      {"standard input", {"@" + a_path, "-"}, true},
  };
  constexpr unsigned long long kStep = 64 * 1024;
  constexpr unsigned long long kMost = 1ull << 30;
  for (const Ladder &ladder : ladders) {
    SCOPED_TRACE(ladder.name);
    std::set<std::string> messages;
    bool started = false;
    int products_in_a_row = 0;
    unsigned long long limit = 1ull << 20;
    for (; limit <= kMost && products_in_a_row < 4; limit += kStep) {
      SCOPED_TRACE("address space of " + std::to_string(limit) + " bytes");
      RunOptions options;
      options.address_space_limit = limit;
      if (ladder.b_from_pipe) {
        options.input = "-" + b + "\n";
      }
      const RunResult r = fftmul(ladder.args, options);
      // Below some limit the dynamic loader cannot map the program at all,
      // and says so (127) or, a little lower, dies mapping it without a
      // word (SIGSEGV), by where the program's size puts the edge; that is
      // not the program's doing, and no larger limit may fail so.
      const bool unmapped = r.exit_status == 127 || (r.signal == SIGSEGV && r.err.empty());
      if (!started && unmapped && r.out.empty()) {
        continue;
      }
      started = true;
      if (r.exit_status == 0) {
        ++products_in_a_row;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == expected) << "the product differs from GMP's";
        continue;
      }
      products_in_a_row = 0;
      expect_one_line_failure(r, 1);
      EXPECT_TRUE(contains(r.err, "out of memory")) << r.err;
      messages.insert(r.err);
      if (::testing::Test::HasFailure()) {
        return; // one broken rung is enough to see the fault
      }
    }
    EXPECT_TRUE(started) << "the program never started";
    EXPECT_EQ(products_in_a_row, 4) << "no limit up to " << kMost << " bytes gave the product";
    // The failures fell on different allocations, each named in its message.
    EXPECT_GE(messages.size(), 3u) << ::testing::PrintToString(messages);
    bool reading = false;
    for (const std::string &m : messages) {
      reading = reading || contains(m, "out of memory reading ");
    }
    EXPECT_TRUE(reading) << ::testing::PrintToString(messages);
  }
}

// Threads take no address space that the product needs: under the smallest
// limit (in steps of 4 MiB) that one thread meets for two operands of
// 12,582,913 digits, the default threads, 15 and 4096 give the same product.
// The threads' stacks and their memory arenas once took more than the
// transform arrays left: the product failed with "out of memory" from
// 280 MB up to 700 MB where one thread needed 228 MB.
TEST_F(Faults, ThreadsNeedNoMoreAddressSpaceThanOne) {
  if (!kAddressSpaceLimits) {
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
  }
  std::mt19937_64 rng(15);
  const std::string a_path = write_file("a", oracle::random_digits(12582913, rng));
  const std::string b_path = write_file("b", oracle::random_digits(12582913, rng));
  const std::vector<std::string> operands = {"@" + a_path, "@" + b_path};
  const auto run_with = [&](const std::vector<std::string> &threads, unsigned long long limit) {
    std::vector<std::string> args = threads;
    args.insert(args.end(), operands.begin(), operands.end());
    RunOptions options;
    options.address_space_limit = limit;
    return fftmul(args, options);
  };
  constexpr unsigned long long kMiB = 1ull << 20;
  unsigned long long limit = 260 * kMiB;
  RunResult one = run_with({"-j", "1"}, limit);
  ASSERT_EQ(one.exit_status, 0) << "one thread needs more than " << limit << " bytes: " << one.err;
  for (;;) {
    RunResult less = run_with({"-j", "1"}, limit - 4 * kMiB);
    if (less.exit_status != 0) {
      break;
    }
    one = std::move(less);
    limit -= 4 * kMiB;
  }
  SCOPED_TRACE("address space of " + std::to_string(limit) + " bytes");
  for (const std::vector<std::string> &threads :
       {std::vector<std::string>{}, {"-j", "15"}, {"-j", "4096"}}) {
    SCOPED_TRACE(threads.empty() ? "default threads" : threads[1] + " threads");
    const RunResult r = run_with(threads, limit);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(r.out == one.out) << "not the product of one thread";
  }
}

} // namespace
