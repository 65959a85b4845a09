#include "driver/core/parallel.h"

#include <sched.h>

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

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
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      task(i);
    }
  };
  const std::size_t wanted = threads < count ? threads : count;
  std::vector<std::thread> helpers;
  if (wanted > 1) {
    try {
      helpers.reserve(wanted - 1);
      for (std::size_t t = 1; t < wanted; ++t) {
        helpers.emplace_back(work);
      }
    } catch (const std::system_error &) {
      // Fewer threads than asked: those started and this one share the work.
    } catch (const std::bad_alloc &) {
    }
  }
  work();
  for (std::thread &t : helpers) {
    t.join();
  }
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
