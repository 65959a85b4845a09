#include "driver/cli/progress.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/ioctl.h>
#include <unistd.h>

namespace fftmul {

bool progress_shown(ProgressChoice choice, int fd) {
  switch (choice) {
  case ProgressChoice::always:
    return true;
  case ProgressChoice::never:
    return false;
  case ProgressChoice::terminal:
    break;
  }
  return isatty(fd) == 1;
}

std::size_t terminal_width(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

namespace {

// "1:05", "12:00:07" for a time left in seconds; "--:--" while not known.
// Writes at most 16 bytes.
std::size_t time_text(double seconds, char *out) {
  if (!(seconds >= 0)) {
    std::memcpy(out, "--:--", 5);
    return 5;
  }
  // Rounded up: a second and a half left shows as 0:02, and 0:00 only at
  // the end. Beyond 100000 hours the figure says nothing more.
  const auto total = static_cast<long long>(std::ceil(std::min(seconds, 3.6e8)));
  const long long hours = total / 3600;
  const int minutes = static_cast<int>(total / 60 % 60);
  const int secs = static_cast<int>(total % 60);
  const int length = hours > 0 ? std::snprintf(out, 16, "%lld:%02d:%02d", hours, minutes, secs)
                               : std::snprintf(out, 16, "%d:%02d", minutes, secs);
  return static_cast<std::size_t>(length);
}

} // namespace

std::size_t progress_line(double fraction, double seconds_left, std::size_t width, char *out) {
  width = std::min(width, kProgressLineMax);
  if (!(fraction >= 0)) {
    fraction = 0; // and a NaN
  }
  fraction = std::min(fraction, 1.0);
  // Whole percents, rounded down: 100% only when all is done.
  char percent[8];
  const int percent_length =
      std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
  char time[16];
  const std::size_t time_length = time_text(seconds_left, time);
  constexpr char kLeft[] = " left";
  const std::size_t left_length = sizeof kLeft - 1;
  // The percentage, then the time after two spaces, then the bar before
  // them all after two more; each only when it fits.
  const auto p = static_cast<std::size_t>(percent_length);
  const std::size_t with_time = p + 2 + time_length + left_length;
  constexpr std::size_t kLeastBar = 10; // the brackets and 8 marks
  std::size_t length = 0;
  if (width >= kLeastBar + 2 + with_time) {
    const std::size_t marks = width - 2 - with_time - 2;
    const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(marks));
    out[length++] = '[';
    std::memset(out + length, '#', filled);
    std::memset(out + length + filled, '-', marks - filled);
    length += marks;
    out[length++] = ']';
    out[length++] = ' ';
    out[length++] = ' ';
  }
  if (width < p) {
    return 0;
  }
  std::memcpy(out + length, percent, p);
  length += p;
  if (width >= with_time) {
    out[length++] = ' ';
    out[length++] = ' ';
    std::memcpy(out + length, time, time_length);
    length += time_length;
    std::memcpy(out + length, kLeft, left_length);
    length += left_length;
  }
  return length;
}

ProgressTiming progress_timing() {
  const char *at_once = std::getenv("FFTMUL_PROGRESS_AT_ONCE");
  if (at_once != nullptr && at_once[0] != '\0') {
    return {std::chrono::steady_clock::duration::zero(),
            std::chrono::steady_clock::duration::zero()};
  }
  return {};
}

ProgressBar::ProgressBar(int fd, ProgressTiming timing)
    : fd_(fd), timing_(timing), begun_(Clock::now()), progress_(&ProgressBar::update, this) {}

void ProgressBar::update(void *bar, std::uint64_t done, std::uint64_t planned) noexcept {
  auto *self = static_cast<ProgressBar *>(bar);
  if (self->busy_.test_and_set(std::memory_order_acquire)) {
    return; // another thread draws, or the bar has ended
  }
  const int saved_errno = errno; // the product's, not the bar's
  self->draw(done, planned);
  errno = saved_errno;
  self->busy_.clear(std::memory_order_release);
}

void ProgressBar::draw(std::uint64_t done, std::uint64_t planned) noexcept {
  const Clock::time_point now = Clock::now();
  if (!working_) {
    working_ = true;
    work_begun_ = now;
  }
  if (now - begun_ < timing_.delay || (drawn_ && now - last_drawn_ < kRedrawInterval)) {
    return;
  }
  const double fraction =
      planned == 0 ? 0.0
                   : static_cast<double>(std::min(done, planned)) / static_cast<double>(planned);
  double left = -1; // not known before some work is done
  if (done > 0 && planned > 0) {
    const double spent = std::chrono::duration<double>(now - work_begun_).count();
    left = spent * (1 - fraction) / fraction;
  }
  if (!drawn_ && left >= 0 && left < std::chrono::duration<double>(timing_.least_left).count()) {
    return; // nearly done: not worth a bar
  }
  // A carriage return, the line, and spaces over what is left of a longer
  // line drawn before; one column short of the width, so that the terminal
  // never wraps it.
  char text[1 + kProgressLineMax + kProgressLineMax];
  const std::size_t width = terminal_width(fd_);
  const std::size_t length = progress_line(fraction, left, width > 0 ? width - 1 : 0, text + 1);
  text[0] = '\r';
  std::size_t size = 1 + length;
  if (length < drawn_length_) {
    std::memset(text + size, ' ', drawn_length_ - length);
    size += drawn_length_ - length;
  }
  drawn_length_ = std::max(drawn_length_, length);
  write_all(text, size);
  drawn_ = true;
  last_drawn_ = now;
}

void ProgressBar::end() {
  if (ended_.exchange(true)) {
    return;
  }
  // Waits for a report drawing on another thread, then keeps the flag.
  while (busy_.test_and_set(std::memory_order_acquire)) {
    std::this_thread::yield();
  }
  if (drawn_ && drawn_length_ > 0) {
    char text[1 + kProgressLineMax + 1];
    text[0] = '\r';
    std::memset(text + 1, ' ', drawn_length_);
    text[1 + drawn_length_] = '\r';
    write_all(text, drawn_length_ + 2);
  }
}

void ProgressBar::write_all(const char *text, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(fd_, text, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return; // nowhere to report it; the product goes on
    }
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

} // namespace fftmul
