// The progress of long products: the work the strategies report, the line
// the bar draws, and the program under a pseudo-terminal and into pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "driver/cli/progress.h"
#include "driver/core/product.h"
#include "program.h"
#include "scratch_dir.h"
#include "tests/support/gmp_oracle.h"

// The address and thread sanitizers reserve terabytes of address space for
// their shadow memory: a program built with them cannot run under an
// address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PROGRESS_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PROGRESS_SHADOW_MEMORY 1
#endif
#endif

extern char **environ;

namespace {

using namespace program_test;
using program_test::fftmul;

// ---------------------------------------------------------------------------
// The line.

std::string line_for(double fraction, double seconds_left, std::size_t width) {
  char out[fftmul::kProgressLineMax];
  const std::size_t length = fftmul::progress_line(fraction, seconds_left, width, out);
  return std::string(out, length);
}

TEST(ProgressLine, FitsTheWidthAndDropsTheBarThenTheTime) {
  struct Case {
    double fraction;
    double left;
    std::size_t width;
    const char *line;
  };
  const Case cases[] = {
      {0.42, 65, 40, "[########-------------]   42%  1:05 left"},
      {0, -1, 40, "[--------------------]    0%  --:-- left"},
      {1, 0, 30, "[###########]  100%  0:00 left"},
      // Rounded down to whole percents and marks, the time up to seconds.
      {0.999, 1.2, 30, "[##########-]   99%  0:02 left"},
      {0.5, 12 * 3600 + 7, 40, "[########---------]   50%  12:00:07 left"},
      {0.5, 59.5, 40, "[##########-----------]   50%  1:00 left"},
      // Too narrow for a bar of 8 marks: the percentage and the time; then the
      // percentage; then nothing.
      {0.42, 65, 26, " 42%  1:05 left"},
      {0.42, 65, 15, " 42%  1:05 left"},
      {0.42, 65, 14, " 42%"},
      {0.42, 65, 4, " 42%"},
      {0.42, 65, 3, ""},
      {0.42, 65, 0, ""},
      // Out of range, and not a number.
      {1.5, -1, 20, "100%  --:-- left"},
      {-0.5, 3, 20, "  0%  0:03 left"},
      {std::nan(""), std::nan(""), 20, "  0%  --:-- left"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.fraction) + " done, " + std::to_string(c.left) + " s left, " +
                 std::to_string(c.width) + " columns");
    EXPECT_EQ(line_for(c.fraction, c.left, c.width), c.line);
  }
  // A wide terminal: the bar fills it, up to the longest line.
  const std::string wide = line_for(0.25, 5, 1000);
  EXPECT_EQ(wide.size(), fftmul::kProgressLineMax);
  EXPECT_EQ(wide.front(), '[');
  EXPECT_EQ(std::count(wide.begin(), wide.end(), '#'), 59); // a quarter of 236 marks
}

// ---------------------------------------------------------------------------
// What a bar writes.

// A pipe whose reading end collects what the bar wrote.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    EXPECT_EQ(::pipe(fds), 0);
  }
  ~Pipe() {
    for (const int fd : fds) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  std::string drain() {
    ::close(fds[1]);
    fds[1] = -1;
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }
};

// Whether a line has the bar's form: "[###---]  " (8 marks at least), the
// percentage, and "  M:SS left", "  H:MM:SS left" or "  --:-- left", the
// bar and then the time left out.
bool well_formed(std::string_view line) {
  const auto digits = [&line](std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (n < line.size() && n < most && line[n] >= '0' && line[n] <= '9') {
      ++n;
    }
    line.remove_prefix(n);
    return n >= least;
  };
  const auto take = [&line](std::string_view part) {
    if (!line.starts_with(part)) {
      return false;
    }
    line.remove_prefix(part.size());
    return true;
  };
  if (take("[")) {
    const std::size_t marks = line.find_first_not_of("#-");
    if (marks < 8 || marks == std::string_view::npos) {
      return false;
    }
    line.remove_prefix(marks);
    if (!take("]  ")) {
      return false;
    }
  }
  while (take(" ")) {
  }
  if (!digits(1, 3) || !take("%")) {
    return false;
  }
  if (line.empty()) {
    return true;
  }
  if (!take("  ")) {
    return false;
  }
  if (!take("--:--")) {
    // M:SS or H:MM:SS
    if (!digits(1, 9) || !take(":") || !digits(2, 2)) {
      return false;
    }
    if (take(":") && !digits(2, 2)) {
      return false;
    }
  }
  return line == " left";
}

// The lines a bar drew, checked against its form: each after a carriage
// return, one column short of `columns` and within kProgressLineMax, padded
// with spaces over a longer one before; then, when `erased`, a carriage
// return, spaces over the longest and a carriage return. Returns the lines
// without their padding.
std::vector<std::string> drawn_lines(const std::string &text, std::size_t columns, bool erased) {
  std::vector<std::string> lines;
  EXPECT_FALSE(text.empty());
  if (text.empty()) {
    return lines;
  }
  EXPECT_EQ(text.front(), '\r') << text;
  std::size_t longest = 0;
  std::size_t at = 1;
  while (at < text.size()) {
    std::size_t end = text.find('\r', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(at, end - at);
    EXPECT_LE(line.size(), std::min(columns - 1, fftmul::kProgressLineMax)) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
        << line;
    at = end + 1;
    const bool last = at >= text.size();
    if (erased && last) {
      EXPECT_EQ(end, text.size() - 1) << "the text ends with a carriage return";
      EXPECT_EQ(line, std::string(longest, ' ')) << "the erasure covers every line drawn";
      break;
    }
    longest = std::max(longest, line.size());
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_TRUE(well_formed(line)) << "'" << line << "'";
    lines.push_back(line);
  }
  if (erased) {
    EXPECT_EQ(text.back(), '\r') << text;
  }
  return lines;
}

fftmul::ProgressTiming at_once() {
  return {std::chrono::steady_clock::duration::zero(), std::chrono::steady_clock::duration::zero()};
}

TEST(ProgressBar, RedrawsAtMostFiveTimesASecondAndErasesAtTheEnd) {
  Pipe pipe;
  const auto begun = std::chrono::steady_clock::now();
  {
    fftmul::ProgressBar bar(pipe.fds[1], at_once());
    bar.progress().plan(1000);
    for (int i = 0; i < 100; ++i) {
      bar.progress().advance(1);
    }
    std::this_thread::sleep_for(fftmul::ProgressBar::kRedrawInterval +
                                std::chrono::milliseconds(20));
    bar.progress().advance(400);
    EXPECT_TRUE(bar.drawn());
    bar.end();
    bar.progress().advance(100); // after the end: nothing more
    bar.end();                   // and a second end changes nothing
  }
  const auto spent = std::chrono::steady_clock::now() - begun;
  const std::vector<std::string> lines = drawn_lines(pipe.drain(), 80, true);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_LE(lines.size(), 1 + spent / fftmul::ProgressBar::kRedrawInterval);
  // Not a pipe's width: 80 columns.
  EXPECT_EQ(lines.front(), "[" + std::string(59, '-') + "]    0%  --:-- left");
  EXPECT_NE(lines.back().find("50%"), std::string::npos) << lines.back();
}

TEST(ProgressBar, DrawsNothingEarlyOrForAProductNearlyDone) {
  {
    // Within the first half second.
    Pipe pipe;
    {
      fftmul::ProgressBar bar(pipe.fds[1], fftmul::ProgressTiming{});
      bar.progress().plan(100);
      bar.progress().advance(10);
      EXPECT_FALSE(bar.drawn());
    }
    EXPECT_EQ(pipe.drain(), "");
  }
  {
    // Past the delay but with the rest known to take a moment only.
    Pipe pipe;
    {
      fftmul::ProgressBar bar(pipe.fds[1],
                              {std::chrono::milliseconds(50), std::chrono::seconds(30)});
      bar.progress().plan(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      bar.progress().advance(90);
      EXPECT_FALSE(bar.drawn());
    }
    EXPECT_EQ(pipe.drain(), "");
  }
}

// ---------------------------------------------------------------------------
// The work the strategies report.

struct Report {
  std::uint64_t done;
  std::uint64_t planned;
  std::thread::id thread;
};

struct Recorder {
  std::vector<Report> reports;
  fftmul::Progress progress{&Recorder::listen, this};

  static void listen(void *self, std::uint64_t done, std::uint64_t planned) noexcept {
    static_cast<Recorder *>(self)->reports.push_back({done, planned, std::this_thread::get_id()});
  }
};

// Fails every product the first time it is asked, and passes the right ones
// after: the first attempt of a product is computed again at smaller digits.
int g_checks = 0;
bool fail_first(std::string_view a, std::string_view b, std::string_view p) {
  return g_checks++ > 0 && fftmul::product_matches(a, b, p);
}

TEST(ProgressWork, EveryStrategyReportsItsWorkFromItsOwnThread) {
  std::mt19937_64 rng(5);
  const std::string long_a = oracle::random_digits(300000, rng);
  const std::string long_b = oracle::random_digits(200000, rng);
  const std::string shorter = oracle::random_digits(20000, rng);
  // Leaving their transform partly empty, so computed in pieces.
  const std::string part_a = oracle::random_digits(61440, rng);
  const std::string part_b = oracle::random_digits(61440, rng);
  struct Case {
    const char *name;
    const std::string &a;
    const std::string &b;
    fftmul::MultiplyOptions options;
    bool retried; // the first attempt fails its check
  };
  fftmul::MultiplyOptions halves;
  halves.halves_from_doubles = 16;
  fftmul::MultiplyOptions stored;
  stored.blocks = true;
  stored.block_piece_limbs = 1 << 14;
  fftmul::MultiplyOptions banded = stored;
  banded.block_band = 2;
  fftmul::MultiplyOptions retry;
  retry.check = &fail_first;
  fftmul::MultiplyOptions blocks_retry = stored;
  blocks_retry.check = &fail_first;
  const Case cases[] = {
      {"whole", long_a, long_b, {}, false},
      {"whole square", long_a, long_a, {}, false},
      {"whole in pieces", part_a, part_b, {}, false},
      {"halves", long_a, long_b, halves, false},
      {"halves square", long_b, long_b, halves, false},
      {"pieces", long_a, shorter, {}, false},
      {"blocks", long_a, long_b, stored, false},
      {"blocks square", long_a, long_a, stored, false},
      {"blocks in bands", long_a, long_b, banded, false},
      {"whole, retried", long_a, long_b, retry, true},
      {"blocks, retried", long_a, long_b, blocks_retry, true},
  };
  const std::thread::id here = std::this_thread::get_id();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_checks = 0;
    Recorder recorder;
    fftmul::MultiplyOptions options = c.options;
    options.threads = 4;
    options.progress = &recorder.progress;
    const fftmul::ProductResult r = fftmul::multiply({false, c.a}, {false, c.b}, options);
    ASSERT_EQ(r.status, fftmul::ProductStatus::ok) << r.message;
    EXPECT_EQ(r.digits, oracle::product(c.a, c.b));
    EXPECT_EQ(r.attempts, c.retried ? 2 : 1);
    const std::vector<Report> &reports = recorder.reports;
    ASSERT_GE(reports.size(), 3u);
    // All done in the end, and nothing left planned.
    EXPECT_GT(reports.back().done, 0u);
    EXPECT_EQ(reports.back().done, reports.back().planned);
    EXPECT_EQ(recorder.progress.done(), recorder.progress.planned());
    bool fell = false;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].thread, here) << "report " << i << " came from another thread";
      EXPECT_LE(reports[i].done, reports[i].planned) << "report " << i;
      EXPECT_GE(reports[i].planned, 1u);
      if (i > 0) {
        EXPECT_GE(reports[i].done, reports[i - 1].done);
        // The fraction falls only where an attempt at smaller digits adds
        // its work.
        const auto f = [&](std::size_t k) {
          return static_cast<double>(reports[k].done) / static_cast<double>(reports[k].planned);
        };
        fell = fell || f(i) < f(i - 1);
      }
    }
    EXPECT_EQ(fell, c.retried);
  }
}

// A strategy that runs out of memory, or fails at every digit size, leaves
// nothing planned.
TEST(ProgressWork, AFailedProductLeavesNothingPlanned) {
  std::mt19937_64 rng(6);
  const std::string a = oracle::random_digits(100000, rng);
  const std::string b = oracle::random_digits(90000, rng);
  Recorder recorder;
  fftmul::MultiplyOptions options;
  options.progress = &recorder.progress;
  options.check = [](std::string_view, std::string_view, std::string_view) { return false; };
  options.min_limb_digits = 3;
  const fftmul::ProductResult r = fftmul::multiply({false, a}, {false, b}, options);
  EXPECT_EQ(r.status, fftmul::ProductStatus::unverified);
  EXPECT_GE(r.attempts, 2);
  EXPECT_EQ(recorder.progress.done(), recorder.progress.planned());
}

// ---------------------------------------------------------------------------
// The program.

// Sets an environment variable for the scope of a test, or unsets it.
class Environment {
public:
  Environment(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) {
      old_ = old;
      had_ = true;
    }
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Environment() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

private:
  const char *name_;
  std::string old_;
  bool had_ = false;
};

constexpr char kAtOnce[] = "FFTMUL_PROGRESS_AT_ONCE";

struct TerminalRun {
  int exit_status = -1;
  int signal = 0;
  std::string out;      // standard output, a pipe
  std::string terminal; // what the program wrote to the terminal
};

// Runs the program with standard error on a pseudo-terminal of `columns`
// columns and standard output into a pipe (or on the terminal too, when
// `out_on_terminal`); the bar shows at once when
// `show_at_once`; the address space limited to `address_space` bytes when
// not 0.
TerminalRun run_on_terminal(const std::vector<std::string> &args, unsigned short columns,
                            bool show_at_once, unsigned long long address_space = 0,
                            bool out_on_terminal = false) {
  TerminalRun result;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return result;
  }
  // Opened here, so that it is open from the start to the child's end: the
  // terminal's end reads as closed only once the child has gone.
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    ADD_FAILURE() << "cannot open the pseudo-terminal: " << std::strerror(errno);
    ::close(master);
    return result;
  }
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  EXPECT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
  // Output as it is written, without the newline translation.
  termios mode{};
  EXPECT_EQ(::tcgetattr(terminal, &mode), 0);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  EXPECT_EQ(::tcsetattr(terminal, TCSANOW, &mode), 0);
  int out_pipe[2];
  EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);

  // Everything the child needs, made before it starts: after fork it may
  // only make system calls.
  std::vector<std::string> env_strings;
  for (char **e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, kAtOnce, sizeof kAtOnce - 1) != 0) {
      env_strings.emplace_back(*e);
    }
  }
  if (show_at_once) {
    env_strings.push_back(std::string(kAtOnce) + "=1");
  }
  std::vector<char *> envp;
  for (std::string &s : env_strings) {
    envp.push_back(s.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{kProgram};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &s : argv_strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0) {
      ::_exit(126);
    }
    ::dup2(null, STDIN_FILENO);
    ::dup2(out_on_terminal ? terminal : out_pipe[1], STDOUT_FILENO);
    ::dup2(terminal, STDERR_FILENO);
    if (address_space != 0) {
      const rlimit limit{address_space, address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(terminal);
  ::close(out_pipe[1]);
  // Both until their ends close: the terminal's gives EIO once the child,
  // its only user, is gone.
  pollfd fds[2] = {{master, POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
  std::string *sinks[2] = {&result.terminal, &result.out};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[1 << 16];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  ::close(out_pipe[0]);
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// Operands for each way of computing a product, with the options that take
// it; the blocks through a memory budget too small for the whole product,
// their operands from files, which arguments do not hold.
struct Product {
  const char *name;
  std::vector<std::string> args;
  std::string expected;
};

using ProgressFiles = ScratchDirTest;

TEST_F(ProgressFiles, ShowOnATerminalAndAreErasedAtTheEnd) {
  std::mt19937_64 rng(7);
  const std::string a = oracle::random_digits(60000, rng);
  const std::string b = oracle::random_digits(50000, rng);
  const std::string c = oracle::random_digits(4000, rng);
  // Long enough that the whole product takes more than 12 MiB.
  const std::string d = oracle::random_digits(1000000, rng);
  const std::string e = oracle::random_digits(1000000, rng);
  const Product products[] = {
      {"whole", {a, "-" + b}, "-" + oracle::product(a, b) + "\n"},
      {"pieces", {a, c}, oracle::product(a, c) + "\n"},
      {"blocks",
       {"--memory=12M", "@" + write_file("d", d), "@" + write_file("e", e)},
       oracle::product(d, e) + "\n"},
  };
  for (const Product &p : products) {
    SCOPED_TRACE(p.name);
    const std::vector<std::string> &args = p.args;
    for (const int width : {80, 40, 200}) {
      const auto columns = static_cast<unsigned short>(width);
      SCOPED_TRACE(std::to_string(columns) + " columns");
      const TerminalRun r = run_on_terminal(args, columns, true);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_TRUE(r.out == p.expected) << "standard output differs from the product";
      const std::vector<std::string> lines = drawn_lines(r.terminal, columns, true);
      ASSERT_FALSE(lines.empty());
      // The bar takes the width it is given.
      EXPECT_EQ(lines.front().size(), static_cast<std::size_t>(columns - 1)) << lines.front();
      EXPECT_EQ(r.terminal.find('\n'), std::string::npos);
    }
    // With standard output on the terminal too, the bar is gone before the
    // product starts.
    const TerminalRun shared = run_on_terminal(args, 80, true, 0, true);
    EXPECT_EQ(shared.exit_status, 0);
    const std::size_t product =
        shared.terminal.size() - std::min(shared.terminal.size(), p.expected.size());
    EXPECT_TRUE(shared.terminal.substr(product) == p.expected);
    drawn_lines(shared.terminal.substr(0, product), 80, true);
    // Not with --no-progress, whichever comes last wins.
    std::vector<std::string> quiet = args;
    quiet.insert(quiet.begin(), {"--progress", "--no-progress"});
    const TerminalRun r = run_on_terminal(quiet, 80, true);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(r.out == p.expected);
    EXPECT_EQ(r.terminal, "");
  }
}

// A product that is over before half a second has passed shows nothing, and
// neither does the product of a short operand, which reports no work.
TEST(ProgramProgress, ShortProductsShowNothing) {
  std::mt19937_64 rng(8);
  const std::string a = oracle::random_digits(30000, rng);
  const std::string b = oracle::random_digits(30000, rng);
  const TerminalRun quick = run_on_terminal({a, b}, 80, false);
  EXPECT_EQ(quick.exit_status, 0);
  EXPECT_TRUE(quick.out == oracle::product(a, b) + "\n");
  EXPECT_EQ(quick.terminal, "");
  const TerminalRun linear = run_on_terminal({a, "12345"}, 80, true);
  EXPECT_EQ(linear.exit_status, 0);
  EXPECT_EQ(linear.terminal, "");
}

TEST(ProgramProgress, NothingInAPipeUnlessAskedFor) {
  const Environment at_once(kAtOnce, "1");
  std::mt19937_64 rng(9);
  const std::string a = oracle::random_digits(40000, rng);
  const std::string b = oracle::random_digits(30000, rng);
  const std::string expected = oracle::product(a, b) + "\n";
  for (const auto &options : std::vector<std::vector<std::string>>{
           {}, {"--no-progress"}, {"--progress", "--no-progress"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::vector<std::string> args = options;
    args.insert(args.end(), {a, b});
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(r.out == expected);
    EXPECT_EQ(r.err, "");
  }
  for (const auto &options : std::vector<std::vector<std::string>>{
           {"--progress"}, {"--no-progress", "--progress"}, {"--prog"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::vector<std::string> args = options;
    args.insert(args.end(), {a, b});
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(r.out == expected);
    // A pipe has no width: 80 columns.
    const std::vector<std::string> lines = drawn_lines(r.err, 80, true);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().size(), 79u);
  }
  // The options take no value.
  const RunResult r = fftmul({"--progress=yes", a, b});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err.rfind(kProgram + ": option '--progress' doesn't allow an argument\n", 0), 0u)
      << r.err;
}

TEST(ProgramProgress, HelpNamesTheOptions) {
  const RunResult r = fftmul({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("\n      --progress   show a long product's progress"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n      --no-progress\n"), std::string::npos) << r.out;
}

// Memory that runs out once the bar is up: the bar is erased, and the
// message starts at the start of the line. The address space is raised until
// the product is computed, so that the failure falls on each of the
// product's allocations in turn.
TEST(ProgramProgress, ErasedBeforeAnErrorMessage) {
#ifdef PROGRESS_SHADOW_MEMORY
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
  std::mt19937_64 rng(10);
  const std::string a = oracle::random_digits(100000, rng);
  const std::string b = oracle::random_digits(100000, rng);
  const std::string expected = oracle::product(a, b) + "\n";
  int failures_with_bar = 0;
  bool computed = false;
  for (unsigned long long limit = 4ull << 20; limit <= (256ull << 20) && !computed;
       limit += 128 << 10) {
    const TerminalRun r = run_on_terminal({"-j1", "--memory=1G", a, b}, 80, true, limit);
    if (r.exit_status == 0) {
      EXPECT_TRUE(r.out == expected);
      computed = true;
      continue;
    }
    const std::size_t message = r.terminal.find(kProgram + ": ");
    if (r.exit_status != 1 || message == std::string::npos || message == 0) {
      continue; // the program could not start, or failed before the bar
    }
    SCOPED_TRACE("address space of " + std::to_string(limit) + " bytes");
    ++failures_with_bar;
    drawn_lines(r.terminal.substr(0, message), 80, true);
    const std::string text = r.terminal.substr(message);
    EXPECT_NE(text.find("out of memory"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(computed);
  EXPECT_GE(failures_with_bar, 1);
}

} // namespace
