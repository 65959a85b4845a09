// The fftmul program run as a process: products, operand errors, the command
// line, operands from files and standard input, and output errors.
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program.h"
#include "scratch_dir.h"

namespace {

using namespace program_test;

std::string usage(const std::string &name = kProgram) {
  return "Usage: " + name + " [OPTION]... N1 N2\n";
}

// What follows the message of a usage error: the usage line and where to
// find help.
std::string usage_tail(const std::string &name = kProgram) {
  return usage(name) + "Try '" + name + " --help' for more information.\n";
}

using FilesTest = ScratchDirTest;

struct ProductCase {
  const char *a;
  const char *b;
  const char *product;
};

// The cases where a 32-bit multiplier wraps, clamps or folds, with their exact
// products, and the operand forms that must all be accepted.
TEST(Product, PrintsTheExactProduct) {
  const ProductCase cases[] = {
      {"300", "7", "2100"},
      {"7", "300", "2100"},
      {"-300", "7", "-2100"},
      {"7", "-300", "-2100"},
      {"-300", "-7", "2100"},
      {"0", "123456789", "0"},
      {"123456789", "0", "0"},
      {"0", "-5", "0"},
      {"-0", "5", "0"},
      {"-0", "-5", "0"},
      {"1000", "1000", "1000000"},
      {"65535", "65535", "4294836225"},
      {"46341", "46341", "2147488281"},
      {"2147483647", "2", "4294967294"},
      {"65536", "65536", "4294967296"},
      {"99999", "99999", "9999800001"},
      {"-2147483648", "2", "-4294967296"},
      {"2147483647", "2147483647", "4611686014132420609"},
      {"-2147483648", "-2147483648", "4611686018427387904"},
      {"99999999999", "3", "299999999997"},
      {"-99999999999", "3", "-299999999997"},
      {"  12", "3", "36"},
      {"\t\n\v\f\r 12 \t\n\v\f\r", "3", "36"},
      {"+12", "+3", "36"},
      {"00012", "0003", "36"},
      {"-0000", "0000", "0"},
      {"1", "1", "1"},
      {"-1", "1", "-1"},
      {"18446744073709551616", "18446744073709551616", "340282366920938463463374607431768211456"},
  };
  for (const ProductCase &c : cases) {
    SCOPED_TRACE(std::string("'") + c.a + "' x '" + c.b + "'");
    const RunResult r = fftmul({c.a, c.b});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, std::string(c.product) + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(Product, DoubleDashEndsOptions) {
  RunResult r = fftmul({"--", "-5", "3"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "-15\n");
  r = fftmul({"-5", "--", "-3"});
  EXPECT_EQ(r.out, "15\n");
  // After "--" an option is an operand, and a malformed one.
  r = fftmul({"--", "-h", "3"});
  expect_one_line_failure(r, 2);
  EXPECT_NE(r.err.find("'-h'"), std::string::npos) << r.err;
  r = fftmul({"--", "--", "3"});
  expect_one_line_failure(r, 2);
}

struct BadOperand {
  const char *text;
  const char *reason; // part of the message
};

TEST(OperandErrors, NameTheOperandAndTheFault) {
  const BadOperand cases[] = {
      {"12abc", "unexpected character 'a' at byte 3"},
      {"abc", "unexpected character 'a' at byte 1"},
      {"", "empty"},
      {"   ", "only white space"},
      {"+", "no digits"},
      {"-", nullptr}, // standard input, here /dev/null: an empty operand
      {"1e5", "'e' at byte 2"},
      {"0x10", "'x' at byte 2"},
      {"1 2", "'2' at byte 3"},
      {"+-3", "'-' at byte 2"},
      {"--3", nullptr}, // an unrecognized option
      {"3-", "'-' at byte 2"},
      {"1,000", "',' at byte 2"},
      {"1.5", "'.' at byte 2"},
  };
  for (const BadOperand &c : cases) {
    for (const bool first : {true, false}) {
      SCOPED_TRACE(std::string("'") + c.text + "' as operand " + (first ? "1" : "2"));
      const RunResult r = first ? fftmul({c.text, "7"}) : fftmul({"7", c.text});
      EXPECT_EQ(r.exit_status, 2);
      EXPECT_EQ(r.out, "");
      if (c.reason == nullptr) {
        continue;
      }
      expect_one_line_failure(r, 2);
      EXPECT_NE(r.err.find(std::string("operand '") + c.text + "'"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
  }
}

TEST(OperandErrors, MessageEscapesAndShortensTheOperand) {
  RunResult r = fftmul({"1\x01\x7f\xff'\\", "2"});
  expect_one_line_failure(r, 2);
  EXPECT_NE(r.err.find("'1\\x01\\x7f\\xff\\'\\\\'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("'\\x01' at byte 2"), std::string::npos) << r.err;

  // An Arabic-Indic digit three is not a decimal digit here.
  r = fftmul({"\xd9\xa3", "2"});
  expect_one_line_failure(r, 2);
  EXPECT_NE(r.err.find("operand '\\xd9\\xa3' is not a decimal integer"), std::string::npos)
      << r.err;

  r = fftmul({"12\n3", "2"});
  expect_one_line_failure(r, 2);
  EXPECT_NE(r.err.find("'12\\n3'"), std::string::npos) << r.err;

  const std::string long_operand = std::string(5000, '7') + "x";
  r = fftmul({"2", long_operand});
  expect_one_line_failure(r, 2);
  EXPECT_LT(r.err.size(), 300u) << r.err;
  EXPECT_NE(r.err.find("(5001 bytes)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("'x' at byte 5001"), std::string::npos) << r.err;
}

// What is wrong first, then the usage line and where to find help, as GNU
// tools do.
TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "missing operand"},
      {{"1"}, "missing operand"},
      {{"--"}, "missing operand"},
      {{"--", "1"}, "missing operand"},
      {{"-j", "2", "1"}, "missing operand"},
      {{"1", "2", "3"}, "extra operand '3'"},
      {{"1", "--", "2", "3", "4"}, "extra operand '3'"},
      {{"-", "-", "-"}, "extra operand '-'"},
      {{"1", "2", "a\nb\x1b"}, "extra operand 'a\\nb\\x1b'"},
      {{"-", "-"}, "only one operand can be read from standard input ('-')"},
      {{"--frobnicate", "1", "2"}, "unrecognized option '--frobnicate'"},
      {{"1", "2", "--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--vers=1"}, "option '--version' doesn't allow an argument"},
      {{"--frobnicate", "--help"}, "unrecognized option '--frobnicate'"},
      {{"--help", "--frobnicate"}, "unrecognized option '--frobnicate'"},
      {{"--x\ny\x1b", "1", "2"}, "unrecognized option '--x\\ny\\x1b'"},
      {{"1", "2", "-j"}, "option requires an argument -- 'j'"},
      {{"1", "2", "--threads"}, "option '--threads' requires an argument"},
      // A single "-" and a letter is an option, whatever follows it; only a
      // digit after the "-" makes a number.
      {{"-v", "1", "2"}, "invalid option -- 'v'"},
      {{"-x", "1"}, "invalid option -- 'x'"},
      {{"1", "-hx", "2"}, "invalid option -- 'x'"},
      {{"- 3", "1"}, "invalid option -- ' '"},
      {{"-+3", "1"}, "invalid option -- '+'"},
      {{"-\x01", "1"}, "invalid option -- '\\x01'"},
  };
  for (const auto &[args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kProgram + ": " + message + "\n" + usage_tail());
  }
}

TEST(CommandLine, UsageWithoutInvocationName) {
  RunOptions options;
  options.empty_argv = true;
  const RunResult r = fftmul({}, options);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fftmul: missing operand\n" + usage_tail("fftmul"));
}

// A name with a newline or an escape character in it would split or garble
// the lines: the prefix, the usage line, the hint and the help show it
// escaped alike.
TEST(CommandLine, InvocationNameIsEscapedEverywhere) {
  RunOptions options;
  options.argv0 = "my\nfft\x1b[2Jmul'";
  const std::string shown = "my\\nfft\\x1b[2Jmul\\'";
  RunResult r = fftmul({"1"}, options);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, shown + ": missing operand\n" + usage_tail(shown));

  r = fftmul({"x", "1"}, options);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err.rfind(shown + ": operand 'x' is not a decimal integer", 0), 0u) << r.err;

  r = fftmul({"--help"}, options);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.rfind(usage(shown), 0), 0u) << r.out;
}

TEST(CommandLine, Help) {
  for (const auto &args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"3", "-h"}, {"1", "2", "3", "--help"}, {"-h", "--version"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(usage(), 0), 0u) << r.out;
    for (const char *topic : {"@FILE", "@<(command)", "  -  ", "standard input", "-j, --threads=N",
                              "Exit status", "--version"}) {
      EXPECT_NE(r.out.find(topic), std::string::npos) << topic;
    }
    // It ends with where the documentation is.
    const std::size_t last_line = r.out.rfind('\n', r.out.size() - 2);
    EXPECT_NE(r.out.find("fftmul(1)", last_line), std::string::npos) << r.out;
  }
}

// Long options may be shortened to any unambiguous prefix, and options
// stand anywhere among the operands, which may be negative numbers.
TEST(CommandLine, OptionsAmongOperands) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> products = {
      {{"--thr=3", "6", "-7"}, "-42\n"},     {{"--t", "2", "6", "-7"}, "-42\n"},
      {{"-5", "-j2", "-3"}, "15\n"},         {{"-0", "5"}, "0\n"},
      {{"-00012", "-j", "1", "-3"}, "36\n"}, {{"-5", "--", "-3"}, "15\n"},
  };
  for (const auto &[args, out] : products) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
  }
  for (const auto &args :
       std::vector<std::vector<std::string>>{{"--vers"}, {"--versi", "1", "2"}}) {
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.rfind("fftmul " FFTMUL_VERSION "\n", 0), 0u) << r.out;
  }
  const RunResult r = fftmul({"--he"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.rfind(usage(), 0), 0u) << r.out;

  // A number that starts with "-" and a digit but is none is refused as an
  // operand.
  const RunResult bad = fftmul({"-5x", "2"});
  expect_one_line_failure(bad, 2);
  EXPECT_NE(bad.err.find("operand '-5x' is not a decimal integer: unexpected character 'x' at "
                         "byte 3"),
            std::string::npos)
      << bad.err;
}

TEST(CommandLine, Version) {
  const std::string text = "fftmul " FFTMUL_VERSION "\n"
                           "Copyright (c) 2026 the fftmul developers\n"
                           "License BSD-3-Clause: <https://opensource.org/licenses/BSD-3-Clause>\n";
  for (const auto &args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--version", "--help"}}) {
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(text, 0), 0u) << r.out;
  }
}

TEST(CommandLine, ThreadCounts) {
  const std::vector<std::vector<std::string>> accepted = {
      {"-j", "1", "6", "-7"},       {"-j4", "6", "-7"},      {"--threads", "4096", "6", "-7"},
      {"--threads=2", "6", "-7"},   {"6", "-7", "-j", "08"}, {"-j", "3", "-j", "1", "6", "-7"},
      {"-j", "2", "--", "6", "-7"},
  };
  for (const auto &args : accepted) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "-42\n");
    EXPECT_EQ(r.err, "");
  }

  // One line naming the value, as for any other bad value; the first bad
  // value on the line is the one named, before --help is looked at.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"-j", "0", "6", "7"}, "'0'"},
      {{"-j0", "6", "7"}, "'0'"},
      {{"--threads=-1", "6", "7"}, "'-1'"},
      {{"--threads", "-1", "6", "7"}, "'-1'"},
      {{"-j", "x", "6", "7"}, "'x'"},
      {{"-j", "4x", "6", "7"}, "'4x'"},
      {{"-j", "+4", "6", "7"}, "'+4'"},
      {{"-j", " 4", "6", "7"}, "' 4'"},
      {{"-j", "4097", "6", "7"}, "'4097'"},
      {{"-j", "99999999999999999999", "6", "7"}, "'99999999999999999999'"},
      {{"--threads=", "6", "7"}, "''"},
      {{"-j", "--", "6", "7"}, "'--'"},
      {{"-j", "\n", "6", "7"}, "'\\n'"},
      {{"-j", "0", "-j", "x", "--help"}, "'0'"},
  };
  for (const auto &[args, value] : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = fftmul(args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kProgram + ": invalid number of threads " + value +
                         ": it must be a whole number from 1 to 4096\n");
  }

  // After "--" the option is an operand.
  const RunResult r = fftmul({"--", "-j", "2"});
  expect_one_line_failure(r, 2);
  EXPECT_NE(r.err.find("operand '-j' is not a decimal integer"), std::string::npos) << r.err;
}

// The threads of the process `pid` now, from /proc.
int threads_of(pid_t pid) {
  std::error_code error;
  int count = 0;
  for (auto it =
           std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// A thread count above the processors that the process may use runs on
// those processors: a product that -j 4096 would give hundreds of threads
// uses no more than the two processors of its affinity mask.
TEST_F(FilesTest, ThreadsBeyondTheProcessorsUseTheProcessors) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  int processors = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && processors < 2; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &two);
      ++processors;
    }
  }
  std::mt19937_64 rng(17);
  std::uniform_int_distribution<int> digit('1', '9');
  std::string a(1 << 20, '1');
  for (char &c : a) {
    c = static_cast<char>(digit(rng));
  }
  const std::string path = write_file("a", a);

  // The child inherits the mask of the thread that starts it.
  ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
  int most = 0;
  RunOptions options;
  // To a file: the child must not wait for a reader while it is watched.
  options.stdout_path = path + ".product";
  options.while_running = [&](pid_t pid) {
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid) {
        return;
      }
      most = std::max(most, threads_of(pid));
      ::usleep(200);
    }
  };
  const RunResult r = fftmul({"-j", "4096", "@" + path, "@" + path}, options);
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_GE(std::filesystem::file_size(options.stdout_path), 2 * a.size());
  EXPECT_LE(most, processors);
}

TEST_F(FilesTest, MemoryBudgetAndVerbose) {
  // Within a budget the product is the same; --verbose says how it was
  // computed, on one line of standard error.
  const std::string a = "@" + write_file("a", "9" + std::string(300000, '7'));
  const std::string b = "@" + write_file("b", "8" + std::string(250000, '3'));
  const RunResult fast = fftmul({"--verbose", a, b});
  ASSERT_EQ(fast.exit_status, 0) << fast.err;
  EXPECT_NE(fast.err.find(kProgram + ": product as one product"), std::string::npos) << fast.err;
  EXPECT_EQ(std::count(fast.err.begin(), fast.err.end(), '\n'), 1) << fast.err;
  // Too little memory for the whole product at once: blocks.
  const RunResult small = fftmul({"--memory=7M", "--verbose", a, b});
  ASSERT_EQ(small.exit_status, 0) << small.err;
  EXPECT_EQ(small.out, fast.out);
  EXPECT_NE(small.err.find("in blocks"), std::string::npos) << small.err;
  EXPECT_EQ(fftmul({"--memory", "1G", a, b}).out, fast.out);
  EXPECT_EQ(fftmul({"--memory", "1G", a, b}).err, "");

  // Too little for any way: refused, naming the least.
  const RunResult refused = fftmul({"--memory=1M", a, b});
  expect_one_line_failure(refused, 1);
  EXPECT_NE(refused.err.find("they need at least"), std::string::npos) << refused.err;

  for (const std::string size : {"0", "12X", "1.5G", "", "-4M", "99999999999999999999"}) {
    SCOPED_TRACE(size);
    const RunResult r = fftmul({"--memory=" + size, "2", "3"});
    expect_one_line_failure(r, 2);
    EXPECT_EQ(r.err.rfind(kProgram + ": invalid memory size '" + size + "'", 0), 0u) << r.err;
  }
  // --v could be either.
  const RunResult ambiguous = fftmul({"--v", "2", "3"});
  EXPECT_EQ(ambiguous.exit_status, 2);
  EXPECT_NE(ambiguous.err.find("ambiguous"), std::string::npos) << ambiguous.err;
}

TEST_F(FilesTest, OperandsFromFilesAndStandardInput) {
  const std::string a = write_file("a", "12345678901234567890\n");
  const std::string b = write_file("b", "\r\n  -0000987654321 \r\n\r\n");
  const std::string product = "-12193263112482853211126352690";

  RunResult r = fftmul({"@" + a, "@" + b});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, product + "\n");
  EXPECT_EQ(r.err, "");

  RunOptions piped;
  piped.input = "12345678901234567890";
  r = fftmul({"-", "@" + b}, piped);
  EXPECT_EQ(r.out, product + "\n");
  r = fftmul({"-987654321", "-"}, piped);
  EXPECT_EQ(r.out, product + "\n");

  RunOptions from_file;
  from_file.stdin_path = b;
  r = fftmul({"-", "12345678901234567890"}, from_file);
  EXPECT_EQ(r.out, product + "\n");

  // The same text is an operand, not a file name, without the "@".
  r = fftmul({a, "2"});
  expect_one_line_failure(r, 2);
}

TEST_F(FilesTest, MalformedFileContent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty"},
      {"\n", "only white space"},
      {"12\n13\n", "'1' at byte 4"},
      {"12x", "'x' at byte 3"},
      {std::string("12\0", 3), "'\\x00' at byte 3"},
      {"--12", "'-' at byte 2"},
  };
  int index = 0;
  for (const auto &[content, reason] : cases) {
    SCOPED_TRACE(::testing::PrintToString(content));
    const std::string path = write_file("bad" + std::to_string(index++), content);
    RunResult r = fftmul({"@" + path, "2"});
    expect_one_line_failure(r, 2);
    EXPECT_NE(r.err.find("file '" + path + "'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;

    RunOptions piped;
    piped.input = content;
    r = fftmul({"2", "-"}, piped);
    expect_one_line_failure(r, 2);
    EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
  }
}

TEST_F(FilesTest, UnreadableInputs) {
  const std::string missing = (dir_ / "missing").string();
  RunResult r = fftmul({"2", "@" + missing});
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find("file '" + missing + "': No such file or directory"), std::string::npos)
      << r.err;

  r = fftmul({"@" + dir_.string(), "2"});
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find("file '" + dir_.string() + "': Is a directory"), std::string::npos) << r.err;

  r = fftmul({"@", "2"});
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find("file '': No such file or directory"), std::string::npos) << r.err;

  RunOptions directory_stdin;
  directory_stdin.stdin_path = dir_.string();
  r = fftmul({"-", "2"}, directory_stdin);
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find("standard input: Is a directory"), std::string::npos) << r.err;

  RunOptions no_stdin;
  no_stdin.close_stdin = true;
  r = fftmul({"-", "2"}, no_stdin);
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find("standard input: Bad file descriptor"), std::string::npos) << r.err;

  // The first failing operand is the one reported.
  r = fftmul({"@" + missing, "abc"});
  expect_one_line_failure(r, 1);
  r = fftmul({"abc", "@" + missing});
  expect_one_line_failure(r, 2);
}

// Two operand files long enough for threads are read at once, the second on
// a thread of its own: the product is the same, and the first operand's
// failure is the one reported, whichever comes first.
TEST_F(FilesTest, LongOperandFilesReadAtOnce) {
  constexpr std::size_t kDigits = 600000; // more than 2^19 bytes a file
  const std::string nines = write_file("nines", std::string(kDigits, '9') + "\n");
  const std::string bad_a = write_file("bad_a", std::string(kDigits, '7') + "x\n");
  const std::string bad_b = write_file("bad_b", std::string(kDigits, '3') + "y\n");

  // (10^n - 1)^2 = 9...98 0...01.
  const RunResult r = fftmul({"@" + nines, "@" + nines});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kDigits - 1, '9') + "8" + std::string(kDigits - 1, '0') + "1\n");

  const struct {
    std::string first, second, named;
  } cases[] = {
      {nines, bad_b, bad_b},
      {bad_a, nines, bad_a},
      {bad_a, bad_b, bad_a},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    const RunResult bad = fftmul({"@" + c.first, "@" + c.second});
    expect_one_line_failure(bad, 2);
    EXPECT_NE(bad.err.find("file '" + c.named + "'"), std::string::npos) << bad.err;
  }
}

TEST_F(FilesTest, FileWithoutReadPermission) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not stop root from reading";
  }
  const std::string path = write_file("unreadable", "12\n");
  std::filesystem::permissions(path, std::filesystem::perms::none);
  const RunResult r = fftmul({"@" + path, "2"});
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find("file '" + path + "': Permission denied"), std::string::npos) << r.err;
}

TEST_F(FilesTest, TerabyteFileIsRefusedAtItsFirstBadByte) {
  // A sparse terabyte of NULs: reading it would take far longer than the
  // test runs, and it is no operand from its first byte.
  const std::string path = write_file("huge", "");
  ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
  RunResult r = fftmul({"@" + path, "2"});
  expect_one_line_failure(r, 2);
  EXPECT_NE(r.err.find("file '" + path + "' is not a decimal integer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("at byte 1"), std::string::npos) << r.err;

  RunOptions from_file;
  from_file.stdin_path = path;
  r = fftmul({"2", "-"}, from_file);
  expect_one_line_failure(r, 2);
  EXPECT_NE(r.err.find("standard input is not a decimal integer"), std::string::npos) << r.err;
}

TEST(Output, WriteErrorsAreReported) {
  for (const auto &args : std::vector<std::vector<std::string>>{{"6", "7"}, {"--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunResult r = fftmul(args, full);
    expect_one_line_failure(r, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;

    RunOptions closed;
    closed.close_stdout = true;
    r = fftmul(args, closed);
    expect_one_line_failure(r, 1);
    EXPECT_NE(r.err.find("Bad file descriptor"), std::string::npos) << r.err;
  }
}

TEST(Output, PipeWithoutReaderEndsQuietly) {
  RunOptions gone;
  gone.stdout_reader_gone = true;
  for (const auto &args : std::vector<std::vector<std::string>>{{"6", "7"}, {"--version"}}) {
    const RunResult r = fftmul(args, gone);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
}

} // namespace
