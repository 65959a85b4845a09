// Fuzz target: reading and validating an operand.
//
// Any bytes go through parse_operand(), which must accept them exactly when
// they are a decimal integer (optional white space, one optional sign, one or
// more digits, optional white space) and then give the sign and the
// significant digits. The same bytes are read back through OperandReader from
// a memory file (the regular-file path), its /proc path and a stream that
// delivers them in pieces, with byte and digit limits at and below their
// sizes, and quoted for a message; every refusal's message is one line.
//
// libFuzzer hands over a heap block of exactly the input's size, so
// AddressSanitizer stops any read past the operand's end.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver/cli/operand_messages.h"
#include "driver/cli/operand_reader.h"
#include "driver/cli/operand_scanner.h"
#include "driver/cli/quoting.h"

namespace {

using fftmul::OperandReader;
using fftmul::OperandScanner;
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
  // The digits of a number other than zero are a view into the text itself.
  const char *begin = text.data();
  if (parsed.significant_digits != 0 &&
      (digits.data() < begin || digits.data() + digits.size() > begin + text.size())) {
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

// What a read of `text` with these limits may give: the operand when it is
// one within the limits; the reason of the whole text when it is none,
// unless a limit was passed before the bad byte was read; too large or too
// many digits only when the text is beyond that limit, with a size past it.
// A regular file beyond the byte limit is refused from its size.
void expect_read(const OperandReader::Outcome &outcome, const OperandReader &reader,
                 std::string_view text, std::size_t byte_limit, std::size_t digit_limit,
                 bool regular_file, const char *what) {
  if (outcome.status != OperandReader::Status::ok) {
    // The text itself names a file here, so that its bytes reach the message.
    const std::string message = fftmul::read_refusal_message(
        {fftmul::OperandSourceKind::file, text}, outcome, {byte_limit, digit_limit});
    if (message.find('\n') != std::string::npos || message.find('\0') != std::string::npos) {
      fail("a refusal's message is not one line of text", text);
    }
  }
  const ParsedOperand whole = fftmul::parse_operand(text);
  OperandScanner scanner;
  scanner.feed(text);
  const std::uint64_t digit_run = scanner.significant_digits();
  if (regular_file && text.size() > byte_limit) {
    if (outcome.status != OperandReader::Status::too_large || !outcome.size_known ||
        outcome.size != text.size()) {
      fail(what, text);
    }
    return;
  }
  switch (outcome.status) {
  case OperandReader::Status::ok: {
    const std::string_view digits = reader.value().digits;
    if (!whole.ok || text.size() > byte_limit || whole.significant_digits > digit_limit ||
        digits != whole.value.digits || reader.value().negative != whole.value.negative ||
        reader.significant_digits() != whole.significant_digits) {
      fail(what, text);
    }
    return;
  }
  case OperandReader::Status::malformed:
    if (whole.ok || outcome.reason != whole.reason) {
      fail("the operand read is not refused as the whole text is", text);
    }
    return;
  case OperandReader::Status::too_large:
    if (text.size() <= byte_limit || outcome.size <= byte_limit || outcome.size > text.size()) {
      fail(what, text);
    }
    return;
  case OperandReader::Status::too_many_digits:
    if (digit_run <= digit_limit || outcome.size <= digit_limit || outcome.size > digit_run) {
      fail(what, text);
    }
    return;
  case OperandReader::Status::failed:
  case OperandReader::Status::changed:
    break;
  }
  fail(what, text);
}

void check_reads(std::string_view text, unsigned pieces) {
  const int fd = memory_file();
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    std::perror("memory file");
    std::abort();
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const ParsedOperand whole = fftmul::parse_operand(text);
  const std::size_t digits = whole.significant_digits;
  struct Limits {
    std::size_t bytes;
    std::size_t digits;
  };
  const Limits limits[] = {
      {text.size(), SIZE_MAX},
      {text.size() - 1, SIZE_MAX}, // no limit below an empty input: SIZE_MAX
      {SIZE_MAX, digits},
      {SIZE_MAX, digits - 1}, // SIZE_MAX for a zero
  };
  for (const Limits &limit : limits) {
    {
      OperandReader reader;
      ::lseek(fd, 0, SEEK_SET);
      expect_read(reader.read(fd, limit.bytes, limit.digits), reader, text, limit.bytes,
                  limit.digits, !text.empty(), "reading a regular file");
    }
    {
      OperandReader reader;
      expect_read(reader.read_file(path.c_str(), limit.bytes, limit.digits), reader, text,
                  limit.bytes, limit.digits, !text.empty(), "reading by path");
    }
  }

  // A stream with no size known up front, whose reads return the text in
  // `pieces` records (a packet socket keeps the records apart), so that
  // reading can stop after any of them. Everything is sent before the read
  // starts; the records fit the socket's buffer.
  const std::size_t piece = text.size() / pieces + 1;
  for (const Limits &limit : limits) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
      std::perror("socketpair");
      std::abort();
    }
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::size_t len = std::min(piece, text.size() - at);
      if (::write(ends[1], text.data() + at, len) != static_cast<ssize_t>(len)) {
        std::perror("socket write");
        std::abort();
      }
    }
    ::shutdown(ends[1], SHUT_WR);
    OperandReader reader;
    expect_read(reader.read(ends[0], limit.bytes, limit.digits), reader, text, limit.bytes,
                limit.digits, false, "reading a stream");
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  check_parse(text);
  check_quote(text, size == 0 ? 0 : data[0] % (size + 1));
  check_reads(text, size < 2 ? 1 : 1 + data[1] % 64);
  return 0;
}
