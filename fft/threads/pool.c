/*
 * The pool of fft/pool.h.
 *
 * A job is posted in one of the slots below, which live in static storage:
 * the caller claims a free slot, writes its task there and opens it with a
 * number of seats, the helpers it may still take (threads - 1 at most, fewer
 * when it has fewer tasks). Indices are handed out through the slot's atomic
 * counter. A worker joins without a lock: one compare-and-swap on the slot's
 * state word, which holds the job's generation, its free seats and the helpers
 * inside, takes a seat and enters at once; it leaves with one atomic
 * decrement. The caller runs indices too; when none is left it closes the
 * seats, so that no one else joins, waits until every helper has left and
 * frees the slot. Workers touch only the slots, never the caller's stack, and
 * the generation keeps a worker that read a slot's state for one job from
 * joining the next job there on that old reading. No task is ever waited
 * for twice, and a task that runs a job of its own is a caller like any
 * other, so the jobs form a tree and always end.
 *
 * Waking a sleeping thread costs tens of microseconds, as much as a whole
 * pass of a short transform, and a threaded transform runs several passes in
 * a row: a worker that finds nothing to do, and a caller whose helpers are
 * still busy, spin for a while (kSpinNanoseconds) before they sleep. The lock
 * is taken only to sleep, to wake a sleeper and to start or end workers. With
 * the helpers joining under a lock, one after the other, a job of 15 threads
 * cost about 14 microseconds (bench_threads pool_job/15), most of it the
 * joins.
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

/* A slot's state word: the generation of its job in the high 32 bits, the free
 * seats in bits 16 to 31, the helpers inside in the low 16 bits. */
#define SEAT ((uint64_t)1 << 16)
#define GENERATION ((uint64_t)1 << 32)
#define INSIDE_MASK (SEAT - 1)
#define SEATS_MASK (GENERATION - SEAT)

struct slot {
  atomic_uint_fast64_t state;
  atomic_int owned; /* claimed by a caller */
  /* Written by the owner before it opens the seats, read by those seated. */
  fft_pool_task task;
  void *context;
  atomic_size_t count;
  atomic_size_t next;      /* the next index to hand out */
  atomic_int caller_waits; /* the caller sleeps on `left` */
  pthread_cond_t left;
  /* Slots on cache lines of their own: the helpers of one job hammer its
   * state and its counter. */
} __attribute__((aligned(64)));

static struct {
  pthread_mutex_t lock;
  pthread_cond_t wake; /* idle workers sleep here */
  struct slot slot[kSlots];
  atomic_uint posted;     /* incremented whenever a job is posted */
  atomic_size_t sleeping; /* waiting on `wake` (changed under the lock) */
  atomic_size_t busy;     /* in a job */
  atomic_size_t workers;  /* started (changed under the lock) */
  atomic_int stopping;    /* the idle workers end */
  atomic_int released;    /* no worker is started any more */
  pthread_t worker[kMaxWorkers];
  void *stack[kMaxWorkers];
  size_t stack_bytes[kMaxWorkers]; /* its guard page included */
  size_t capacity;                 /* processors at start: workers at most capacity - 1 */
  size_t stack_size;               /* of the next worker's stack, without its guard page */
} pool = {.lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP, .wake = PTHREAD_COND_INITIALIZER};

static pthread_once_t pool_once = PTHREAD_ONCE_INIT;

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void run_indices(struct slot *j) {
  const size_t count = atomic_load_explicit(&j->count, memory_order_relaxed);
  for (size_t i = atomic_fetch_add(&j->next, 1); i < count; i = atomic_fetch_add(&j->next, 1)) {
    j->task(j->context, i);
  }
}

/* Leaves the job of slot j; the caller may free the slot as soon as the
 * helpers inside are 0, and the slot outlives the job, so it is safe to look
 * at `caller_waits` after. */
static void leave(struct slot *j) {
  atomic_fetch_sub(&pool.busy, 1);
  const uint64_t was = atomic_fetch_sub(&j->state, 1);
  if ((was & INSIDE_MASK) == 1 && atomic_load(&j->caller_waits)) {
    pthread_mutex_lock(&pool.lock);
    pthread_cond_signal(&j->left);
    pthread_mutex_unlock(&pool.lock);
  }
}

/* Takes a seat in a posted job with seats free and indices left, runs its
 * indices and leaves; 0 when there was none. */
static int join_one(void) {
  for (int s = 0; s < kSlots; ++s) {
    struct slot *j = &pool.slot[s];
    uint64_t st = atomic_load(&j->state);
    while ((st & SEATS_MASK) != 0 && atomic_load_explicit(&j->next, memory_order_relaxed) <
                                         atomic_load_explicit(&j->count, memory_order_relaxed)) {
      if (atomic_compare_exchange_weak(&j->state, &st, st - SEAT + 1)) {
        atomic_fetch_add(&pool.busy, 1);
        run_indices(j);
        leave(j);
        return 1;
      }
    }
  }
  return 0;
}

static int pool_ending(void) {
  return atomic_load(&pool.stopping) || atomic_load(&pool.released);
}

static void *worker_main(void *unused) {
  (void)unused;
  for (;;) {
    const unsigned seen = atomic_load(&pool.posted);
    if (join_one()) {
      continue;
    }
    if (pool_ending()) {
      break;
    }
    const int64_t until = now_ns() + kSpinNanoseconds;
    for (int k = 1; atomic_load_explicit(&pool.posted, memory_order_relaxed) == seen; ++k) {
      POOL_PAUSE();
      if (k % 64 == 0 && now_ns() > until) {
        break;
      }
    }
    /* A caller posts, then looks for sleepers; a worker counts itself among
     * them, then looks for a post: one of the two sees the other. */
    pthread_mutex_lock(&pool.lock);
    atomic_fetch_add(&pool.sleeping, 1);
    if (atomic_load(&pool.posted) == seen && !pool_ending()) {
      pthread_cond_wait(&pool.wake, &pool.lock);
    }
    atomic_fetch_sub(&pool.sleeping, 1);
    pthread_mutex_unlock(&pool.lock);
  }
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
  size_t workers = atomic_load(&pool.workers);
  size_t idle = workers - atomic_load(&pool.busy);
  if (idle >= wanted || workers >= limit || pool_ending()) {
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
  while (idle < wanted && workers < limit) {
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
        started ? pthread_create(&pool.worker[workers], &attr, worker_main, NULL) : EAGAIN;
    started = started && error == 0;
    if (!started) {
      munmap(stack, bytes);
      if (error == EINVAL && pool.stack_size < kLargestWorkerStack) {
        pool.stack_size *= 2;
        continue;
      }
      break;
    }
    pool.stack[workers] = stack;
    pool.stack_bytes[workers] = bytes;
    ++workers;
    atomic_store(&pool.workers, workers);
    ++idle;
  }
  pthread_attr_destroy(&attr);
}

/* Ends every worker once it has left its job, joins it and unmaps its stack
 * (the lock not held). */
static void end_workers(void) {
  pthread_mutex_lock(&pool.lock);
  atomic_store(&pool.stopping, 1);
  atomic_fetch_add(&pool.posted, 1);
  pthread_cond_broadcast(&pool.wake);
  const size_t workers = atomic_load(&pool.workers);
  pthread_mutex_unlock(&pool.lock);
  for (size_t w = 0; w < workers; ++w) {
    pthread_join(pool.worker[w], NULL);
    munmap(pool.stack[w], pool.stack_bytes[w]);
  }
  pthread_mutex_lock(&pool.lock);
  atomic_store(&pool.workers, 0);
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

/* fork: the lock is held across it, so that the child's copy of the workers
 * is not caught half-changed; the child has none of the workers, and none of
 * the jobs of other threads, so it starts empty. */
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
  const size_t workers = atomic_load(&pool.workers);
  for (size_t w = 0; w < workers; ++w) {
    if (!pthread_equal(pool.worker[w], pthread_self())) {
      munmap(pool.stack[w], pool.stack_bytes[w]);
    }
  }
  /* A job the forking thread is a caller of keeps its slot, now without
   * helpers; every other slot is free. */
  for (int s = 0; s < kSlots; ++s) {
    struct slot *j = &pool.slot[s];
    atomic_store(&j->state, atomic_load(&j->state) & ~(SEATS_MASK | INSIDE_MASK));
    pthread_cond_init(&j->left, NULL);
  }
  atomic_store(&pool.workers, 0);
  atomic_store(&pool.busy, 0);
  atomic_store(&pool.sleeping, 0);
  pool.capacity = affinity_processors();
  pthread_mutex_unlock(&pool.lock);
}

static void pool_start(void) {
  pool.capacity = affinity_processors();
  for (int s = 0; s < kSlots; ++s) {
    pthread_cond_init(&pool.slot[s].left, NULL);
  }
  pthread_atfork(before_fork, after_fork_parent, after_fork_child);
}

/* At exit, and when a shared library holding the pool is unloaded: the
 * workers finish what they are in, then end. */
__attribute__((destructor)) static void pool_end(void) {
  end_workers();
}

int fft_pool_release(void) {
  pthread_mutex_lock(&pool.lock);
  atomic_store(&pool.released, 1);
  int idle = atomic_load(&pool.busy) == 0 && atomic_load(&pool.workers) > 0;
  for (int s = 0; s < kSlots && idle; ++s) {
    idle = !atomic_load(&pool.slot[s].owned);
  }
  pthread_mutex_unlock(&pool.lock);
  if (!idle) {
    return 0;
  }
  end_workers();
  pthread_mutex_lock(&pool.lock);
  atomic_store(&pool.stopping, 0);
  pthread_mutex_unlock(&pool.lock);
  return 1;
}

size_t fft_pool_capacity(void) {
  pthread_once(&pool_once, pool_start);
  return pool.capacity;
}

/* Claims a free slot and opens it with `helpers` seats for the task; null
 * when every slot is taken. */
static struct slot *post(size_t helpers, size_t count, fft_pool_task task, void *context) {
  for (int s = 0; s < kSlots; ++s) {
    struct slot *j = &pool.slot[s];
    int free_slot = 0;
    if (atomic_load_explicit(&j->owned, memory_order_relaxed) ||
        !atomic_compare_exchange_strong(&j->owned, &free_slot, 1)) {
      continue;
    }
    j->task = task;
    j->context = context;
    atomic_store_explicit(&j->count, count, memory_order_relaxed);
    atomic_store_explicit(&j->next, 0, memory_order_relaxed);
    atomic_store_explicit(&j->caller_waits, 0, memory_order_relaxed);
    /* The seats open with the job written: a worker that takes one sees it. */
    const uint64_t generation = (atomic_load(&j->state) & ~(SEATS_MASK | INSIDE_MASK)) + GENERATION;
    atomic_store(&j->state, generation | ((uint64_t)helpers << 16));
    return j;
  }
  return NULL;
}

/* Closes the seats of the caller's job, waits until its helpers have left
 * and frees the slot. */
static void finish_job(struct slot *j) {
  uint64_t st = atomic_load(&j->state);
  while (!atomic_compare_exchange_weak(&j->state, &st, st & ~SEATS_MASK)) {
  }
  const int64_t until = now_ns() + kSpinNanoseconds;
  for (int k = 1; (atomic_load(&j->state) & INSIDE_MASK) != 0; ++k) {
    POOL_PAUSE();
    if (k % 64 == 0 && now_ns() > until) {
      break;
    }
  }
  if ((atomic_load(&j->state) & INSIDE_MASK) != 0) {
    /* The last helper to leave sees caller_waits, or this thread sees no
     * helper inside: both are sequentially consistent. */
    pthread_mutex_lock(&pool.lock);
    atomic_store(&j->caller_waits, 1);
    while ((atomic_load(&j->state) & INSIDE_MASK) != 0) {
      pthread_cond_wait(&j->left, &pool.lock);
    }
    pthread_mutex_unlock(&pool.lock);
  }
  atomic_store(&j->owned, 0);
}

void fft_pool_run(size_t threads, size_t count, fft_pool_task task, void *context) {
  const size_t capacity = fft_pool_capacity();
  size_t helpers = threads < count ? threads : count;
  helpers = helpers < capacity ? helpers : capacity;
  helpers = helpers > 0 ? helpers - 1 : 0;
  if (helpers > kMaxWorkers) {
    helpers = kMaxWorkers;
  }
  struct slot *j = NULL;
  if (helpers > 0) {
    size_t limit = capacity - 1 < kMaxWorkers ? capacity - 1 : kMaxWorkers;
    const size_t workers = atomic_load(&pool.workers);
    if (workers < limit && workers - atomic_load(&pool.busy) < helpers && !pool_ending()) {
      pthread_mutex_lock(&pool.lock);
      start_workers(helpers);
      pthread_mutex_unlock(&pool.lock);
    }
    j = post(helpers, count, task, context);
  }
  if (j == NULL) {
    for (size_t i = 0; i < count; ++i) {
      task(context, i);
    }
    return;
  }
  atomic_fetch_add(&pool.posted, 1);
  const size_t sleeping = atomic_load(&pool.sleeping);
  if (sleeping > 0) {
    pthread_mutex_lock(&pool.lock);
    size_t wake = helpers < sleeping ? helpers : sleeping;
    for (; wake > 0; --wake) {
      pthread_cond_signal(&pool.wake);
    }
    pthread_mutex_unlock(&pool.lock);
  }
  run_indices(j);
  finish_job(j);
}
