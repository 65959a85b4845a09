/*
 * Works out how many bytes this process may use, and converts sizes to and from text.
 * default_memory_budget() has read_memory_limits() fill a MemoryLimits from the system's files and
 * getrlimit, then budget_from() reduces it to one number. The parsers work on text and not on
 * paths, and answer with nothing (or an empty view) when the text does not have the expected form.
 * The file texts are views into one shared stack buffer, so each must be parsed before the next
 * read overwrites it.
 */
#include "driver/core/memory.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fftmul {

namespace {

// A cgroup limit this large is no limit: v1 writes "no limit" as the largest
// multiple of the page size.
constexpr std::size_t kNoLimit = std::size_t{1} << 60;

// The start of a small file of /proc or /sys, read into a buffer of the
// caller's: nothing is allocated, so that a process short of memory can
// still read what it may have.
std::optional<std::string_view> read_text(const char *path, char (&buffer)[4096]) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::size_t size = 0;
  // One read may return less than the whole file, so reading goes on until the end, an error or a
  // full buffer. Text past 4096 bytes is cut off, and an error keeps what came before it.
  while (size < sizeof buffer) {
    const ssize_t got = read(fd, buffer + size, sizeof buffer - size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  return std::string_view(buffer, size);
}

// Reads the digits at the start and ignores what follows them, so callers that need the whole text
// to be a number check that themselves. No digits at the start, or a value too large for size_t,
// gives nothing.
std::optional<std::size_t> parse_number(std::string_view text) {
  std::size_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end == text.data()) {
    return std::nullopt;
  }
  return v;
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The test subtracts from the maximum, since a + b could itself wrap round.
std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

} // namespace

std::optional<std::size_t> parse_meminfo_available(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) {
      end = meminfo.size();
    }
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, kKey.size()) != kKey) {
      continue;
    }
    line = trimmed(line.substr(kKey.size()));
    const std::size_t space = line.find(' ');
    const std::optional<std::size_t> kib = parse_number(line.substr(0, space));
    // The number must be followed by a space and "kB": "2048 kB" gives 2097152 bytes. The upper
    // bound keeps the multiplication by 1024 from overflowing.
    if (!kib || space == std::string_view::npos || trimmed(line.substr(space)) != "kB" ||
        *kib > kNoLimit / 1024) {
      return std::nullopt;
    }
    return *kib * 1024;
  }
  return std::nullopt;
}

std::optional<std::size_t> parse_cgroup_bytes(std::string_view text) {
  text = trimmed(text);
  const std::optional<std::size_t> v = parse_number(text);
  // parse_number() would take the 12 of "12x", so any character that is not a digit is refused
  // here.
  if (!v || text.find_first_not_of("0123456789") != std::string_view::npos || *v >= kNoLimit) {
    return std::nullopt;
  }
  return v;
}

std::string_view cgroup_v2_path(std::string_view proc_self_cgroup) {
  std::size_t at = 0;
  while (at < proc_self_cgroup.size()) {
    std::size_t end = proc_self_cgroup.find('\n', at);
    if (end == std::string_view::npos) {
      end = proc_self_cgroup.size();
    }
    const std::string_view line = proc_self_cgroup.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, 3) == "0::") {
      return line.substr(3);
    }
  }
  return {};
}

MemoryLimits read_memory_limits() {
  MemoryLimits limits;
  char buffer[4096];
  if (const auto meminfo = read_text("/proc/meminfo", buffer)) {
    limits.available = parse_meminfo_available(*meminfo);
  }
  // cgroup v2 first; then v1's memory controller.
  char path[1024] = "";
  if (const auto own = read_text("/proc/self/cgroup", buffer)) {
    const std::string_view group = cgroup_v2_path(*own);
    // The 64 bytes held back leave room for the "/sys/fs/cgroup" prefix, the file names appended
    // below and the final zero.
    if (!group.empty() && group.size() < sizeof path - 64) {
      // The root group "/" is printed as nothing, so that appending "/memory.max" does not double
      // the slash. This also copies the group out of the buffer before the next read reuses it.
      std::snprintf(path, sizeof path, "/sys/fs/cgroup%.*s",
                    group == "/" ? 0 : static_cast<int>(group.size()), group.data());
    }
  }
  const std::size_t dir = std::strlen(path);
  std::snprintf(path + dir, sizeof path - dir, "/memory.max");
  // dir is 0 when no v2 path was built. Once the v2 file opens, v1 is not tried, even if v2 sets
  // no limit.
  if (const auto max = dir == 0 ? std::nullopt : read_text(path, buffer)) {
    limits.cgroup_limit = parse_cgroup_bytes(*max);
    std::snprintf(path + dir, sizeof path - dir, "/memory.current");
    limits.cgroup_usage = parse_cgroup_bytes(read_text(path, buffer).value_or(""));
  } else if (const auto v1 = read_text("/sys/fs/cgroup/memory/memory.limit_in_bytes", buffer)) {
    limits.cgroup_limit = parse_cgroup_bytes(*v1);
    limits.cgroup_usage = parse_cgroup_bytes(
        read_text("/sys/fs/cgroup/memory/memory.usage_in_bytes", buffer).value_or(""));
  }
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    limits.address_space = static_cast<std::size_t>(as.rlim_cur);
  }
  if (const auto statm = read_text("/proc/self/statm", buffer)) {
    const std::size_t space = statm->find(' ');
    // The first two fields are the total and the resident size in pages; both are stored or
    // neither.
    const std::optional<std::size_t> pages = parse_number(statm->substr(0, space));
    const std::optional<std::size_t> resident =
        space == std::string_view::npos ? std::nullopt : parse_number(statm->substr(space + 1));
    if (pages && resident) {
      const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
      limits.mapped = *pages * page;
      limits.resident = *resident * page;
    }
  }
  return limits;
}

std::size_t budget_from(const MemoryLimits &limits) {
  std::size_t most = std::numeric_limits<std::size_t>::max();
  bool known = false;
  if (limits.available) {
    // Memory the process already holds is not part of what is available, so it is added back.
    most = std::min(most, saturating_add(*limits.available, limits.resident));
    known = true;
  }
  if (limits.cgroup_limit) {
    const std::size_t used = limits.cgroup_usage.value_or(0);
    // Usage can exceed the limit, and the unsigned difference would then wrap to a huge number.
    // With a limit of 4 GiB, 3 GiB used and 2 GiB resident, 1 GiB is left and the candidate is 3
    // GiB.
    const std::size_t left = *limits.cgroup_limit > used ? *limits.cgroup_limit - used : 0;
    most = std::min(most, saturating_add(left, limits.resident));
    known = true;
  }
  if (limits.address_space) {
    const std::size_t free_space =
        *limits.address_space > limits.mapped ? *limits.address_space - limits.mapped : 0;
    most = std::min(most, saturating_add(free_space, limits.resident));
    known = true;
  }
  // With nothing known the maximum is returned exactly, without the margin.
  if (!known) {
    return most;
  }
  // For 3 GiB the margin is 192 MiB, leaving 2880 MiB.
  return most - most / 16;
}

std::size_t default_memory_budget() {
  return budget_from(read_memory_limits());
}

// The leading digits are split off first and the rest must be a unit. "1.5G" fails because its
// unit would start with a point, and "10B" because a B needs K, M or G before it.
std::optional<std::size_t> parse_memory_size(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  const std::optional<std::size_t> count = parse_number(text.substr(0, digits));
  if (digits == 0 || !count) {
    return std::nullopt;
  }
  std::string_view unit = text.substr(digits);
  int shift = 0;
  if (!unit.empty()) {
    switch (unit.front()) {
    case 'k':
    case 'K':
      shift = 10;
      break;
    case 'm':
    case 'M':
      shift = 20;
      break;
    case 'g':
    case 'G':
      shift = 30;
      break;
    default:
      return std::nullopt;
    }
    unit.remove_prefix(1);
    if (unit != "" && unit != "B" && unit != "b" && unit != "iB") {
      return std::nullopt;
    }
  }
  // Shifting the maximum down tests for overflow before the count is shifted up: "512M" passes and
  // becomes 512 << 20, or 536870912.
  if (*count == 0 || *count > (std::numeric_limits<std::size_t>::max() >> shift)) {
    return std::nullopt;
  }
  return *count << shift;
}

std::string describe_bytes(std::size_t bytes) {
  constexpr const char *kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  }
  double v = static_cast<double>(bytes) / 1024;
  std::size_t u = 0;
  // Stops at the last unit, so larger sizes stay in TiB.
  while (v >= 1024 && u + 1 < std::size(kUnits)) {
    v /= 1024;
    ++u;
  }
  char text[32];
  // One decimal is shown below ten and none from there on: 1536 bytes give "1.5 KiB", 600000000
  // give "572 MiB".
  std::snprintf(text, sizeof text, v < 10 ? "%.1f %s" : "%.0f %s", v, kUnits[u]);
  return text;
}

} // namespace fftmul
