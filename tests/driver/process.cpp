/*
 * Starts a child with posix_spawn, feeds its standard input and collects its output and errors
 * through pipes, then reaps it and turns the wait status into an exit status or a signal. The
 * parent drops its copies of the child's pipe ends right after the spawn, since a reader sees end
 * of file only once no write end is open. One poll loop then serves the pipes together, so that
 * neither process waits for good on a full pipe the other is not emptying.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace process_test {

namespace {

[[noreturn]] void fail(const char *what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Owns both ends of a pipe. An end set to -1 is closed already, so the destructor closes just what
// is left and closing an end twice does nothing.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of the child; the copies made by adddup2 below do
    // not carry the flag. A write end of the input pipe left open in the child would keep it from
    // seeing end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      fail("pipe2");
    }
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read_end >= 0) {
      ::close(read_end);
      read_end = -1;
    }
  }
  void close_write() {
    if (write_end >= 0) {
      ::close(write_end);
      write_end = -1;
    }
  }
};

} // namespace

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options) {
  // Writing to a child that has already exited must give EPIPE here, not kill
  // the test; the child gets the default action back below.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> strings;
  std::string executable = program;
  if (!options.empty_argv) {
    const bool wrapped =
        options.address_space_limit != 0 || options.file_size_limit != 0 || options.ignore_sigxfsz;
    if (wrapped) {
      // sh -c SCRIPT PROGRAM ARGS...: the script sees the program as $0 and
      // execs it with argv[0] unchanged. What a shell ignores, exec keeps.
      std::string script;
      if (options.address_space_limit != 0) {
        // ulimit -v counts in KiB, so 1048576 bytes become 1024. The parts are joined with &&, so
        // the program does not start when a limit cannot be set.
        script += "ulimit -v " + std::to_string(options.address_space_limit / 1024) + " && ";
      }
      if (options.file_size_limit != 0) {
        script += "ulimit -f " + std::to_string(options.file_size_limit / 512) + " && ";
      }
      if (options.ignore_sigxfsz) {
        script += "trap '' XFSZ && ";
      }
      script += "exec \"$0\" \"$@\"";
      executable = "/bin/sh";
      strings = {executable, "-c", script};
    }
    strings.push_back(!options.argv0.empty() && !wrapped ? options.argv0 : program);
    strings.insert(strings.end(), args.begin(), args.end());
  }
  // These pointers lead into strings, which must stay unchanged until the spawn. With empty_argv
  // the vector holds just the closing null.
  std::vector<char *> argv;
  for (std::string &s : strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);

  Pipe out;
  Pipe err;
  Pipe in;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.close_stdin) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  } else if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in.read_end, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdin_path.c_str(), O_RDONLY,
                                     0);
  }
  if (options.close_stdout) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else if (!options.stdout_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out.write_end, STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, err.write_end, STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // SIGPIPE is ignored here (see above), and an ignored signal stays ignored
  // in the child unless it is reset.
  if (!options.ignore_sigpipe) {
    sigaddset(&defaults, SIGPIPE);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  if (options.stdout_reader_gone) {
    out.close_read();
  }
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    // posix_spawn returns its error number, while fail() takes the text from errno.
    errno = spawned;
    fail("posix_spawn");
  }
  // When the child's standard output is closed or goes to a file, no writer remains after this,
  // and the loop reads end of file at once.
  out.close_write();
  err.close_write();
  in.close_read();
  if (!options.input) {
    in.close_write();
  } else {
    ::fcntl(in.write_end, F_SETFL, O_NONBLOCK);
  }

  if (options.while_running) {
    options.while_running(pid);
  }

  RunResult result;
  std::size_t fed = 0;
  char block[1 << 16];
  // The set is built anew each round because ends close one by one; an entry whose sink stays null
  // is the input pipe.
  for (;;) {
    pollfd fds[3];
    nfds_t count = 0;
    std::string *sinks[3] = {};
    if (out.read_end >= 0) {
      sinks[count] = &result.out;
      fds[count++] = {out.read_end, POLLIN, 0};
    }
    if (err.read_end >= 0) {
      sinks[count] = &result.err;
      fds[count++] = {err.read_end, POLLIN, 0};
    }
    if (in.write_end >= 0) {
      fds[count++] = {in.write_end, POLLOUT, 0};
    }
    if (count == 0) {
      break;
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("poll");
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      if (sinks[i] != nullptr) {
        // A hang-up sets revents too: the read then returns 0 and the end is closed. After EINTR
        // the end stays open for the next round.
        const ssize_t got = ::read(fds[i].fd, block, sizeof block);
        if (got > 0) {
          sinks[i]->append(block, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          (sinks[i] == &result.out ? out : err).close_read();
        }
        continue;
      }
      const std::string &data = *options.input;
      // The pipe is non-blocking, so a write may take just a part: of 100000 bytes, 65536 accepted
      // leave 34464 for later rounds. Empty input is complete at once and closes the pipe.
      const ssize_t put = ::write(in.write_end, data.data() + fed, data.size() - fed);
      if (put > 0) {
        fed += static_cast<std::size_t>(put);
      }
      // A child that stops reading early closes the pipe: stop feeding it.
      if (fed == data.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
        in.close_write();
      }
    }
  }

  int status = 0;
  // Waiting before the output is drained could hang on a child blocked on a full pipe.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      fail("waitpid");
    }
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

} // namespace process_test
