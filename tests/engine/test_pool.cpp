// The pool of threads (fft/pool.h): every task runs once, on no more threads
// than the job asked for (nor than the pool holds), with jobs inside tasks,
// from several callers at once, in a child after fork, and on the calling
// thread alone once the pool has given its workers back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "fft/pool.h"
#include "fft/threads/share_out.h"

#if defined(__SANITIZE_THREAD__)
#define POOL_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define POOL_TEST_THREAD_SANITIZER 1
#endif
#endif
#ifndef POOL_TEST_THREAD_SANITIZER
#define POOL_TEST_THREAD_SANITIZER 0
#endif
#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef POOL_TEST_ADDRESS_SANITIZER
#define POOL_TEST_ADDRESS_SANITIZER 0
#endif

namespace {

// A job that counts how often each index ran and on which threads.
struct Tally {
  explicit Tally(std::size_t count) : runs(count) {}
  std::vector<std::atomic<int>> runs;
  std::mutex lock;
  std::set<std::thread::id> threads;

  static void task(void *context, std::size_t i) {
    Tally &t = *static_cast<Tally *>(context);
    t.runs[i].fetch_add(1);
    const std::lock_guard<std::mutex> hold(t.lock);
    t.threads.insert(std::this_thread::get_id());
  }
  bool each_ran_once() const {
    for (const std::atomic<int> &r : runs) {
      if (r.load() != 1) {
        return false;
      }
    }
    return true;
  }
};

// Runs a job of `count` tasks on up to `threads` threads; true when each task
// ran once on no more threads than allowed.
bool job_runs_well(std::size_t threads, std::size_t count) {
  Tally t(count);
  fft_pool_run(threads, count, Tally::task, &t);
  std::size_t allowed = threads < count ? threads : count;
  allowed = allowed < fft_pool_capacity() ? allowed : fft_pool_capacity();
  return t.each_ran_once() && t.threads.size() <= (allowed > 0 ? allowed : 1);
}

TEST(Threads, PoolRunsEachTaskOnceOnNoMoreThreadsThanAsked) {
  EXPECT_GE(fft_pool_capacity(), 1u);
  const std::size_t thread_counts[] = {0, 1, 2, 3, 15, 4096, SIZE_MAX};
  const std::size_t task_counts[] = {0, 1, 2, 7, 1000};
  for (const std::size_t threads : thread_counts) {
    for (const std::size_t count : task_counts) {
      EXPECT_TRUE(job_runs_well(threads, count)) << threads << " threads, " << count << " tasks";
    }
  }
}

// Each task of an outer job runs a job of its own, as the multiplier runs
// two threaded transforms at once.
TEST(Threads, PoolRunsJobsInsideTasks) {
  constexpr std::size_t kOuter = 6;
  std::atomic<int> good{0};
  const auto outer = [](void *context, std::size_t) {
    std::atomic<int> &ok = *static_cast<std::atomic<int> *>(context);
    if (job_runs_well(4, 200)) {
      ok.fetch_add(1);
    }
  };
  fft_pool_run(3, kOuter, outer, &good);
  EXPECT_EQ(good.load(), static_cast<int>(kOuter));
}

TEST(Threads, PoolServesSeveralCallersAtOnce) {
  constexpr int kCallers = 8;
  constexpr int kJobs = 40;
  std::atomic<int> good{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&good, c] {
      for (int j = 0; j < kJobs; ++j) {
        if (job_runs_well(static_cast<std::size_t>(2 + c), 100)) {
          good.fetch_add(1);
        }
      }
    });
  }
  for (std::thread &t : callers) {
    t.join();
  }
  EXPECT_EQ(good.load(), kCallers * kJobs);
}

// Phases of tasks as one job: each task runs once, and only after every task
// of the phases before it has ended, on no more threads than asked for;
// empty phases in between hold nothing back and let nothing through early.
// A task's start and end are numbered by one counter, so a task that started
// before an earlier phase had ended shows a start below that phase's last end.
TEST(Threads, PhasesRunInOrderEachTaskOnce) {
  const std::size_t counts[] = {5, 0, 23, 1, 0, 60, 2};
  constexpr int kPhases = 7;
  for (const std::size_t threads : {1, 2, 4, 15, 64}) {
    std::atomic<int> clock{0};
    std::vector<std::atomic<int>> runs(kPhases * 64);
    std::vector<std::atomic<int>> first_start(kPhases);
    std::vector<std::atomic<int>> last_end(kPhases);
    for (int k = 0; k < kPhases; ++k) {
      first_start[k] = INT_MAX;
      last_end[k] = -1;
    }
    std::mutex lock;
    std::set<std::thread::id> seen;
    fft_internal::share_out_phases(threads, counts, kPhases, [&](int k, std::size_t i) {
      const int start = clock.fetch_add(1);
      runs[static_cast<std::size_t>(k) * 64 + i].fetch_add(1);
      {
        const std::lock_guard<std::mutex> hold(lock);
        seen.insert(std::this_thread::get_id());
      }
      std::this_thread::yield();
      const int end = clock.fetch_add(1);
      int was = first_start[k].load();
      while (start < was && !first_start[k].compare_exchange_weak(was, start)) {
      }
      was = last_end[k].load();
      while (end > was && !last_end[k].compare_exchange_weak(was, end)) {
      }
    });
    int ended = -1;
    for (int k = 0; k < kPhases; ++k) {
      for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(runs[static_cast<std::size_t>(k) * 64 + i].load(), i < counts[k] ? 1 : 0)
            << "phase " << k << ", task " << i << ", " << threads << " threads";
      }
      if (counts[k] > 0) {
        EXPECT_GT(first_start[k].load(), ended) << "phase " << k << ", " << threads << " threads";
        ended = last_end[k].load();
      }
    }
    EXPECT_LE(seen.size(), std::min<std::size_t>(threads, fft_pool_capacity())) << threads;
  }
}

// Runs `body` in a child process; true when it returned true there.
template <typename Body> bool in_child(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The parent's workers are started; the child has none of them and starts
// its own. Once it has given its workers back, every job runs on the calling
// thread alone.
TEST(Threads, PoolWorksInAChildAfterForkAndAfterGivingItsWorkersBack) {
#if POOL_TEST_THREAD_SANITIZER
  GTEST_SKIP() << "the thread sanitizer starts no thread in a child of a process with threads";
#endif
#if POOL_TEST_ADDRESS_SANITIZER
  // The address sanitizer's allocator takes no care of fork: a lock that one
  // of the parent's threads held at that moment stays taken in the child, and
  // the child's first new thread waits on it for ever. The release build's
  // static C program checks the pool after fork.
  GTEST_SKIP() << "the address sanitizer's allocator can stay locked in a child of a process "
                  "with threads";
#endif
  ASSERT_TRUE(job_runs_well(8, 1000));
  EXPECT_TRUE(in_child([] { return job_runs_well(8, 1000) && job_runs_well(3, 50); }));
  EXPECT_TRUE(job_runs_well(8, 1000));
  EXPECT_TRUE(in_child([] {
    if (!job_runs_well(8, 1000) || (fft_pool_capacity() > 1 && fft_pool_release() != 1)) {
      return false;
    }
    Tally t(500);
    fft_pool_run(8, 500, Tally::task, &t);
    return t.each_ran_once() && t.threads.size() == 1 &&
           *t.threads.begin() == std::this_thread::get_id();
  }));
}

} // namespace
