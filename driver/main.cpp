// fftmul: prints the exact product of two decimal integers of any length.
//
// The exit statuses are those of driver/cli/command_line.h, described to the
// user by help_text() there.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "driver/cli/command_line.h"
#include "driver/cli/operand.h"
#include "driver/cli/output.h"
#include "driver/cli/progress.h"
#include "driver/core/memory.h"
#include "driver/core/parallel.h"
#include "driver/core/product.h"

#ifndef FFTMUL_VERSION
#error "the build defines FFTMUL_VERSION"
#endif

namespace {

using namespace fftmul;

// Where the program's messages start: the invocation name, as in the usage
// line, with anything unprintable in it escaped.
std::string g_prefix = "fftmul";

// The progress bar of the product being computed, if it has one: every
// message erases it first, so that the message starts its own line.
ProgressBar *g_progress = nullptr;

// One line on standard error: the prefix and up to six pieces. Allocates
// nothing beyond what the caller built, so that running out of memory can be
// told.
void report(std::initializer_list<std::string_view> pieces) {
  if (g_progress != nullptr) {
    g_progress->end();
  }
  std::string_view parts[8] = {g_prefix, ": "};
  std::size_t count = 2;
  for (const std::string_view piece : pieces) {
    if (count < std::size(parts)) {
      parts[count++] = piece;
    }
  }
  write_error_line(
      {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], parts[7]});
}

void report(std::string_view what) {
  report({what});
}

// Closes standard output after `total` bytes were written to it; 0 or the
// failure's status. Only a product that is complete and verified is
// written, and it goes out in full or the run fails: a write that fails once
// part of the text is out is reported as a cut-short product, with status 1.
int close_output(Output &out, std::size_t total) {
  if (!out.close()) {
    const char *reason = std::strerror(out.error());
    if (out.written() == 0) {
      report({"cannot write standard output: ", reason});
    } else {
      // No allocation here: the counts are formatted on the stack.
      char counts[64];
      std::snprintf(counts, sizeof counts, "%zu of %zu bytes", out.written(), total);
      report({"cannot write standard output: ", reason, "; the output is incomplete (", counts,
              " written)"});
    }
    return kExitFailure;
  }
  return kExitSuccess;
}

// Writes text to standard output and closes it, as close_output() says.
int print_and_close(std::initializer_list<std::string_view> pieces) {
  std::size_t total = 0;
  for (const std::string_view piece : pieces) {
    total += piece.size();
  }
  Output out(STDOUT_FILENO);
  for (const std::string_view piece : pieces) {
    out.write(piece);
  }
  return close_output(out, total);
}

// The product's digits from their temporary file, copied by the system.
int print_from_file(const ProductResult &product) {
  const DigitStore &digits = product.digits;
  const std::string_view sign = product.negative ? "-" : "";
  Output out(STDOUT_FILENO);
  out.write(sign);
  out.copy_from(digits.fd(), digits.file_offset(), digits.size());
  out.write("\n");
  return close_output(out, sign.size() + digits.size() + 1);
}

// 0 for an operand that loaded, or the exit status after its failure has
// been reported.
int loaded_status(const OperandLoad &loaded) {
  if (loaded.fault == OperandLoad::Fault::none) {
    return 0;
  }
  report(loaded.message);
  return loaded.fault == OperandLoad::Fault::malformed ? kExitUsage : kExitFailure;
}

// The bytes of the shorter operand when both are given as regular files, as
// far as that can be told before reading them; 0 otherwise.
std::uint64_t shorter_file_operand_bytes(const CommandLine &line) {
  std::uint64_t shorter = UINT64_MAX;
  for (const std::string_view argument : line.operands) {
    const OperandSource source = classify_operand(argument);
    struct stat st;
    if (source.kind != OperandSourceKind::file || ::stat(source.text.data(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
      return 0;
    }
    shorter = std::min(shorter, static_cast<std::uint64_t>(st.st_size));
  }
  return shorter;
}

// Two operand files of at least this size each are long enough for the
// product to take threads: about 5·10^5 digits each, a whole product in
// transforms of 2^19 doubles (whole.h, whole_threads()).
constexpr std::uint64_t kThreadedOperandBytes = std::uint64_t{1} << 19;

// Reads and validates both operands. Returns 0, or the exit status after the
// failure has been reported.
int load_operands(const CommandLine &line, LoadedOperand &a, LoadedOperand &b,
                  const OperandLimits &limits) {
  if (const int status = loaded_status(load_operand(line.operands[0], a, limits)); status != 0) {
    return status;
  }
  return loaded_status(load_operand(line.operands[1], b, limits));
}

// Whether the operands used in place in their files are still what was
// read; reports the first that is not.
bool operands_unchanged(const CommandLine &line, const LoadedOperand &a, const LoadedOperand &b) {
  for (int i = 0; i < 2; ++i) {
    if (!(i == 0 ? a : b).input.unchanged()) {
      report({describe_source(classify_operand(line.operands[static_cast<std::size_t>(i)])),
              " changed while it was being multiplied"});
      return false;
    }
  }
  return true;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FFTMUL_EXIT_HANDLERS_NEEDED 1 // the sanitizers report at exit
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FFTMUL_EXIT_HANDLERS_NEEDED 1
#endif
#endif

// Ends a process whose product is out (standard output closed and its
// errors reported, every message written unbuffered, temporary files never
// named) at once, without its exit handlers and destructors: the pool's
// ends its workers and unmaps their stacks one by one, and every unmapping
// while threads have run interrupts the processors they ran on, which is
// slow on a virtual machine; the arrays and texts, unmapped
// one by one, add more. The system ends the threads and frees the memory
// with the process at once. Builds with sanitizers, which report at exit,
// return.
void end_process(int status) {
#ifndef FFTMUL_EXIT_HANDLERS_NEEDED
  ::_exit(status);
#else
  (void)status;
#endif
}

int run_multiply(const CommandLine &line) {
  // Operands beyond a share of the budget stay in their files (or go to
  // temporary ones): the budget is known before they are read.
  const std::size_t budget = line.memory != 0 ? line.memory : default_memory_budget();
  const OperandLimits limits = program_operand_limits(budget);
  // A product long enough for threads finds the pool's workers started: a
  // thread of their own reads the second operand, then starts them, while
  // this one reads the first.
  const unsigned threads = product_threads(line.threads, available_threads());
  std::optional<PoolWarmUp> warm_up;
  LoadedOperand a;
  LoadedOperand b;
  OperandLoad second;
  std::exception_ptr second_failure;
  if (threads != 1 && shorter_file_operand_bytes(line) >= kThreadedOperandBytes) {
    warm_up.emplace(threads == 0 ? available_threads() : threads, [&] {
      try {
        second = load_operand(line.operands[1], b, limits);
      } catch (...) {
        second_failure = std::current_exception();
      }
    });
  }
  if (warm_up && warm_up->started()) {
    const OperandLoad first = load_operand(line.operands[0], a, limits);
    warm_up->wait();
    if (second_failure) {
      std::rethrow_exception(second_failure);
    }
    if (const int status = loaded_status(first); status != 0) {
      return status;
    }
    if (const int status = loaded_status(second); status != 0) {
      return status;
    }
  } else if (const int status = load_operands(line, a, b, limits); status != 0) {
    return status;
  }

  // A bar for the product on standard error, erased before anything else is
  // written: by report() for a message, here for the product.
  std::optional<ProgressBar> bar;
  if (progress_shown(line.progress, STDERR_FILENO)) {
    bar.emplace(STDERR_FILENO, progress_timing());
    g_progress = &*bar;
  }
  // And unhooked from report() however this returns, before the bar goes.
  struct Unhook {
    ~Unhook() {
      g_progress = nullptr;
    }
  } unhook;
  ProductResult product;
  try {
    MultiplyOptions options;
    // A count above the processors would only make threads take turns.
    options.threads = threads;
    options.memory_budget = budget;
    options.progress = bar ? &bar->progress() : nullptr;
    product = multiply(a.value, b.value, options);
    if (bar) {
      bar->end();
    }
    if (line.verbose && !product.plan.empty()) {
      report({"product ", product.plan});
    }
  } catch (const std::bad_alloc &) {
    report("out of memory for the product");
    return kExitFailure;
  }
  if (product.status != ProductStatus::ok) {
    report(product.message.empty() ? std::string("the product could not be computed")
                                   : product.message);
    return kExitFailure;
  }
  if (product.digits.empty()) {
    report("the multiplication returned no digits");
    return kExitFailure;
  }
  if (!operands_unchanged(line, a, b)) {
    return kExitFailure;
  }
  const int status = product.digits.file_backed()
                         ? print_from_file(product)
                         : print_and_close({product.negative ? "-" : "", product.digits, "\n"});
  if (warm_up) {
    end_process(status);
  }
  return status;
}

// Whether the heap can serve a small block at all. The C++ runtime sets
// aside, before main, the memory it throws std::bad_alloc from; when even that
// failed (an address-space limit barely above what the program's code needs),
// the first failing allocation would end the program in std::terminate
// instead of reaching a handler. A program that cannot get this much cannot
// multiply anything, so it reports that before it allocates.
bool heap_available() {
  constexpr std::size_t kProbeBytes = std::size_t{1} << 18;
  // Kept in a volatile so that the pair of calls is not optimised away.
  void *volatile probe = std::malloc(kProbeBytes);
  if (probe == nullptr) {
    return false;
  }
  std::free(probe);
  return true;
}

// A mapped file that shrinks under the program, or a disk that fails under
// a mapping of a temporary file, raises SIGBUS where the bytes are read or
// written. Said in one line, as every other failure; writev is safe here.
extern "C" void on_bus_error(int) {
  // Threads that meet the fault together say it once: the others wait for
  // the exit.
  static std::atomic<bool> reported{false};
  if (reported.exchange(true)) {
    for (;;) {
      ::pause();
    }
  }
  write_error_line({g_prefix, ": a file in use was cut short or could not be read or written "
                              "(an operand file changed, or the disk failed)"});
  ::_exit(kExitFailure);
}

bool printable(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c >= 0x7f || c == '\'' || c == '\\') {
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  // A write beyond the file-size limit (ulimit -f) then fails with EFBIG and
  // is reported like a full disk, instead of killing the program silently
  // with a cut-off product left in the file.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGBUS, on_bus_error);
  if (!heap_available()) {
    // The prefix cannot be escaped without memory: the name is used as it
    // stands when it needs no escapes.
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' && printable(argv[0])) {
      write_error_line({argv[0], ": out of memory"});
    } else {
      report("out of memory");
    }
    return kExitFailure;
  }
  try {
    const CommandLine line = parse_command_line(argc, argv);
    g_prefix = display_name(line.program);
    switch (line.action) {
    case CliAction::multiply:
      return run_multiply(line);
    case CliAction::help:
      return print_and_close({help_text(g_prefix)});
    case CliAction::version:
      return print_and_close({version_text(FFTMUL_VERSION)});
    case CliAction::invalid_value:
      report(line.error);
      return kExitUsage;
    case CliAction::usage_error:
      break;
    }
    if (!line.error.empty()) {
      report(line.error);
    }
    // Each without its newline, which write_error_line() adds.
    const std::string usage = usage_line(g_prefix);
    write_error_line({std::string_view(usage).substr(0, usage.size() - 1)});
    const std::string hint = help_hint(g_prefix);
    write_error_line({std::string_view(hint).substr(0, hint.size() - 1)});
    return kExitUsage;
  } catch (const std::bad_alloc &) {
    report("out of memory");
  } catch (const std::exception &e) {
    report({"unexpected failure: ", e.what()});
  }
  return kExitFailure;
}
