#include "driver/core/parallel.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <exception>
#include <mutex>
#include <utility>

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

namespace {

// The starter's stack, mapped here and unmapped once it has ended: it runs
// one empty task and starts threads. A stack of the C library's (8 MiB by
// default, and kept for later threads) would take address space that a
// product under a limit needs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStarterStack = std::size_t{2} << 20;
#else
constexpr std::size_t kStarterStack = std::size_t{256} << 10;
#endif

} // namespace

void *PoolWarmUp::run(void *context) {
  PoolWarmUp &warm_up = *static_cast<PoolWarmUp *>(context);
  if (warm_up.first_) {
    warm_up.first_();
  }
  const unsigned threads = warm_up.threads_;
  // One empty task per thread of the job, which asks for all of them: the
  // pool starts the workers it lacks.
  fft_pool_run(
      threads, threads, [](void *, std::size_t) {}, nullptr);
  return nullptr;
}

PoolWarmUp::PoolWarmUp(unsigned threads, std::function<void()> first)
    : threads_(threads - 1), first_(std::move(first)) {
  // Under a limit on address space the workers start when the product needs
  // them, after its arrays, which their stacks are given back for when the
  // space runs short (WorkArray).
  rlimit space{};
  if (threads <= 2 || getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur != RLIM_INFINITY) {
    return;
  }
  void *stack = mmap(nullptr, kStarterStack, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    return;
  }
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    started_ = pthread_attr_setstack(&attr, stack, kStarterStack) == 0 &&
               pthread_create(&starter_, &attr, run, this) == 0;
    pthread_attr_destroy(&attr);
  }
  if (started_) {
    stack_ = stack;
  } else {
    munmap(stack, kStarterStack);
  }
}

PoolWarmUp::~PoolWarmUp() {
  wait();
}

void PoolWarmUp::wait() {
  if (started_) {
    pthread_join(starter_, nullptr);
    munmap(stack_, kStarterStack);
    started_ = false;
    stack_ = nullptr;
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
