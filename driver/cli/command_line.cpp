#include "driver/cli/command_line.h"

#include "driver/cli/operand.h"
#include "driver/core/product.h"

namespace fftmul {

namespace {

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

} // namespace

CommandLine parse_command_line(int argc, const char *const *argv) {
  CommandLine line;
  // A program may be exec'd with an empty argument vector or an empty name.
  line.program = (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0')
                     ? std::string_view(argv[0])
                     : std::string_view("fftmul");
  bool help = false;
  bool version = false;
  bool options_ended = false;
  CliAction failure = CliAction::usage_error;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_ended) {
      if (arg == "--") {
        options_ended = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        help = help || !version;
        continue;
      }
      if (arg == "--version") {
        version = version || !help;
        continue;
      }
      // The value of the thread option is the rest of the argument or, as
      // GNU's option parser takes it, the next argument whatever it holds.
      const bool long_form = arg == "--threads" || arg.starts_with("--threads=");
      if (long_form || arg.starts_with("-j")) {
        const std::string_view joined = long_form ? arg.substr(9) : arg.substr(2);
        std::string_view value;
        if (!joined.empty()) {
          value = long_form ? joined.substr(1) : joined;
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          if (line.error.empty()) {
            line.error = long_form ? "option '--threads' requires an argument"
                                   : "option requires an argument -- 'j'";
          }
          continue;
        }
        line.threads = thread_count(value);
        if (line.threads == 0 && line.error.empty()) {
          line.error = "invalid number of threads " + quote_for_message(value, 40) +
                       ": it must be a whole number from 1 to " + std::to_string(kMaxThreads);
          failure = CliAction::invalid_value;
        }
        continue;
      }
      // "--x" cannot be a number (it has two signs), so it is reported as the
      // option it looks like rather than as a malformed operand.
      if (arg.size() > 2 && arg.starts_with("--")) {
        if (line.error.empty()) {
          line.error = "unrecognized option " + quote_for_message(arg, 64);
        }
        continue;
      }
    }
    line.operands.push_back(arg);
  }

  if (!line.error.empty()) {
    line.action = failure;
    return line;
  }
  // The first of --help and --version that was given wins.
  if (help) {
    line.action = CliAction::help;
    return line;
  }
  if (version) {
    line.action = CliAction::version;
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

std::string display_name(std::string_view program) {
  const std::string quoted = quote_for_message(program, program.size());
  return quoted.substr(1, quoted.size() - 2);
}

std::string usage_line(std::string_view name) {
  std::string text = "Usage: ";
  text += name;
  text += " n1 n2\n";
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
  text += "Print the exact product of the integers n1 and n2 in decimal.\n"
          "\n"
          "Each operand is given in one of three forms:\n"
          "  NUMBER       a decimal integer: an optional sign (+ or -) and one or more\n"
          "               digits, with optional white space before and after\n"
          "  @FILE        the decimal integer held in FILE, such as @a.txt or @<(command)\n"
          "  -            the decimal integer on standard input (one operand at most)\n"
          "A NUMBER such as -5 is an operand, not an option. An operand may have up to\n";
  text += std::to_string(max_operand_digits());
  text += " significant digits (with a one-digit other operand); together\n"
          "the two may have about that many. A file or standard input may hold at most\n";
  text += std::to_string(kOperandByteAllowance);
  text += " bytes more, for the sign, leading zeros and white space.\n"
          "\n"
          "Options:\n"
          "  -j, --threads=N  compute the product with N threads, 1 to ";
  text += std::to_string(kMaxThreads);
  text += "; by default one\n"
          "                   for short products and the processors that fftmul may\n"
          "                   use for long ones\n"
          "  -h, --help       show this help and exit\n"
          "      --version    show the version and exit\n"
          "  --               end the options; later arguments are operands\n"
          "\n"
          "Exit status: 0 on success; 1 when a file cannot be read, changes while it\n"
          "is read or is too large, the product is beyond the limits, memory runs out,\n"
          "the product cannot be verified, or the output cannot be written; 2 for a\n"
          "wrong command line or an operand that is not a decimal integer.\n";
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
