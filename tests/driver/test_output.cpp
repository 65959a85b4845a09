// Output to a descriptor that accepts only part of each write: a pipe of one
// page, read slowly, while a timer interrupts the blocked writer again and
// again, so that write and writev return after part of their bytes. Every
// byte must arrive once, in order.
#include "driver/cli/output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::atomic<int> g_interruptions{0};

void count_interruption(int) {
  g_interruptions.fetch_add(1, std::memory_order_relaxed);
}

// Distinct bytes at every position, so that a byte written twice or skipped
// shows.
std::string text(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned v = seed;
  for (char &c : s) {
    v = v * 1103515245u + 12345u;
    c = static_cast<char>('a' + (v >> 16) % 26);
  }
  return s;
}

// Runs write_to(fd) with fd the write end of a one-page pipe, under a timer
// that interrupts it every 2 ms (the handler set without SA_RESTART), and
// returns what a reader taking 512 bytes at a time received until the write
// end was closed, or until it had more than `most` bytes (then it closes its
// end, and the writer's next write fails with EPIPE).
template <class Write> std::string through_interrupted_pipe(std::size_t most, Write write_to) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  (void)fcntl(fds[1], F_SETPIPE_SZ, 4096);
  struct sigaction action {};
  action.sa_handler = count_interruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // interrupt, do not restart
  struct sigaction old_action {};
  EXPECT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  // The reader blocks the signal, so that it interrupts the writer.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &alarm, &old_mask);
  std::string received;
  std::thread reader([&] {
    char buffer[512];
    for (;;) {
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        break;
      }
      received.append(buffer, static_cast<std::size_t>(got));
      if (received.size() > most) {
        break;
      }
      usleep(50);
    }
    close(fds[0]);
  });
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  const itimerval every_2ms{{0, 2000}, {0, 2000}};
  const itimerval off{};
  g_interruptions = 0;
  EXPECT_EQ(setitimer(ITIMER_REAL, &every_2ms, nullptr), 0);
  write_to(fds[1]);
  EXPECT_EQ(setitimer(ITIMER_REAL, &off, nullptr), 0);
  close(fds[1]);
  reader.join();
  EXPECT_EQ(sigaction(SIGALRM, &old_action, nullptr), 0);
  std::signal(SIGPIPE, old_pipe);
  EXPECT_GT(g_interruptions.load(), 0) << "the writes were never interrupted";
  return received;
}

// An error line of several pieces, one ending inside the pipe's page and one
// much longer than it, goes out whole although writev returns early.
TEST(Output, ErrorLineSurvivesPartialWritev) {
  const std::string a = text(1000, 1);
  const std::string b = text(300000, 2);
  const std::string c = text(5, 3);
  const std::string d = text(70000, 4);
  const std::string want = a + b + c + d + "\n";
  const std::string got = through_interrupted_pipe(want.size(), [&](int fd) {
    const int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(fd, STDERR_FILENO), STDERR_FILENO);
    fftmul::write_error_line({a, b, "", c, d});
    ASSERT_EQ(dup2(saved, STDERR_FILENO), STDERR_FILENO);
    close(saved);
  });
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the line was cut, repeated or reordered";
}

// The buffered output, with pieces that fill the buffer and pieces larger
// than it, likewise.
TEST(Output, BufferedOutputSurvivesPartialWrites) {
  const std::string small = text(40000, 5);
  const std::string large = text(400000, 6);
  bool closed = false;
  std::size_t written = 0;
  const std::string want = small + large + small;
  const std::string got = through_interrupted_pipe(want.size(), [&](int fd) {
    fftmul::Output out(dup(fd)); // closed by the output
    out.write(small);
    out.write(large);
    out.write(small);
    closed = out.close();
    written = out.written();
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(written, want.size());
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

} // namespace
