// Runs indexed tasks over threads: the threaded transform's helper, used by
// the multiplier's passes too. Header-only, so that it adds no symbol to the
// engine library.
#ifndef FFT_THREADS_SHARE_OUT_H
#define FFT_THREADS_SHARE_OUT_H

#include <atomic>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace fft_internal {

// Runs task(i) for i = 0 ... count - 1 on up to `threads` threads, the
// calling one included, each taking the next index in turn. A thread that
// cannot be started leaves its share to the others, so the tasks always all
// run.
template <class Task> void share_out(std::size_t threads, std::size_t count, const Task &task) {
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

} // namespace fft_internal

#endif
