// Runs a program as a child process and captures what it does.
#ifndef TESTS_DRIVER_PROCESS_H
#define TESTS_DRIVER_PROCESS_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace process_test {

struct RunOptions {
  // Bytes fed to the child's standard input through a pipe; without them
  // standard input is stdin_path (default /dev/null).
  std::optional<std::string> input;
  std::string stdin_path = "/dev/null";
  bool close_stdin = false;
  // Standard output goes to this file instead of a pipe, when set.
  std::string stdout_path;
  bool close_stdout = false;
  // Standard output is a pipe whose reading end is closed before the child
  // starts, so its first write meets a pipe without a reader.
  bool stdout_reader_gone = false;
  // Start the child with an empty argument vector (no argv[0]), or with this
  // argv[0], when not empty, instead of the program's path (not with the
  // limits below).
  bool empty_argv = false;
  std::string argv0;
  // Resource limits for the child, in bytes (0: inherited): its address space
  // (RLIMIT_AS, rounded down to KiB) and the largest file it may write
  // (RLIMIT_FSIZE, rounded down to 512 bytes). The child is then started
  // through /bin/sh, which sets them and execs it with the same argv.
  unsigned long long address_space_limit = 0;
  unsigned long long file_size_limit = 0;
  // Start the child with SIGPIPE, or SIGXFSZ, ignored instead of in its
  // default state, so that writes fail with EPIPE or EFBIG.
  bool ignore_sigpipe = false;
  bool ignore_sigxfsz = false;
  // Called with the child's process id once it has started, before its output
  // is collected (so the child may block writing more than a pipe holds
  // until this returns). It may stop and continue the child, but must not
  // reap it.
  std::function<void(pid_t)> while_running;
};

struct RunResult {
  int exit_status = -1; // -1 when the child was killed by a signal
  int signal = 0;       // the signal that killed it, or 0
  std::string out;
  std::string err;
};

// Runs program with args (argv[0] is the program's path), with SIGPIPE in its
// default state unless told otherwise, and waits for it.
RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options = {});

} // namespace process_test

#endif
