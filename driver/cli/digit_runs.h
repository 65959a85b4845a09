// The byte classes of operand text, and the runs of digits and of leading
// zeros, which are most of any long operand, scanned eight bytes at a time.
#ifndef DRIVER_CLI_DIGIT_RUNS_H
#define DRIVER_CLI_DIGIT_RUNS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fftmul::digit_runs {

// Space, \t, \n, \v, \f and \r: the white space allowed around the digits.
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

inline std::uint64_t load8(const char *p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline constexpr std::uint64_t kHighNibbles = 0xf0f0f0f0f0f0f0f0;
inline constexpr std::uint64_t kThrees = 0x3030303030303030; // eight '0'
inline constexpr std::uint64_t kSixes = 0x0606060606060606;

// Non-zero unless all eight bytes are digits: a digit is 0x30 to 0x39, so its
// high nibble is 3, and still 3 after adding 6 (no byte can carry into the
// next once all high nibbles are 3).
inline std::uint64_t non_digits(std::uint64_t word) {
  return ((word & kHighNibbles) ^ kThrees) | (((word + kSixes) & kHighNibbles) ^ kThrees);
}

// The length of the run of digits at the start of p[0, n).
inline std::size_t digit_run(const char *p, std::size_t n) {
  std::size_t i = 0;
  while (i + 32 <= n && (non_digits(load8(p + i)) | non_digits(load8(p + i + 8)) |
                         non_digits(load8(p + i + 16)) | non_digits(load8(p + i + 24))) == 0) {
    i += 32;
  }
  while (i + 8 <= n && non_digits(load8(p + i)) == 0) {
    i += 8;
  }
  while (i < n && is_digit(p[i])) {
    ++i;
  }
  return i;
}

// The length of the run of '0' at the start of p[0, n).
inline std::size_t zero_run(const char *p, std::size_t n) {
  std::size_t i = 0;
  while (i + 8 <= n && load8(p + i) == kThrees) {
    i += 8;
  }
  while (i < n && p[i] == '0') {
    ++i;
  }
  return i;
}

// The length of the run of white space at the start of p[0, n).
inline std::size_t space_run(const char *p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && is_space(p[i])) {
    ++i;
  }
  return i;
}

} // namespace fftmul::digit_runs

#endif
