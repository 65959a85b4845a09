// A scratch directory per test for the process tests, removed afterwards.
#ifndef TESTS_DRIVER_SCRATCH_DIR_H
#define TESTS_DRIVER_SCRATCH_DIR_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

// The directory's name joins suite, process id and test name, so tests running at the same time in
// separate processes do not share one.
class ScratchDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("fftmul_") + info->test_suite_name() + "_" + std::to_string(::getpid()) +
            "_" + info->name());
    // An earlier process with the same id may have left files here; each test starts empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have taken the read permission away from this file.
    std::filesystem::permissions(dir_ / "unreadable", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const std::string &name) const {
    return (dir_ / name).string();
  }
  // The temporary stream is closed at the end of its statement, so the content is written out
  // before the path is returned. An existing file is replaced.
  std::string write_file(const std::string &name, const std::string &content) {
    const std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::filesystem::path dir_;
};

#endif
