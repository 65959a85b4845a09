// Fuzz target: reading and validating an operand.
//
// Any bytes go through parse_operand(), which must accept them exactly when
// they are a decimal integer (optional white space, one optional sign, one or
// more digits, optional white space) and then give the sign and the
// significant digits. The same bytes are read back through InputBuffer from a
// memory file (the regular-file path), its /proc path and a pipe, with limits
// just above and just below their size, and quoted for a message.
//
// libFuzzer hands over a heap block of exactly the input's size, so
// AddressSanitizer stops any read past the operand's end.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "driver/operand.h"

namespace {

using fftmul::InputBuffer;
using fftmul::ParsedOperand;

[[noreturn]] void fail(const char *what, std::string_view text) {
  std::fprintf(stderr, "fuzz_operand: %s (input of %zu bytes)\n", what, text.size());
  std::abort();
}

// The white space of the operand rule, as a set.
constexpr std::string_view kSpace(" \t\n\v\f\r", 6);
constexpr std::string_view kDigits = "0123456789";

// What the operand rule says about `text`, worked out by trimming instead of
// scanning: the accepted texts are exactly those whose trimmed core is an
// optional sign followed by a non-empty run of digits.
struct Expected {
  bool ok = false;
  bool negative = false;
  std::string digits; // significant digits, or "0"
};

Expected expected_for(std::string_view text) {
  Expected e;
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) {
    return e;
  }
  const std::size_t last = text.find_last_not_of(kSpace);
  std::string_view core = text.substr(first, last - first + 1);
  bool minus = false;
  if (core.front() == '+' || core.front() == '-') {
    minus = core.front() == '-';
    core.remove_prefix(1);
  }
  if (core.empty() || core.find_first_not_of(kDigits) != std::string_view::npos) {
    return e;
  }
  e.ok = true;
  const std::size_t nonzero = core.find_first_not_of('0');
  e.digits =
      nonzero == std::string_view::npos ? std::string("0") : std::string(core.substr(nonzero));
  e.negative = minus && e.digits != "0";
  return e;
}

void check_parse(std::string_view text) {
  const ParsedOperand parsed = fftmul::parse_operand(text);
  const Expected want = expected_for(text);
  if (parsed.ok != want.ok) {
    fail(parsed.ok ? "accepted a text that is not a decimal integer" : "refused a decimal integer",
         text);
  }
  if (!parsed.ok) {
    if (parsed.reason.empty()) {
      fail("refused without a reason", text);
    }
    return;
  }
  const std::string_view digits = parsed.value.digits;
  if (digits != want.digits || parsed.value.negative != want.negative) {
    fail("wrong sign or digits", text);
  }
  if (parsed.significant_digits != (want.digits == "0" ? 0 : want.digits.size())) {
    fail("wrong count of significant digits", text);
  }
  // The digits are a view into the text itself.
  const char *begin = text.data();
  if (digits.data() < begin || digits.data() + digits.size() > begin + text.size()) {
    fail("digits do not point into the text", text);
  }
}

// Undoes the escapes of quote_for_message(); false when `quoted` holds
// something the quoting never produces.
bool unescape(std::string_view quoted, std::string &out) {
  out.clear();
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c < 0x20 || c > 0x7e || c == '\'') {
      return false;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == quoted.size()) {
      return false;
    }
    switch (quoted[i]) {
    case 'n':
      out += '\n';
      break;
    case 't':
      out += '\t';
      break;
    case 'r':
      out += '\r';
      break;
    case 'v':
      out += '\v';
      break;
    case 'f':
      out += '\f';
      break;
    case '\'':
    case '\\':
      out += quoted[i];
      break;
    case 'x': {
      if (quoted.size() - i < 3) {
        return false;
      }
      const std::string hex(quoted.substr(i + 1, 2));
      if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
      }
      out += static_cast<char>(std::strtoul(hex.c_str(), nullptr, 16));
      i += 2;
      break;
    }
    default:
      return false;
    }
  }
  return true;
}

void check_quote(std::string_view text, std::size_t max_bytes) {
  const std::string quoted = fftmul::quote_for_message(text, max_bytes);
  const bool shortened = text.size() > max_bytes;
  const std::string tail = shortened ? "...' (" + std::to_string(text.size()) + " bytes)" : "'";
  if (quoted.size() < 1 + tail.size() || quoted.front() != '\'' ||
      quoted.compare(quoted.size() - tail.size(), tail.size(), tail) != 0) {
    fail("quoted text is not framed as it should be", text);
  }
  std::string shown;
  if (!unescape(std::string_view(quoted).substr(1, quoted.size() - 1 - tail.size()), shown) ||
      shown != text.substr(0, max_bytes)) {
    fail("quoted text does not give back the text", text);
  }
}

// A memory file that holds the current input; created once.
int memory_file() {
  static const int fd = [] {
    const int f = ::memfd_create("fuzz_operand", MFD_CLOEXEC);
    if (f < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    return f;
  }();
  return fd;
}

void expect_read(const InputBuffer::Outcome &outcome, const InputBuffer &buffer,
                 std::string_view text, std::size_t limit, const char *what) {
  const bool fits = text.size() <= limit;
  if (fits) {
    if (outcome.status != InputBuffer::Status::ok || buffer.view() != text) {
      fail(what, text);
    }
  } else if (outcome.status != InputBuffer::Status::too_large || outcome.size <= limit) {
    fail(what, text);
  }
}

void check_reads(std::string_view text) {
  const int fd = memory_file();
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    std::perror("memory file");
    std::abort();
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  for (const std::size_t limit : {text.size(), text.size() - 1}) {
    if (limit == SIZE_MAX) {
      continue; // no limit below an empty input
    }
    {
      InputBuffer buffer;
      ::lseek(fd, 0, SEEK_SET);
      expect_read(buffer.read_all(fd, limit), buffer, text, limit, "reading a regular file");
    }
    {
      InputBuffer buffer;
      expect_read(buffer.read_file(path.c_str(), limit), buffer, text, limit, "reading by path");
    }
  }

  // A pipe: no size known up front. The input fits the pipe's buffer, so it
  // is written whole before the read starts.
  if (text.size() > 60000) {
    return;
  }
  for (const std::size_t limit : {text.size(), text.size() / 2}) {
    int ends[2];
    if (::pipe(ends) != 0) {
      std::perror("pipe");
      std::abort();
    }
    if (::write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("pipe write");
      std::abort();
    }
    ::close(ends[1]);
    InputBuffer buffer;
    expect_read(buffer.read_all(ends[0], limit), buffer, text, limit, "reading a pipe");
    ::close(ends[0]);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  check_parse(text);
  check_quote(text, size == 0 ? 0 : data[0] % (size + 1));
  check_reads(text);
  return 0;
}
