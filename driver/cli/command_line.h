// The command line of the fftmul program: its options, operands and texts.
#ifndef DRIVER_CLI_COMMAND_LINE_H
#define DRIVER_CLI_COMMAND_LINE_H

#include <string>
#include <string_view>
#include <vector>

namespace fftmul {

// The program's exit statuses. help_text() describes when each is given; the
// man page and the README document the same.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

enum class CliAction {
  multiply,    // exactly two operands
  help,        // --help or -h
  version,     // --version
  usage_error, // anything else: the usage line, and `error` first when set
};

struct CommandLine {
  CliAction action = CliAction::usage_error;
  // The invocation name (argv[0]), or "fftmul" when the program was started
  // without one.
  std::string_view program;
  // The operands, in order, exactly as given. They point into argv.
  std::vector<std::string_view> operands;
  // For usage_error: a line explaining what is wrong beyond the operand
  // count (an unknown option, "-" twice), or empty.
  std::string error;
};

// The options are --help, -h, --version and "--"; other arguments that start
// with a single "-" (such as "-5", or "-" for standard input) are operands, so
// negative numbers need no "--". Options may appear anywhere before "--";
// every argument after "--" is an operand. Other arguments that start with
// "--" are unrecognized options.
CommandLine parse_command_line(int argc, const char *const *argv);

// "Usage: PROGRAM n1 n2\n".
std::string usage_line(std::string_view program);

// The usage line and a short description of operands, options and exit
// statuses, for --help.
std::string help_text(std::string_view program);

} // namespace fftmul

#endif
