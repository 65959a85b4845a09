#include "driver/core/parallel.h"

#include <sched.h>

#include <exception>
#include <mutex>
#include <system_error>

#include "fft/pool.h"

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

namespace {

// A task of the pool's: runs the caller's function and keeps the first
// exception it throws, for the caller to rethrow once every task has run
// (an exception must not cross the pool's C frames).
struct Tasks {
  const std::function<void(std::size_t)> &task;
  std::exception_ptr failure;
  std::once_flag failed;
};

void run_one(void *context, std::size_t i) {
  Tasks &tasks = *static_cast<Tasks *>(context);
  try {
    tasks.task(i);
  } catch (...) {
    std::exception_ptr e = std::current_exception();
    std::call_once(tasks.failed, [&] { tasks.failure = e; });
  }
}

} // namespace

void run_tasks(unsigned threads, std::size_t count, const std::function<void(std::size_t)> &task) {
  Tasks tasks{task, nullptr, {}};
  fft_pool_run(threads, count, run_one, &tasks);
  if (tasks.failure) {
    std::rethrow_exception(tasks.failure);
  }
}

void run_both(const std::function<void()> &first, const std::function<void()> &second) {
  run_tasks(2, 2, [&](std::size_t i) {
    if (i == 0) {
      second();
    } else {
      first();
    }
  });
}

PoolWarmUp::PoolWarmUp(unsigned threads) {
  if (threads <= 1) {
    return;
  }
  try {
    starter_ = std::thread([threads] {
      // One empty task per thread: the job asks for all of them, and the
      // pool starts the workers it lacks.
      fft_pool_run(threads, threads, [](void *, std::size_t) {}, nullptr);
    });
  } catch (const std::system_error &) {
    // No thread now: the first job starts the workers.
  }
}

PoolWarmUp::~PoolWarmUp() {
  if (starter_.joinable()) {
    starter_.join();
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
