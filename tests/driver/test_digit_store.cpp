// Digits kept in files: the temporary files, the mappings whose pages are
// given back, the store of a product's digits, and products whose operands
// and digits lie in files, against GMP.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/core/digit_store.h"
#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"

namespace {

using fftmul::DigitStore;
using fftmul::FileMapping;
using fftmul::MultiplyOptions;
using fftmul::ProductResult;
using fftmul::ProductStatus;
using fftmul::StorageError;
using fftmul::TemporaryFile;

// A scratch directory as $TMPDIR for the test, both removed afterwards.
class DigitFiles : public ::testing::Test {
protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("fftmul_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const char *saved = std::getenv("TMPDIR");
    had_tmpdir_ = saved != nullptr;
    saved_ = had_tmpdir_ ? saved : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_) {
      ::setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool dir_empty() const {
    return std::filesystem::is_empty(dir_);
  }
  std::filesystem::path dir_;
  bool had_tmpdir_ = false;
  std::string saved_;
};

TEST_F(DigitFiles, TemporaryFilesHaveNoNameAndOnlyTheirOwner) {
  EXPECT_EQ(fftmul::temporary_directory(), dir_.string());
  TemporaryFile file("for a test");
  ASSERT_TRUE(file.open());
  struct stat st {};
  ASSERT_EQ(::fstat(file.fd(), &st), 0);
  EXPECT_EQ(st.st_nlink, 0u) << "the file kept its name";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(dir_empty());

  // A directory that cannot take a file is named in one line.
  ::setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
  try {
    TemporaryFile nowhere("for the product's digits");
    ADD_FAILURE() << "a file was made in a missing directory";
  } catch (const StorageError &e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("cannot create a temporary file in '" + (dir_ / "missing").string() +
                           "' for the product's digits: No such file or directory"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(fftmul::temporary_directory(), "/tmp");
}

// Pages given back come again from the file, written ones included; other
// memory is never given back, for it would come back as zeros.
TEST_F(DigitFiles, ReleasedPagesKeepWhatTheyHeld) {
  TemporaryFile file("for a test");
  constexpr std::size_t kBytes = std::size_t{1} << 20;
  ASSERT_EQ(::ftruncate(file.fd(), kBytes), 0);
  const FileMapping map(file.fd(), kBytes, true, "a test file");
  for (std::size_t i = 0; i < kBytes; ++i) {
    map.data()[i] = static_cast<char>('0' + i % 7);
  }
  fftmul::release_pages(map.data() + 1, kBytes - 1); // all but the first page
  for (std::size_t i = 0; i < kBytes; ++i) {
    ASSERT_EQ(map.data()[i], static_cast<char>('0' + i % 7)) << i;
  }
  char byte = 0;
  ASSERT_EQ(::pread(file.fd(), &byte, 1, kBytes - 1), 1);
  EXPECT_EQ(byte, static_cast<char>('0' + (kBytes - 1) % 7));

  void *p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  auto *anonymous = static_cast<char *>(p);
  std::fill(anonymous, anonymous + kBytes, '9');
  fftmul::release_pages(anonymous, kBytes);
  EXPECT_EQ(anonymous[kBytes / 2], '9');
  ::munmap(p, kBytes);
}

TEST_F(DigitFiles, StoreInAFile) {
  DigitStore digits = DigitStore::in_file();
  ASSERT_TRUE(digits.file_backed());
  EXPECT_TRUE(digits.empty());
  const std::string text = "000" + std::string(100000, '8') + "1";
  digits.allocate(text.size());
  std::copy(text.begin(), text.end(), digits.data());
  digits.strip_leading_zeros();
  EXPECT_TRUE(digits == std::string_view(text).substr(3));
  EXPECT_EQ(digits.file_offset(), 3u);
  std::string from_file(digits.size(), ' ');
  ASSERT_EQ(::pread(digits.fd(), from_file.data(), from_file.size(), 3),
            static_cast<ssize_t>(from_file.size()));
  EXPECT_EQ(from_file, text.substr(3));
  // Sized again, the earlier digits are given up; all zeros keep one.
  digits.allocate(5);
  std::copy_n("00000", 5, digits.data());
  digits.strip_leading_zeros();
  EXPECT_TRUE(digits == "0");
  digits.clear();
  EXPECT_FALSE(digits.file_backed());
  EXPECT_TRUE(dir_empty());
}

// Every strategy that can write its digits to a file gives GMP's product
// there; the whole product keeps its digits in memory.
TEST_F(DigitFiles, ProductsWithTheirDigitsInAFile) {
  std::mt19937_64 rng(18);
  const std::string a = oracle::random_digits(30011, rng);
  const std::string b = oracle::random_digits(25003, rng);
  const std::string short_one = oracle::random_digits(700, rng);
  const std::string shorter = oracle::random_digits(6000, rng);
  struct Case {
    const char *name;
    const std::string &a;
    const std::string &b;
    bool blocks;
    std::size_t band;
    bool in_file;
  };
  const Case cases[] = {
      {"blocks, every spectrum kept", a, b, true, 0, true},
      {"blocks in bands", a, b, true, 2, true},
      {"blocks, a square", a, a, true, 1, true},
      {"pieces", a, shorter, false, 0, true},
      {"linear", a, short_one, false, 0, true},
      {"whole", a, b, false, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MultiplyOptions options;
    options.digits_in_file = true;
    options.blocks = c.blocks;
    options.block_piece_limbs = c.blocks ? 256 : 0;
    options.block_band = c.band;
    const ProductResult r = fftmul::multiply({true, c.a}, {false, c.b}, options);
    ASSERT_EQ(r.status, ProductStatus::ok) << r.message;
    EXPECT_EQ(r.digits.file_backed(), c.in_file) << r.plan;
    EXPECT_EQ(r.plan.find("temporary file") != std::string::npos, c.in_file) << r.plan;
    EXPECT_TRUE("-" + std::string(r.digits.view()) == oracle::product(true, c.a, false, c.b));
  }
  EXPECT_TRUE(dir_empty());
}

// Operands in mappings of their files, with a budget that holds neither
// them nor the product: blocks, the digits in a file, and GMP's product.
TEST_F(DigitFiles, OperandsInFilesUnderASmallBudget) {
  std::mt19937_64 rng(19);
  const std::string a = oracle::random_digits(2000003, rng);
  const std::string b = oracle::random_digits(1500001, rng);
  const auto mapped = [this](const std::string &name, const std::string &digits, int &fd) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << digits;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return FileMapping(fd, digits.size(), false, name);
  };
  int fa = -1;
  int fb = -1;
  const FileMapping ma = mapped("a", a, fa);
  const FileMapping mb = mapped("b", b, fb);
  MultiplyOptions options;
  options.memory_budget = std::size_t{20} << 20;
  const ProductResult r = fftmul::multiply({false, {ma.data(), a.size()}, true},
                                           {false, {mb.data(), b.size()}, true}, options);
  ::close(fa);
  ::close(fb);
  ASSERT_EQ(r.status, ProductStatus::ok) << r.message;
  EXPECT_NE(r.plan.find("in blocks"), std::string::npos) << r.plan;
  EXPECT_NE(r.plan.find("operands mapped from files"), std::string::npos) << r.plan;
  EXPECT_TRUE(r.digits.file_backed()) << r.plan;
  EXPECT_TRUE(r.digits == oracle::product(a, b));
}

// A product beyond the whole product's longest transform, once refused for
// its size, now goes to blocks: under a budget too small for them, it is
// refused for memory instead, with the least that would do, before any of
// its digits (never touched here past the first) is read.
TEST(BeyondTheWholeProduct, GoesToBlocks) {
  const std::size_t size = std::size_t{1} << 31;
  void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    GTEST_SKIP() << "no address space for a lazily mapped operand";
  }
  auto *digits = static_cast<char *>(p);
  digits[0] = '1';
  ASSERT_EQ(fftmul::limb_digits_for(size, size), 0);
  MultiplyOptions options;
  options.memory_budget = std::size_t{1} << 20;
  const ProductResult r =
      fftmul::multiply({false, {digits, size}, true}, {false, {digits, size}, true}, options);
  ::munmap(p, size);
  EXPECT_EQ(r.status, ProductStatus::out_of_memory) << r.message;
  EXPECT_NE(r.message.find("they need at least"), std::string::npos) << r.message;
}

} // namespace
