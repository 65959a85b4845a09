#include "driver/cli/command_line.h"

#include "driver/cli/operand.h"
#include "driver/core/product.h"

namespace fftmul {

CommandLine parse_command_line(int argc, const char *const *argv) {
  CommandLine line;
  // A program may be exec'd with an empty argument vector or an empty name.
  line.program = (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0')
                     ? std::string_view(argv[0])
                     : std::string_view("fftmul");
  bool help = false;
  bool version = false;
  bool options_ended = false;
  std::string unknown;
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
      // "--x" cannot be a number (it has two signs), so it is reported as the
      // option it looks like rather than as a malformed operand.
      if (arg.size() > 2 && arg.substr(0, 2) == "--") {
        if (unknown.empty()) {
          unknown = std::string(arg);
        }
        continue;
      }
    }
    line.operands.push_back(arg);
  }

  if (!unknown.empty()) {
    line.error = "unrecognized option " + quote_for_message(unknown, 64);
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
  if (line.operands.size() != 2) {
    return line;
  }
  if (line.operands[0] == "-" && line.operands[1] == "-") {
    line.error = "only one operand can be read from standard input ('-')";
    return line;
  }
  line.action = CliAction::multiply;
  return line;
}

std::string usage_line(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text += " n1 n2\n";
  return text;
}

std::string help_text(std::string_view program) {
  std::string text = usage_line(program);
  text += "Prints the exact product of two integers in decimal.\n"
          "\n"
          "An operand is a decimal integer of any length: an optional sign (+ or -)\n"
          "and one or more digits, with optional white space before and after.\n"
          "  @FILE        read the operand from FILE\n"
          "  -            read the operand from standard input (one operand at most)\n"
          "An operand may have up to ";
  text += std::to_string(max_operand_digits());
  text += " significant digits (with a one-digit\n"
          "other operand); together the two may have about that many. A file or\n"
          "standard input may hold at most ";
  text += std::to_string(kOperandByteAllowance);
  text += " bytes more, for the sign,\n"
          "leading zeros and white space.\n"
          "\n"
          "Options:\n"
          "  -h, --help   show this help and exit\n"
          "  --version    show the version and exit\n"
          "  --           end the options; later arguments are operands\n"
          "\n"
          "Exit status: 0 on success; 1 when a file cannot be read or is too large,\n"
          "the product is beyond the limits, memory runs out, the product cannot be\n"
          "verified, or the output cannot be written; 2 for a wrong command line or\n"
          "an operand that is not a decimal integer.\n";
  return text;
}

} // namespace fftmul
