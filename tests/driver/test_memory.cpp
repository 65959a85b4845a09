// The memory budget: what the system's files say, the budget they leave, and
// sizes as the user writes them.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "driver/core/memory.h"

namespace {

using fftmul::MemoryLimits;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kGiB = std::size_t{1} << 30;

// The figure counts units of 1024 bytes: 20971520 kB is 20 × 2^20 × 1024 bytes, or 20 GiB.
TEST(Memory, MemAvailableIsReadFromItsLineInKilobytes) {
  EXPECT_EQ(fftmul::parse_meminfo_available("MemTotal:       24000000 kB\n"
                                            "MemFree:         1000000 kB\n"
                                            "MemAvailable:   20971520 kB\n"
                                            "Buffers:          100 kB\n"),
            std::optional<std::size_t>(20 * kGiB));
  // The last line counts even without a newline at its end.
  EXPECT_EQ(fftmul::parse_meminfo_available("MemAvailable: 1 kB"),
            std::optional<std::size_t>(1024));
  // A missing line, a value that is no number, another unit and an empty value all give no result
  // rather than zero.
  for (const char *text : {"MemTotal: 100 kB\n", "MemAvailable: lots kB\n",
                           "MemAvailable: 100 MB\n", "MemAvailable:\n", ""}) {
    EXPECT_EQ(fftmul::parse_meminfo_available(text), std::nullopt) << text;
  }
}

TEST(Memory, CgroupFilesHoldANumberOrMax) {
  EXPECT_EQ(fftmul::parse_cgroup_bytes("536870912\n"), std::optional<std::size_t>(512 * kMiB));
  // "max" in v2, and v1's "no limit", the largest multiple of a page.
  for (const char *text : {"max\n", "9223372036854771712\n", "", "12 34", "-1"}) {
    EXPECT_EQ(fftmul::parse_cgroup_bytes(text), std::nullopt) << text;
  }
  // The path is what follows "0::"; lines with another hierarchy number are passed over, so a text
  // with none but those gives an empty string, while the root group gives "/".
  EXPECT_EQ(fftmul::cgroup_v2_path("0::/user.slice/session-3.scope\n"),
            "/user.slice/session-3.scope");
  EXPECT_EQ(fftmul::cgroup_v2_path("12:memory:/docker/abc\n1:name=systemd:/docker/abc\n"), "");
  EXPECT_EQ(fftmul::cgroup_v2_path("1:cpu:/x\n0::/\n"), "/");
}

TEST(Memory, TheBudgetIsTheSmallestLimitLessASixteenth) {
  MemoryLimits limits;
  // With no limit known there is nothing to take a sixteenth from, and the budget is the largest
  // size_t.
  EXPECT_EQ(fftmul::budget_from(limits), std::numeric_limits<std::size_t>::max());
  limits.resident = 100 * kMiB;
  limits.mapped = 300 * kMiB;
  limits.available = 1500 * kMiB; // what the process holds is its own too
  // 1500 MiB available plus 100 MiB resident make 1600 MiB; less a sixteenth, 100 MiB, that leaves
  // 1500 MiB.
  EXPECT_EQ(fftmul::budget_from(limits), 1500 * kMiB);
  limits.cgroup_limit = 2 * kGiB;
  limits.cgroup_usage = 1 * kGiB; // others in the group use some
  // The limits set so far stay in place, and the group's 1024 MiB of room plus the 100 MiB held is
  // now the smallest.
  EXPECT_EQ(fftmul::budget_from(limits), (1024 + 100) * kMiB - (1024 + 100) * kMiB / 16);
  limits.address_space = 600 * kMiB; // what is mapped is not to be had
  // 600 MiB less the 300 MiB mapped, plus the 100 MiB resident, is 400 MiB.
  EXPECT_EQ(fftmul::budget_from(limits), 400 * kMiB - 25 * kMiB);
  limits.cgroup_usage = 3 * kGiB; // over the limit already: only what is held
  // Usage above the limit counts as no room; an unsigned subtraction left to wrap would give a
  // huge budget instead.
  EXPECT_EQ(fftmul::budget_from(limits), 100 * kMiB - 100 * kMiB / 16);
}

TEST(Memory, TheLimitsOfThisProcessAreRead) {
  const MemoryLimits limits = fftmul::read_memory_limits();
  ASSERT_TRUE(limits.available.has_value()); // every Linux since 3.14
  EXPECT_GT(limits.resident, 0u);
  EXPECT_GE(limits.mapped, limits.resident);
  // An upper bound only, as a group or address-space limit on the machine running the test may
  // lower the budget further.
  EXPECT_LE(fftmul::default_memory_budget(), limits.resident + *limits.available);
}

TEST(Memory, SizesWithSuffixes) {
  struct Case {
    const char *text;
    std::size_t bytes;
  };
  // Suffixes ignore case and are powers of 1024, and a leading zero does not mean octal: "010M" is
  // 10 MiB, not 8.
  for (const Case c : {Case{"1", 1}, Case{"4096", 4096}, Case{"64K", 64 * 1024},
                       Case{"512M", 512 * kMiB}, Case{"572m", 572 * kMiB}, Case{"2G", 2 * kGiB},
                       Case{"2GiB", 2 * kGiB}, Case{"3gb", 3 * kGiB}, Case{"010M", 10 * kMiB}}) {
    EXPECT_EQ(fftmul::parse_memory_size(c.text), std::optional<std::size_t>(c.bytes)) << c.text;
  }
  // The last two both come to 2^64, one past a 64-bit size_t: the first overflows in its digits,
  // the second only when 2^34 is multiplied by 2^30.
  for (const char *text : {"", "0", "0G", "M", "1.5G", "-1G", "+1G", " 1G", "1G ", "1T", "1 G",
                           "1GG", "1Gi", "18446744073709551616", "17179869184G"}) {
    EXPECT_EQ(fftmul::parse_memory_size(text), std::nullopt) << text;
  }
}

TEST(Memory, SizesForMessages) {
  EXPECT_EQ(fftmul::describe_bytes(1), "1 byte");
  EXPECT_EQ(fftmul::describe_bytes(1000), "1000 bytes");
  EXPECT_EQ(fftmul::describe_bytes(900 * 1024), "900 KiB");
  EXPECT_EQ(fftmul::describe_bytes(572 * kMiB), "572 MiB");
  EXPECT_EQ(fftmul::describe_bytes(2 * kGiB + kGiB / 2), "2.5 GiB");
}

} // namespace
