// Products beyond the memory budget through the program: operand files used
// in place, standard input copied to a temporary file, the product's digits
// in a temporary file in $TMPDIR, which is gone on every exit path, against
// GMP.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "program.h"
#include "scratch_dir.h"
#include "tests/support/gmp_oracle.h"

#if defined(__SANITIZE_ADDRESS__)
#define BEYOND_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BEYOND_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// The address sanitizer keeps SIGBUS to itself and reports it in its own
// words, so a file cut short under the program is left out under it.
#ifdef BEYOND_ADDRESS_SANITIZER
constexpr bool kOwnBusHandler = false;
#else
constexpr bool kOwnBusHandler = true;
#endif

using namespace program_test;

// Operands of 3,000,000 digits and a budget of 32 MiB: each operand is
// more than a sixteenth of the budget, so it stays in its file, and the whole
// product (about 38 MiB) does not fit, so the product is computed in bands
// of blocks with its digits in a temporary file.
constexpr std::size_t kDigits = 3000000;
const std::string kSmallBudget = "--memory=32M";

class BeyondMemory : public ScratchDirTest {
protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    std::mt19937_64 rng(21);
    a_ = oracle::random_digits(kDigits, rng);
    b_ = oracle::random_digits(kDigits - 1000, rng);
    a_path_ = write_file("a", a_ + "\n");
    b_path_ = write_file("b", "-" + b_ + "\n");
    tmp_ = path("tmp");
    std::filesystem::create_directory(tmp_);
    const char *saved = std::getenv("TMPDIR");
    had_tmpdir_ = saved != nullptr;
    saved_ = had_tmpdir_ ? saved : "";
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_) {
      ::setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    ScratchDirTest::TearDown();
  }
  const std::string &expected() {
    if (expected_.empty()) {
      expected_ = oracle::product(a_, "-" + b_) + "\n";
    }
    return expected_;
  }
  bool tmp_empty() const {
    return std::filesystem::is_empty(tmp_);
  }
  // Whether process pid holds a file of the temporary directory open.
  bool holds_temporary_file(pid_t pid) const {
    std::error_code ignored;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto &entry : std::filesystem::directory_iterator(fds, ignored)) {
      const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
      if (target.rfind(tmp_ + "/", 0) == 0) {
        return true;
      }
    }
    return false;
  }
  std::string a_, b_, a_path_, b_path_, tmp_, expected_;
  bool had_tmpdir_ = false;
  std::string saved_;
};

TEST_F(BeyondMemory, OperandFilesInPlaceAndTheProductThroughATemporaryFile) {
  const RunResult r = fftmul({kSmallBudget, "--verbose", "@" + a_path_, "@" + b_path_});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("in blocks"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("operands mapped from files"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the product's digits in a temporary file in '" + tmp_ + "'"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.size(), expected().size());
  EXPECT_TRUE(r.out == expected()) << "the product differs from GMP's";
  EXPECT_TRUE(tmp_empty());

  // The same product from files straight to a file, copied by the system.
  RunOptions to_file;
  to_file.stdout_path = path("product");
  const RunResult filed = fftmul({kSmallBudget, "@" + a_path_, "@" + b_path_}, to_file);
  EXPECT_EQ(filed.exit_status, 0) << filed.err;
  std::ifstream in(to_file.stdout_path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == expected()) << "the product in the file differs from GMP's";
}

TEST_F(BeyondMemory, StandardInputBeyondTheBudgetGoesToATemporaryFile) {
  RunOptions piped;
  piped.input = "-" + b_ + "\n";
  const RunResult r = fftmul({kSmallBudget, "--verbose", "@" + a_path_, "-"}, piped);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("operands mapped from files"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out == expected()) << "the product differs from GMP's";
  EXPECT_TRUE(tmp_empty());
}

TEST_F(BeyondMemory, TemporaryFileGoneAfterAFailure) {
  RunOptions full;
  full.stdout_path = "/dev/full";
  const RunResult r = fftmul({kSmallBudget, "@" + a_path_, "@" + b_path_}, full);
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(tmp_empty());
}

// Killed while it holds its temporary files, the program leaves nothing
// behind: they lost their names as soon as they were made.
TEST_F(BeyondMemory, TemporaryFileGoneAfterASignal) {
  for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    bool seen = false;
    RunOptions options;
    options.while_running = [&](pid_t pid) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!seen && std::chrono::steady_clock::now() < deadline) {
        seen = holds_temporary_file(pid);
        if (!seen) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      ::kill(pid, sig);
    };
    const RunResult r = fftmul({kSmallBudget, "@" + a_path_, "@" + b_path_}, options);
    EXPECT_TRUE(seen) << "the program never held a temporary file";
    EXPECT_EQ(r.signal, sig);
    EXPECT_TRUE(tmp_empty());
  }
}

TEST_F(BeyondMemory, UnwritableTemporaryDirectory) {
  const std::string not_a_dir = write_file("plain", "x");
  ::setenv("TMPDIR", not_a_dir.c_str(), 1);
  const std::string where = "cannot create a temporary file in '" + not_a_dir + "'";
  RunResult r = fftmul({kSmallBudget, "@" + a_path_, "@" + b_path_});
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find(where + " for the product's digits: Not a directory"), std::string::npos)
      << r.err;

  RunOptions piped;
  piped.input = b_;
  r = fftmul({kSmallBudget, "@" + a_path_, "-"}, piped);
  expect_one_line_failure(r, 1);
  EXPECT_NE(r.err.find("standard input: " + where), std::string::npos) << r.err;

  // Products that fit need no temporary file.
  r = fftmul({"@" + a_path_, "@" + b_path_});
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

// An operand file used in place that changes before the product is out
// fails the run: the digits multiplied may not be those that were read. A
// file cut short under the mapping is a fault where its bytes are read,
// said in one line too, unless the check at the end sees the change first.
TEST_F(BeyondMemory, OperandFileChangedWhileItIsUsed) {
  for (const bool cut : {false, true}) {
    if (cut && !kOwnBusHandler) {
      continue;
    }
    SCOPED_TRACE(cut ? "cut short" : "grown");
    RunOptions options;
    options.while_running = [&](pid_t pid) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!holds_temporary_file(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (cut) {
        std::filesystem::resize_file(a_path_, 10);
      } else {
        std::ofstream(a_path_, std::ios::binary | std::ios::app) << " ";
      }
    };
    const RunResult r = fftmul({kSmallBudget, "@" + a_path_, "@" + b_path_}, options);
    expect_one_line_failure(r, 1);
    const bool changed =
        r.err.find("file '" + a_path_ + "' changed while it was being") != std::string::npos;
    const bool faulted = cut && r.err.find("a file in use was cut short") != std::string::npos;
    EXPECT_TRUE(changed || faulted) << r.err;
    write_file("a", a_ + "\n");
  }
}

} // namespace
