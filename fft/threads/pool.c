/*
 * The pool of fft/pool.h.
 *
 * A job lives on its caller's stack; while it runs, a pointer to it sits in
 * one of the slots below, where idle workers find it. Each job hands out its
 * indices through an atomic counter and has a number of seats, the helpers it
 * may still take (threads - 1 at most, fewer when it has fewer tasks). A
 * worker takes a seat under the pool's lock, runs indices until none is left,
 * and leaves under the lock. The caller runs indices too; when none is left it
 * takes its job out of the slots, so that no one else joins, and waits until
 * every helper has left. No task is ever waited for twice, and a task that
 * runs a job of its own is a caller like any other, so the jobs form a tree
 * and always end.
 *
 * Waking a sleeping thread costs tens of microseconds, as much as a whole
 * pass of a short transform, and a threaded transform runs several passes in
 * a row: a worker that finds nothing to do, and a caller whose helpers are
 * still busy, spin for a while (kSpinNanoseconds) before they sleep. The
 * lock spins too before it sleeps (an adaptive mutex): the helpers of a job
 * take it one after the other when they join, and sleeping on it there
 * doubled the cost of a job (26 against 14 microseconds for a job of 15
 * threads, bench_threads pool_job/15).
 */
/* sched_getaffinity and CPU_COUNT */
#define _GNU_SOURCE
#include "fft/pool.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define POOL_PAUSE() _mm_pause()
#else
#define POOL_PAUSE() ((void)0)
#endif

enum {
  /* Jobs at the same time; a caller that finds every slot taken works alone. */
  kSlots = 64,
  /* Workers at most, whatever the processors. */
  kMaxWorkers = 1024,
};

/* The time a thread with nothing to do spins before it sleeps. Between the
 * passes of one transform the gap is a few microseconds; between the calls of
 * a program that transforms in a loop it is rarely more than this. */
static const long kSpinNanoseconds = 50 * 1000;

/* A worker's stack, mapped here and unmapped when the worker is joined (the
 * C library keeps the stacks it maps itself for later threads, which would
 * keep their address space taken). The tasks of the engine and of the
 * multiplier run on 128 KiB; the default (8 MiB each) would take the address
 * space of a process under a memory limit. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define POOL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define POOL_SANITIZED 1
#endif
#endif
#ifdef POOL_SANITIZED
/* The sanitizers' frames are larger, and their thread-local storage too. */
static const size_t kWorkerStack = (size_t)2 << 20;
#else
static const size_t kWorkerStack = (size_t)256 << 10;
#endif

/* The C library keeps the thread's static thread-local storage at the top of
 * its stack: where that leaves too little (the sanitizers keep most of a MiB
 * there), the stack is doubled until the thread starts, up to this. */
static const size_t kLargestWorkerStack = (size_t)16 << 20;

struct job {
  fft_pool_task task;
  void *context;
  size_t count;
  atomic_size_t next;   /* the next index to hand out */
  size_t seats;         /* helpers it may still take (under the lock) */
  atomic_size_t inside; /* helpers in it now (changed under the lock) */
  int caller_waits;     /* the caller sleeps on `left` (under the lock) */
  pthread_cond_t left;
};

static struct {
  pthread_mutex_t lock;
  pthread_cond_t wake; /* idle workers sleep here */
  struct job *slot[kSlots];
  atomic_uint posted; /* incremented under the lock whenever a job is posted */
  pthread_t worker[kMaxWorkers];
  void *stack[kMaxWorkers];
  size_t stack_bytes[kMaxWorkers]; /* its guard page included */
  size_t workers;                  /* started */
  size_t busy;                     /* in a job */
  size_t sleeping;                 /* waiting on `wake` */
  size_t capacity;                 /* processors at start: workers at most capacity - 1 */
  size_t stack_size;               /* of the next worker's stack, without its guard page */
  int stopping;                    /* the idle workers end */
  int released;                    /* no worker is started any more */
} pool = {.lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP, .wake = PTHREAD_COND_INITIALIZER};

static pthread_once_t pool_once = PTHREAD_ONCE_INIT;

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void run_indices(struct job *j) {
  for (size_t i = atomic_fetch_add(&j->next, 1); i < j->count; i = atomic_fetch_add(&j->next, 1)) {
    j->task(j->context, i);
  }
}

/* A posted job with room for one more helper and indices left (under the lock). */
static struct job *job_with_room(void) {
  for (int s = 0; s < kSlots; ++s) {
    struct job *j = pool.slot[s];
    if (j != NULL && j->seats > 0 && atomic_load(&j->next) < j->count) {
      return j;
    }
  }
  return NULL;
}

static void *worker_main(void *unused) {
  (void)unused;
  pthread_mutex_lock(&pool.lock);
  for (;;) {
    struct job *j = job_with_room();
    if (j != NULL) {
      --j->seats;
      atomic_fetch_add(&j->inside, 1);
      ++pool.busy;
      pthread_mutex_unlock(&pool.lock);
      run_indices(j);
      pthread_mutex_lock(&pool.lock);
      --pool.busy;
      /* The caller may return as soon as `inside` is 0 and the lock is free:
       * the job is not touched after this. */
      if (atomic_fetch_sub(&j->inside, 1) == 1 && j->caller_waits) {
        pthread_cond_signal(&j->left);
      }
      continue;
    }
    if (pool.stopping || pool.released) {
      break;
    }
    const unsigned seen = atomic_load(&pool.posted);
    pthread_mutex_unlock(&pool.lock);
    const int64_t until = now_ns() + kSpinNanoseconds;
    for (int k = 1; atomic_load_explicit(&pool.posted, memory_order_relaxed) == seen; ++k) {
      POOL_PAUSE();
      if (k % 64 == 0 && now_ns() > until) {
        break;
      }
    }
    pthread_mutex_lock(&pool.lock);
    if (atomic_load(&pool.posted) == seen && !pool.stopping && !pool.released) {
      ++pool.sleeping;
      pthread_cond_wait(&pool.wake, &pool.lock);
      --pool.sleeping;
    }
  }
  pthread_mutex_unlock(&pool.lock);
  return NULL;
}

/* Starts workers until `wanted` of them are free for new jobs or the pool is
 * full (under the lock). A worker that cannot be started is simply not
 * there. */
static void start_workers(size_t wanted) {
  size_t limit = pool.capacity - 1;
  if (limit > kMaxWorkers) {
    limit = kMaxWorkers;
  }
  size_t idle = pool.workers - pool.busy;
  if (idle >= wanted || pool.workers >= limit || pool.stopping || pool.released) {
    return;
  }
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  if (pool.stack_size == 0) {
    pool.stack_size = kWorkerStack;
  }
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    return;
  }
  while (idle < wanted && pool.workers < limit) {
    const size_t bytes = pool.stack_size + page;
    void *stack =
        mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
      break;
    }
    /* The lowest page stays unmapped for the stack's guard. */
    int started = mprotect(stack, page, PROT_NONE) == 0 &&
                  pthread_attr_setstack(&attr, (char *)stack + page, pool.stack_size) == 0;
    const int error =
        started ? pthread_create(&pool.worker[pool.workers], &attr, worker_main, NULL) : EAGAIN;
    started = started && error == 0;
    if (!started) {
      munmap(stack, bytes);
      if (error == EINVAL && pool.stack_size < kLargestWorkerStack) {
        pool.stack_size *= 2;
        continue;
      }
      break;
    }
    pool.stack[pool.workers] = stack;
    pool.stack_bytes[pool.workers] = bytes;
    ++pool.workers;
    ++idle;
  }
  pthread_attr_destroy(&attr);
}

/* Ends every worker once it has left its job, joins it and unmaps its stack
 * (the lock not held). */
static void end_workers(void) {
  pthread_mutex_lock(&pool.lock);
  pool.stopping = 1;
  atomic_fetch_add(&pool.posted, 1);
  pthread_cond_broadcast(&pool.wake);
  const size_t workers = pool.workers;
  pthread_mutex_unlock(&pool.lock);
  for (size_t w = 0; w < workers; ++w) {
    pthread_join(pool.worker[w], NULL);
    munmap(pool.stack[w], pool.stack_bytes[w]);
  }
  pthread_mutex_lock(&pool.lock);
  pool.workers = 0;
  pthread_mutex_unlock(&pool.lock);
}

static size_t affinity_processors(void) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&set);
  return count > 0 ? (size_t)count : 1;
}

/* fork: the lock is held across it, so that the child's copy of the pool is
 * not caught half-changed; the child has none of the workers, and none of the
 * jobs of other threads, so it starts empty. */
static void before_fork(void) {
  pthread_mutex_lock(&pool.lock);
}

static void after_fork_parent(void) {
  pthread_mutex_unlock(&pool.lock);
}

static void after_fork_child(void) {
  pthread_cond_init(&pool.wake, NULL);
  /* The workers' stacks were copied into the child; only that of the thread
   * that forked (a worker, if a task forked) is in use. */
  for (size_t w = 0; w < pool.workers; ++w) {
    if (!pthread_equal(pool.worker[w], pthread_self())) {
      munmap(pool.stack[w], pool.stack_bytes[w]);
    }
  }
  for (int s = 0; s < kSlots; ++s) {
    pool.slot[s] = NULL;
  }
  pool.workers = 0;
  pool.busy = 0;
  pool.sleeping = 0;
  pool.capacity = affinity_processors();
  pthread_mutex_unlock(&pool.lock);
}

static void pool_start(void) {
  pool.capacity = affinity_processors();
  pthread_atfork(before_fork, after_fork_parent, after_fork_child);
}

/* At exit, and when a shared library holding the pool is unloaded: the
 * workers finish what they are in, then end. */
__attribute__((destructor)) static void pool_end(void) {
  end_workers();
}

int fft_pool_release(void) {
  pthread_mutex_lock(&pool.lock);
  int idle = pool.busy == 0 && pool.workers > 0;
  for (int s = 0; s < kSlots && idle; ++s) {
    idle = pool.slot[s] == NULL;
  }
  pool.released = 1;
  pthread_mutex_unlock(&pool.lock);
  if (!idle) {
    return 0;
  }
  end_workers();
  pthread_mutex_lock(&pool.lock);
  pool.stopping = 0;
  pthread_mutex_unlock(&pool.lock);
  return 1;
}

size_t fft_pool_capacity(void) {
  pthread_once(&pool_once, pool_start);
  return pool.capacity;
}

void fft_pool_run(size_t threads, size_t count, fft_pool_task task, void *context) {
  const size_t capacity = fft_pool_capacity();
  size_t helpers = threads < count ? threads : count;
  helpers = helpers < capacity ? helpers : capacity;
  helpers = helpers > 0 ? helpers - 1 : 0;
  struct job j;
  j.task = task;
  j.context = context;
  j.count = count;
  atomic_init(&j.next, 0);
  j.seats = helpers;
  atomic_init(&j.inside, 0);
  j.caller_waits = 0;
  int slot = -1;
  if (helpers > 0 && pthread_cond_init(&j.left, NULL) == 0) {
    pthread_mutex_lock(&pool.lock);
    for (int s = 0; s < kSlots && slot < 0; ++s) {
      if (pool.slot[s] == NULL) {
        slot = s;
      }
    }
    if (slot >= 0) {
      start_workers(helpers);
      pool.slot[slot] = &j;
      atomic_fetch_add(&pool.posted, 1);
      size_t wake = helpers < pool.sleeping ? helpers : pool.sleeping;
      for (; wake > 0; --wake) {
        pthread_cond_signal(&pool.wake);
      }
    }
    pthread_mutex_unlock(&pool.lock);
    if (slot < 0) {
      pthread_cond_destroy(&j.left);
    }
  }
  run_indices(&j);
  if (slot < 0) {
    return;
  }
  pthread_mutex_lock(&pool.lock);
  pool.slot[slot] = NULL;
  pthread_mutex_unlock(&pool.lock);
  const int64_t until = now_ns() + kSpinNanoseconds;
  for (int k = 1; atomic_load(&j.inside) > 0; ++k) {
    POOL_PAUSE();
    if (k % 64 == 0 && now_ns() > until) {
      break;
    }
  }
  pthread_mutex_lock(&pool.lock);
  while (atomic_load(&j.inside) > 0) {
    j.caller_waits = 1;
    pthread_cond_wait(&j.left, &pool.lock);
  }
  pthread_mutex_unlock(&pool.lock);
  pthread_cond_destroy(&j.left);
}
