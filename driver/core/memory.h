// How much memory a product may take: what the process can have, read from
// the system, and sizes as the user writes them.
#ifndef DRIVER_CORE_MEMORY_H
#define DRIVER_CORE_MEMORY_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fftmul {

// What the system says about the memory this process can have, in bytes;
// each absent when the system does not say or sets no limit.
struct MemoryLimits {
  std::optional<std::size_t> available;     // MemAvailable of /proc/meminfo
  std::optional<std::size_t> cgroup_limit;  // memory.max (v2) or memory.limit_in_bytes (v1)
  std::optional<std::size_t> cgroup_usage;  // memory.current (v2) or memory.usage_in_bytes (v1)
  std::optional<std::size_t> address_space; // RLIMIT_AS (ulimit -v)
  std::size_t mapped = 0;                   // this process's address space now
  std::size_t resident = 0;                 // this process's resident memory now
};

// The limits of this process, read from /proc, /sys/fs/cgroup and getrlimit.
MemoryLimits read_memory_limits();

// The budget the limits leave for the process as a whole: the smallest of
// what is available, what the cgroup has left and the address-space limit,
// each counting what the process holds already (for the address space, what
// it has mapped beyond its resident memory is not to be had), less a margin
// of 1/16 for what no estimate counts (the allocator's own, the page tables).
// With no limit known at all, the largest size.
std::size_t budget_from(const MemoryLimits &limits);

// budget_from(read_memory_limits()).
std::size_t default_memory_budget();

// The MemAvailable line of /proc/meminfo's text, in bytes.
std::optional<std::size_t> parse_meminfo_available(std::string_view meminfo);

// A cgroup file holding one number of bytes ("max" or a number past any
// machine's memory is no limit).
std::optional<std::size_t> parse_cgroup_bytes(std::string_view text);

// The cgroup v2 path of this process from /proc/self/cgroup's text (the
// line "0::/PATH"), or empty.
std::string_view cgroup_v2_path(std::string_view proc_self_cgroup);

// A size as the user writes it: a whole number of bytes, or followed by K,
// M or G (powers of 1024, upper or lower case, an optional B or iB after
// them: 512M, 2G, 1.5G is not one). Nothing for anything else, zero or a
// size past the largest.
std::optional<std::size_t> parse_memory_size(std::string_view text);

// A size for messages: "572 MiB", "2.0 GiB", "900 KiB", "10 bytes".
std::string describe_bytes(std::size_t bytes);

} // namespace fftmul

#endif
