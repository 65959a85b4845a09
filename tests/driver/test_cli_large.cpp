// Long operands through files and standard input, with GMP as the oracle.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "program.h"
#include "scratch_dir.h"
#include "tests/support/gmp_oracle.h"

namespace {

using namespace program_test;

// Decimal digits from a fixed seed, the first one non-zero.
std::string random_digits(std::size_t count, unsigned seed) {
  std::mt19937_64 rng(seed);
  return oracle::random_digits(count, rng);
}

// The product of two signed decimal strings, by GMP, with a newline.
std::string gmp_product(const std::string &a, const std::string &b) {
  return oracle::product(a, b) + "\n";
}

using LargeOperands = ScratchDirTest;

TEST_F(LargeOperands, FilesMatchGmp) {
  const std::string a = random_digits(100000, 1);
  const std::string b = random_digits(100000, 2);
  const std::string expected = gmp_product(a, "-" + b);
  // Leading zeros, a sign and white space of every kind around the digits.
  const std::string a_path = write_file("a", a + "\n");
  const std::string b_path = write_file("b", " \t-000000" + b + "\r\n\f\v");

  const RunResult r = fftmul({"@" + a_path, "@" + b_path});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.size(), expected.size());
  EXPECT_TRUE(r.out == expected) << "the product differs from GMP's";
}

TEST_F(LargeOperands, StandardInputMatchesGmp) {
  // Unbalanced lengths, and more than one read's worth through the pipe.
  const std::string a = random_digits(300000, 3);
  const std::string b = random_digits(50, 4);
  const std::string b_path = write_file("b", b);
  RunOptions piped;
  piped.input = "-" + a + "\n";

  const RunResult r = fftmul({"@" + b_path, "-"}, piped);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == gmp_product(b, "-" + a)) << "the product differs from GMP's";

  // A square, read from standard input redirected from a file.
  RunOptions from_file;
  from_file.stdin_path = write_file("a", a);
  const RunResult square = fftmul({"-", "@" + from_file.stdin_path}, from_file);
  EXPECT_EQ(square.exit_status, 0);
  EXPECT_TRUE(square.out == gmp_product(a, a)) << "the square differs from GMP's";
}

TEST_F(LargeOperands, LongProductToAFileAndToAFullDevice) {
  const std::string a = random_digits(200000, 5);
  const std::string a_path = write_file("a", a);
  const std::string out_path = (dir_ / "product").string();

  RunOptions to_file;
  to_file.stdout_path = out_path;
  RunResult r = fftmul({"@" + a_path, "-7"}, to_file);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  std::ifstream in(out_path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == gmp_product(a, "-7")) << "the product differs from GMP's";

  RunOptions full;
  full.stdout_path = "/dev/full";
  r = fftmul({"@" + a_path, "@" + a_path}, full);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;

  RunOptions gone;
  gone.stdout_reader_gone = true;
  r = fftmul({"@" + a_path, "@" + a_path}, gone);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
}

} // namespace
