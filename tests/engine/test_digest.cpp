// The engine's output bits against the stored digest. Every change to the
// engine that alters a single output bit at any length fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "digest.h"

namespace {

struct Stored {
  std::string platform;
  std::map<std::pair<int, int>, std::string> lines; // (n, direction) -> formatted line
};

Stored read_stored() {
  Stored stored;
  std::ifstream in(ENGINE_DIGEST_EXPECTED);
  EXPECT_TRUE(in) << "cannot open " << ENGINE_DIGEST_EXPECTED;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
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
  expect_stored(engine_digest::kLongestWithoutPlatformTrig + 1, engine_digest::kLongest);
}

} // namespace
