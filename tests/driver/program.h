// The fftmul program of this build as the process tests run it: its path, a
// run, and the expectation that a run failed the way the program reports
// every error. The build defines FFTMUL_EXECUTABLE for these tests.
#ifndef TESTS_DRIVER_PROGRAM_H
#define TESTS_DRIVER_PROGRAM_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"

namespace program_test {

using process_test::RunOptions;
using process_test::RunResult;

inline const std::string kProgram = FFTMUL_EXECUTABLE;

inline RunResult fftmul(const std::vector<std::string> &args, const RunOptions &options = {}) {
  return process_test::run(kProgram, args, options);
}

// Not killed by a signal, the exit status `status`, nothing on standard
// output, and exactly one line on standard error, starting with the program's
// name (as it was run) and ": ".
inline void expect_one_line_failure(const RunResult &r, int status) {
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, status);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.err.rfind(kProgram + ": ", 0), 0u) << r.err;
}

} // namespace program_test

#endif
