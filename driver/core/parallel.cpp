#include "driver/core/parallel.h"

#include <sched.h>

#include <new>
#include <system_error>
#include <thread>

#include "fft/threads/share_out.h"

namespace fftmul {

unsigned available_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

void run_tasks(unsigned threads, std::size_t count, const std::function<void(std::size_t)> &task) {
  fft_internal::share_out(threads, count, task);
}

void run_both(const std::function<void()> &first, const std::function<void()> &second) {
  std::thread helper;
  try {
    helper = std::thread(first);
  } catch (const std::system_error &) {
    first();
  } catch (const std::bad_alloc &) {
    first();
  }
  second();
  if (helper.joinable()) {
    helper.join();
  }
}

Range piece_of(std::size_t count, std::size_t pieces, std::size_t i, std::size_t grain) {
  const std::size_t units = (count + grain - 1) / grain;
  const std::size_t per = units / pieces;
  const std::size_t extra = units % pieces;
  const std::size_t first = i * per + (i < extra ? i : extra);
  const std::size_t last = first + per + (i < extra ? 1 : 0);
  const std::size_t begin = first * grain < count ? first * grain : count;
  const std::size_t end = last * grain < count ? last * grain : count;
  return {begin, end};
}

} // namespace fftmul
