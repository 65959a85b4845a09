// The engine's output bits against the stored digest. Every change to the
// engine that alters a single output bit at any length fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "digest.h"
#include "fft/simd/paths.h"

namespace {

// The stored digest after parsing. Each line is kept whole under its (n, direction) key, so a
// comparison is of text and covers every character of the line, spacing included.
struct Stored {
  std::string platform;
  std::map<std::pair<int, int>, std::string> lines; // (n, direction) -> formatted line
};

// A file that cannot be opened records a failure but does not stop here: the result is then empty,
// and the lookups made later fail too. If a key occurs twice, the later line replaces the earlier.
Stored read_stored() {
  Stored stored;
  std::ifstream in(ENGINE_DIGEST_EXPECTED);
  EXPECT_TRUE(in) << "cannot open " << ENGINE_DIGEST_EXPECTED;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix is 9 characters long, and the rest of the line, spaces included, is the platform
    // name.
    if (line.rfind("platform ", 0) == 0) {
      stored.platform = line.substr(9);
      continue;
    }
    std::istringstream fields(line);
    int n = 0;
    int direction = 0;
    fields >> n >> direction;
    stored.lines[{n, direction}] = line;
  }
  return stored;
}

class Digest : public testing::Test {
protected:
  // Runs once before the first test of the suite, so the tests that read computed_ share one run
  // of the engine, made on the path selected at that moment.
  static void SetUpTestSuite() {
    stored_ = new Stored(read_stored());
    computed_ = new std::vector<engine_digest::Line>(engine_digest::compute());
  }
  static void TearDownTestSuite() {
    delete stored_;
    delete computed_;
  }
  // Compares every computed line with n in [lo, hi] against the stored one.
  static void expect_stored(int lo, int hi) {
    int compared = 0;
    for (const engine_digest::Line &line : *computed_) {
      if (line.n < lo || line.n > hi) {
        continue;
      }
      const auto it = stored_->lines.find({line.n, line.direction});
      ASSERT_NE(it, stored_->lines.end()) << "no stored digest for n = " << line.n;
      EXPECT_EQ(engine_digest::format(line), it->second);
      ++compared;
    }
    // Without this, a range that matched no computed line would pass with nothing compared.
    EXPECT_GT(compared, 0);
  }
  static Stored *stored_;
  static std::vector<engine_digest::Line> *computed_;
};

Stored *Digest::stored_ = nullptr;
std::vector<engine_digest::Line> *Digest::computed_ = nullptr;

TEST_F(Digest, LengthsWithoutPlatformTrigMatchEverywhere) {
  expect_stored(4, engine_digest::kLongestWithoutPlatformTrig);
}

TEST_F(Digest, LongerLengthsMatchOnTheStoredPlatform) {
  ASSERT_FALSE(stored_->platform.empty()) << "the stored digest names no platform";
  const std::string here = engine_digest::platform();
  if (here != stored_->platform) {
    GTEST_SKIP() << "the stored digest of lengths above "
                 << engine_digest::kLongestWithoutPlatformTrig << " doubles was made on '"
                 << stored_->platform << "'; this is '" << here
                 << "', whose cos and sin may differ in their last bits";
  }
  // Starting one above the previous test's upper limit leaves neither a gap nor an overlap between
  // the two ranges.
  expect_stored(engine_digest::kLongestWithoutPlatformTrig + 1, engine_digest::kLongest);
}

// Every instruction set's path that this build has and this processor runs
// gives the stored bits; the paths it cannot run are named in the output.
TEST_F(Digest, EveryPathThisProcessorRunsMatches) {
  // Copied before the loop, which changes the selected path, so that it can be put back at the
  // end.
  const std::string default_path = fft_internal::fft_isa();
  const bool same_platform = engine_digest::platform() == stored_->platform;
  int checked = 0;
  for (int i = 0; i < fft_internal::fft_isa_count(); ++i) {
    const std::string name = fft_internal::fft_isa_name(i);
    // The call both selects the path and reports whether it could, so it must come before
    // compute().
    if (!fft_internal::fft_force_isa(name.c_str())) {
      std::cout << "path " << name << ": not run, this processor lacks it\n";
      continue;
    }
    int compared = 0;
    // Computed afresh for each path, since computed_ holds the results of a single one.
    for (const engine_digest::Line &line : engine_digest::compute()) {
      // On another platform only the longer lengths are left out, so each path is still checked on
      // the shorter ones.
      if (line.n > engine_digest::kLongestWithoutPlatformTrig && !same_platform) {
        continue;
      }
      const auto it = stored_->lines.find({line.n, line.direction});
      ASSERT_NE(it, stored_->lines.end()) << "no stored digest for n = " << line.n;
      EXPECT_EQ(engine_digest::format(line), it->second) << "path " << name;
      ++compared;
    }
    std::cout << "path " << name << ": " << compared << " lengths and directions checked"
              << (same_platform ? "" : " (only those without platform cosine and sine)") << "\n";
    ++checked;
  }
  EXPECT_TRUE(fft_internal::fft_force_isa(default_path.c_str()));
  EXPECT_GT(checked, 0);
}

} // namespace
