// The command line of the fftmul program: its options, operands and texts.
#ifndef DRIVER_CLI_COMMAND_LINE_H
#define DRIVER_CLI_COMMAND_LINE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/cli/progress.h"

namespace fftmul {

// The program's exit statuses. help_text() describes when each is given; the
// man page and the README document the same.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The most threads that --threads accepts: far more than any machine it runs
// on has, so that a larger count is a mistake rather than a wish.
inline constexpr unsigned kMaxThreads = 4096;

enum class CliAction {
  multiply,      // exactly two operands
  help,          // --help or -h
  version,       // --version
  usage_error,   // `error` (when set), then the usage line and where to find help
  invalid_value, // an option's value is wrong: `error` alone
};

struct CommandLine {
  CliAction action = CliAction::usage_error;
  // The invocation name (argv[0]) as it was given, or "fftmul" when the
  // program was started without one; display_name() makes it printable.
  std::string_view program;
  // The operands, in order, exactly as given. They point into argv.
  std::vector<std::string_view> operands;
  // From --threads or -j, 1 to kMaxThreads; 0 when not given, for the
  // multiplication's own choice.
  unsigned threads = 0;
  // From --memory: the bytes the process may take for the product; 0 when
  // not given, for what the system leaves it.
  std::size_t memory = 0;
  // --verbose: one line on standard error saying how the product is computed
  // and why.
  bool verbose = false;
  // --progress and --no-progress, the last one given: whether a long product
  // shows a progress bar on standard error; by default when it is a terminal.
  ProgressChoice progress = ProgressChoice::terminal;
  // What is wrong, for usage_error (empty when the usage line says it all)
  // and invalid_value: one line without its newline, escaped for a terminal.
  std::string error;
};

// The options, read by getopt_long (so a long option may be shortened to any
// unambiguous prefix, as --vers or --thr=3): --help and -h, --version,
// --threads=N (also --threads N) and -j N (also -jN), --memory=SIZE (also
// --memory SIZE; parse_memory_size() reads SIZE), --verbose, --progress,
// --no-progress, and "--". An argument
// that starts with "-" and a digit ("-5", "-0") is an operand, not a cluster
// of options, so negative numbers need no "--"; so is "-" alone, for
// standard input. Any other argument that starts with "-" is options, and an
// unknown one is a usage error ("invalid option -- 'x'"). Options may appear
// anywhere before "--"; every argument after "--" is an operand. The first
// error on the line is the one reported, before --help and --version are
// looked at.
CommandLine parse_command_line(int argc, const char *const *argv);

// The threads a product is given for the --threads value `requested` (0 when
// not given) on a process that may use `available` processors: at most those
// processors, since more threads than processors only take turns on them and
// slow the product down.
unsigned product_threads(unsigned requested, unsigned available);

// The invocation name as messages show it: anything unprintable in it
// escaped as quote_for_message() does, without the quotes.
std::string display_name(std::string_view program);

// The texts below take the invocation name as display_name() gives it.

// "Usage: NAME [OPTION]... N1 N2\n".
std::string usage_line(std::string_view name);

// "Try 'NAME --help' for more information.\n", after a usage error.
std::string help_hint(std::string_view name);

// The usage line, the operand forms, the options, the exit statuses and
// where the full documentation is, for --help.
std::string help_text(std::string_view name);

// The version, the copyright and the licence, for --version.
std::string version_text(std::string_view version);

} // namespace fftmul

#endif
