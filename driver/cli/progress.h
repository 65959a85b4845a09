// The progress bar of a long product: one line on standard error with the
// fraction done and the time left, redrawn in place a few times a second and
// erased when the product ends.
#ifndef DRIVER_CLI_PROGRESS_H
#define DRIVER_CLI_PROGRESS_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "driver/core/progress.h"

namespace fftmul {

// When a product shows its progress: --progress, --no-progress, or by
// default when standard error is a terminal.
enum class ProgressChoice { terminal, always, never };

// Whether a product shows its progress on the descriptor fd.
bool progress_shown(ProgressChoice choice, int fd);

// The terminal's width in columns on fd (TIOCGWINSZ), or 80 when fd is not a
// terminal or does not know its width.
std::size_t terminal_width(int fd);

// The longest line progress_line() writes.
inline constexpr std::size_t kProgressLineMax = 255;

// The line for `fraction` done (0 to 1) with `seconds_left` to go (negative
// while not known), "[#####-----]  42%  1:05 left", in at most `width`
// characters (and kProgressLineMax): the bar takes the room the rest leaves
// it and goes first when there is too little, then the time. Written to out
// (kProgressLineMax bytes at least) without a newline; returns its length.
// ASCII only; allocates nothing.
std::size_t progress_line(double fraction, double seconds_left, std::size_t width, char *out);

// When a bar first shows: once `delay` has passed since the product began,
// and unless the time left is known to be below `least_left` then, so that a
// product that is nearly done does not flash a bar.
struct ProgressTiming {
  std::chrono::steady_clock::duration delay = std::chrono::milliseconds(500);
  std::chrono::steady_clock::duration least_left = std::chrono::milliseconds(500);
};

// The timing the program uses: the one above, or none at all (the bar shows
// at the first report) when the environment variable FFTMUL_PROGRESS_AT_ONCE
// is set and not empty. That is for the tests, whose products are too short
// to wait for.
ProgressTiming progress_timing();

// A bar on the descriptor fd for one product, fed by progress(). It is drawn
// on the thread that reports the work, at most every kRedrawInterval, and
// erased by end() (or on destruction): every line it drew is overwritten
// with spaces and the cursor left at the start of the line.
class ProgressBar {
public:
  static constexpr std::chrono::milliseconds kRedrawInterval{200};

  ProgressBar(int fd, ProgressTiming timing);
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;
  ~ProgressBar() {
    end();
  }

  // What the product reports its work to (MultiplyOptions::progress).
  Progress &progress() {
    return progress_;
  }

  // Erases the bar if it was drawn; nothing is drawn after. Call it when no
  // work is reported any more.
  void end();

  // Whether the bar has been drawn at least once.
  bool drawn() const {
    return drawn_;
  }

private:
  using Clock = std::chrono::steady_clock;

  static void update(void *bar, std::uint64_t done, std::uint64_t planned) noexcept;
  void draw(std::uint64_t done, std::uint64_t planned) noexcept;
  void write_all(const char *text, std::size_t size) noexcept;

  int fd_;
  ProgressTiming timing_;
  Clock::time_point begun_;
  // Held while the bar is drawn, and for good once it has ended: a report
  // from another thread meanwhile skips its redraw.
  std::atomic_flag busy_;
  std::atomic<bool> ended_{false};
  // From the first report: the time the rate of the work is measured from.
  bool working_ = false;
  Clock::time_point work_begun_;
  bool drawn_ = false;
  Clock::time_point last_drawn_;
  std::size_t drawn_length_ = 0; // the longest line drawn, for the erasure
  Progress progress_;
};

} // namespace fftmul

#endif
