// Runs indexed tasks over the threads of the pool (fft/pool.h): the threaded
// transform's helpers. Header-only, so that they add no symbol to the engine
// library.
#ifndef FFT_THREADS_SHARE_OUT_H
#define FFT_THREADS_SHARE_OUT_H

#include <pthread.h>

#include <atomic>
#include <cstddef>

#include "fft/pool.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace fft_internal {

// Runs task(i) for i = 0 ... count - 1 on up to `threads` threads, the
// calling one included, each taking the next index in turn. Where the pool
// has no thread to spare the calling one runs the rest, so the tasks always
// all run. The task must not throw: the pool is plain C.
template <class Task> void share_out(std::size_t threads, std::size_t count, const Task &task) {
  const fft_pool_task run = [](void *context, std::size_t i) {
    (*static_cast<const Task *>(context))(i);
  };
  fft_pool_run(threads, count, run, const_cast<Task *>(&task));
}

// The most phases of one share_out_phases.
constexpr int kMostPhases = 12;

// Runs task(k, i) for every phase k = 0 ... phases - 1 and i = 0 ...
// counts[k] - 1, every task of phase k done before any of phase k + 1
// starts, as one job of the pool on up to `threads` threads: a job costs
// microseconds to join, as much as a short phase's work, and a transform
// runs several phases in a row.
//
// Whoever joins the job runs the phases in order, taking the next index of
// each in turn, and waits before the first task it takes in a phase until
// every task of the phases before has finished: it spins for a while (the
// phases of a short transform end within microseconds of each other), then
// sleeps until the thread that ends a phase wakes it, so that a thread left
// without a processor on a busy machine is not kept from one by threads that
// wait for it. A thread waits only for tasks already taken by threads inside
// the job, so the job always ends, on however many threads the pool gives it
// (on the calling one alone, it runs every task in order). The task must not
// throw.
template <class Task>
void share_out_phases(std::size_t threads, const std::size_t *counts, int phases,
                      const Task &task) {
  struct job {
    const Task &task;
    const std::size_t *counts;
    int phases;
    std::atomic<std::size_t> next[kMostPhases];
    std::atomic<std::size_t> done[kMostPhases];
    std::atomic<int> sleepers;
    pthread_mutex_t lock;
    pthread_cond_t phase_ended;

    bool ready(int k) const {
      for (int m = 0; m < k; ++m) {
        if (done[m].load() != counts[m]) {
          return false;
        }
      }
      return true;
    }

    // Until every task before phase k has run. A sleeper counts itself,
    // then looks at the phases; the thread that ends a phase counts it
    // ended, then looks for sleepers: one of the two sees the other.
    void wait_for(int k) {
      for (int spin = 0; spin < 4096; ++spin) {
        if (ready(k)) {
          return;
        }
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
      }
      pthread_mutex_lock(&lock);
      sleepers.fetch_add(1);
      while (!ready(k)) {
        pthread_cond_wait(&phase_ended, &lock);
      }
      sleepers.fetch_sub(1);
      pthread_mutex_unlock(&lock);
    }

    void ended_one(int k) {
      if (done[k].fetch_add(1) + 1 == counts[k] && sleepers.load() > 0) {
        pthread_mutex_lock(&lock);
        pthread_cond_broadcast(&phase_ended);
        pthread_mutex_unlock(&lock);
      }
    }
  };
  job j{task, counts, phases, {}, {}, {0}, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER};
  std::size_t widest = 1;
  for (int k = 0; k < phases; ++k) {
    widest = counts[k] > widest ? counts[k] : widest;
  }
  const fft_pool_task run = [](void *context, std::size_t) {
    job &jb = *static_cast<job *>(context);
    for (int k = 0; k < jb.phases; ++k) {
      bool ready = k == 0;
      for (std::size_t i = jb.next[k].fetch_add(1, std::memory_order_relaxed); i < jb.counts[k];
           i = jb.next[k].fetch_add(1, std::memory_order_relaxed)) {
        if (!ready) {
          jb.wait_for(k);
          ready = true;
        }
        jb.task(k, i);
        jb.ended_one(k);
      }
    }
  };
  const std::size_t used = threads < widest ? threads : widest;
  fft_pool_run(used, used, run, &j);
  pthread_cond_destroy(&j.phase_ended);
  pthread_mutex_destroy(&j.lock);
}

} // namespace fft_internal

#endif
