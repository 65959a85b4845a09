#include "driver/cli/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include <getopt.h>

#include "driver/cli/operand_reader.h"
#include "driver/cli/quoting.h"
#include "driver/core/memory.h"
#include "driver/core/product.h"

namespace fftmul {

namespace {

// The value getopt_long gives --version, which has no short form.
constexpr int kVersionOption = 256;
constexpr int kMemoryOption = 257;
constexpr int kVerboseOption = 258;
constexpr int kProgressOption = 259;
constexpr int kNoProgressOption = 260;

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"memory", required_argument, nullptr, kMemoryOption},
    {"no-progress", no_argument, nullptr, kNoProgressOption},
    {"progress", no_argument, nullptr, kProgressOption},
    {"threads", required_argument, nullptr, 'j'},
    {"verbose", no_argument, nullptr, kVerboseOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// "-" first: every operand is returned in its place (code 1), so options may
// follow operands and nothing is reordered.
constexpr char kShortOptions[] = "-hj:";

// Holds what getopt_long writes to standard error while the command line is
// read, so that its message becomes the command line's error and is shown
// as every other message is: one line, with the escaped program name.
class CapturedDiagnostics {
public:
  CapturedDiagnostics() : saved_(stderr), stream_(open_memstream(&text_, &size_)) {
    if (stream_ == nullptr) {
      throw std::bad_alloc();
    }
    stderr = stream_;
  }
  CapturedDiagnostics(const CapturedDiagnostics &) = delete;
  CapturedDiagnostics &operator=(const CapturedDiagnostics &) = delete;
  ~CapturedDiagnostics() {
    release();
    std::free(text_);
  }
  // What was written, once the stream is closed.
  std::string take() {
    release();
    return text_ == nullptr ? std::string() : std::string(text_, size_);
  }

private:
  void release() {
    if (stream_ != nullptr) {
      stderr = saved_;
      std::fclose(stream_);
      stream_ = nullptr;
    }
  }
  FILE *saved_;
  char *text_ = nullptr;
  std::size_t size_ = 0;
  FILE *stream_;
};

// A getopt_long message, written for an empty program name (": invalid
// option -- 'v'\n"), as the line after the program's own prefix.
std::string option_error(std::string message) {
  if (message.starts_with(": ")) {
    message.erase(0, 2);
  }
  if (message.ends_with('\n')) {
    message.pop_back();
  }
  return message.empty() ? std::string("invalid option") : escape_unprintable(message);
}

// The value of --threads: decimal digits only, 1 to kMaxThreads; 0 for
// anything else (a sign, white space, other bytes, zero, too many).
unsigned thread_count(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  unsigned count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return 0;
    }
    count = count * 10 + static_cast<unsigned>(c - '0');
    if (count > kMaxThreads) {
      return 0; // stops before the value can overflow
    }
  }
  return count;
}

// An argument that getopt_long would take for a cluster of short options
// but that is a negative number, or the start of one: "-5", "-0", "-12x".
bool starts_as_number(const char *arg) {
  return arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

// argv as getopt_long takes it, char *const *, which in its in-order mode
// writes to neither the vector nor the strings; with `name` in place of the
// program's, as the start of its messages, and the null pointer at the end.
std::vector<char *> getopt_vector(int argc, const char *const *argv, char *name) {
  std::vector<char *> args{name};
  for (int i = 1; i < argc; ++i) {
    args.push_back(const_cast<char *>(argv[i]));
  }
  args.push_back(nullptr);
  return args;
}

// Reads the options and operands into line; `asked` becomes the first of
// --help and --version given. False at the first error, which line.error
// then says (line.action is set for a wrong value).
bool read_arguments(int argc, const char *const *argv, CommandLine &line, CliAction &asked) {
  // getopt_long's messages start with the name it is given: an empty one,
  // for the program's escaped prefix to replace.
  char empty_name[] = "";
  std::vector<char *> args = getopt_vector(argc, argv, empty_name);
  const int count = static_cast<int>(args.size()) - 1;
  CapturedDiagnostics diagnostics;
  opterr = 1;
  // glibc starts a fresh scan, whatever was read before, at the first call
  // after optind is set to 0. A call on an empty vector makes it start here,
  // so that an operand in first place is taken before getopt_long sees it.
  char *no_arguments[] = {empty_name, nullptr};
  optind = 0;
  getopt_long(1, no_arguments, kShortOptions, kLongOptions, nullptr);
  for (;;) {
    if (optind < count && starts_as_number(args[static_cast<std::size_t>(optind)])) {
      line.operands.emplace_back(args[static_cast<std::size_t>(optind++)]);
      continue;
    }
    const int c = getopt_long(count, args.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) {
      break;
    }
    switch (c) {
    case 1:
      line.operands.emplace_back(optarg);
      break;
    case 'h':
    case kVersionOption:
      if (asked == CliAction::multiply) {
        asked = c == 'h' ? CliAction::help : CliAction::version;
      }
      break;
    case 'j':
      line.threads = thread_count(optarg);
      if (line.threads == 0) {
        line.error = "invalid number of threads " + quote_for_message(optarg, 40) +
                     ": it must be a whole number from 1 to " + std::to_string(kMaxThreads);
        line.action = CliAction::invalid_value;
        return false;
      }
      break;
    case kMemoryOption:
      if (const std::optional<std::size_t> bytes = parse_memory_size(optarg)) {
        line.memory = *bytes;
        break;
      }
      line.error = "invalid memory size " + quote_for_message(optarg, 40) +
                   ": it must be a whole number of bytes, or of K, M or G (1024, 1024^2 "
                   "or 1024^3 bytes), above 0, such as 512M";
      line.action = CliAction::invalid_value;
      return false;
    case kVerboseOption:
      line.verbose = true;
      break;
    case kProgressOption:
      line.progress = ProgressChoice::always;
      break;
    case kNoProgressOption:
      line.progress = ProgressChoice::never;
      break;
    default:
      line.error = option_error(diagnostics.take());
      return false;
    }
  }
  // After "--", everything is an operand.
  for (; optind < count; ++optind) {
    line.operands.emplace_back(args[static_cast<std::size_t>(optind)]);
  }
  return true;
}

} // namespace

CommandLine parse_command_line(int argc, const char *const *argv) {
  CommandLine line;
  // A program may be exec'd with an empty argument vector or an empty name.
  line.program = (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0')
                     ? std::string_view(argv[0])
                     : std::string_view("fftmul");
  CliAction asked = CliAction::multiply;
  if (!read_arguments(argc, argv, line, asked)) {
    return line;
  }
  if (asked != CliAction::multiply) {
    line.action = asked;
    return line;
  }
  if (line.operands.size() < 2) {
    line.error = "missing operand";
    return line;
  }
  if (line.operands.size() > 2) {
    line.error = "extra operand " + quote_for_message(line.operands[2], 40);
    return line;
  }
  if (line.operands[0] == "-" && line.operands[1] == "-") {
    line.error = "only one operand can be read from standard input ('-')";
    return line;
  }
  line.action = CliAction::multiply;
  return line;
}

unsigned product_threads(unsigned requested, unsigned available) {
  return requested < available ? requested : available;
}

std::string display_name(std::string_view program) {
  return escape_for_message(program);
}

std::string usage_line(std::string_view name) {
  std::string text = "Usage: ";
  text += name;
  text += " [OPTION]... N1 N2\n";
  return text;
}

std::string help_hint(std::string_view name) {
  std::string text = "Try '";
  text += name;
  text += " --help' for more information.\n";
  return text;
}

std::string help_text(std::string_view name) {
  std::string text = usage_line(name);
  text += "Print the exact product of the integers N1 and N2 in decimal.\n"
          "\n"
          "Each operand is given in one of three forms:\n"
          "  NUMBER       a decimal integer: an optional sign (+ or -) and one or more\n"
          "               digits, with optional white space before and after\n"
          "  @FILE        the decimal integer held in FILE, such as @a.txt or @<(command)\n"
          "  -            the decimal integer on standard input (one operand at most)\n"
          "A NUMBER such as -5 is an operand, not an option. The shorter operand may\n"
          "have up to ";
  text += std::to_string(kMaxShorterDigits);
  text += " significant digits, the longer as many as the disk\n"
          "holds: operands and products that do not fit the memory are kept in their\n"
          "files, or in temporary files in $TMPDIR (by default /tmp).\n"
          "\n"
          "Options:\n"
          "  -j, --threads=N  compute the product with up to N threads, 1 to ";
  text += std::to_string(kMaxThreads);
  text += ",\n"
          "                   but never more than the processors that fftmul may use:\n"
          "                   a larger N uses them all; by default one thread for\n"
          "                   short products and those processors for long ones\n"
          "      --memory=SIZE\n"
          "                   take at most SIZE bytes of memory, with K, M or G for\n"
          "                   1024, 1024^2 or 1024^3 (512M, 2G): the fastest way of\n"
          "                   computing the product within it is taken, and a SIZE too\n"
          "                   small for any is refused with the least that would do;\n"
          "                   by default what the system leaves fftmul (the memory\n"
          "                   available, the control group's limit, ulimit -v)\n"
          "      --verbose    say on standard error how the product is computed and why\n"
          "      --progress   show a long product's progress on standard error, a bar\n"
          "                   with the part done and the time left, even when it is not\n"
          "                   a terminal (by default only on a terminal)\n"
          "      --no-progress\n"
          "                   show no progress bar, not even on a terminal\n"
          "  -h, --help       show this help and exit\n"
          "      --version    show the version and exit\n"
          "  --               end the options; later arguments are operands\n"
          "\n"
          "Exit status: 0 on success; 1 when a file cannot be read or changes while it\n"
          "is used, the product is beyond the limits, memory runs out, a temporary\n"
          "file cannot be made or written, the product cannot be verified, or the\n"
          "output cannot be written; 2 for a wrong command line or an operand that is\n"
          "not a decimal integer.\n"
          "\n"
          "Full documentation: the manual page fftmul(1), shown by 'man fftmul'.\n";
  return text;
}

std::string version_text(std::string_view version) {
  std::string text = "fftmul ";
  text += version;
  text += "\n"
          "Copyright (c) 2026 the fftmul developers\n"
          "License BSD-3-Clause: <https://opensource.org/licenses/BSD-3-Clause>\n"
          "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

} // namespace fftmul
