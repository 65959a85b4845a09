/*
 * The process's one pool of threads, shared by the threaded transform and by
 * the multiplier's passes (not installed: the library's users see only
 * fft_complex_threads). Plain C on POSIX threads, so that the engine needs no
 * C++ run time.
 *
 * The workers are started the first time a call wants them, never more than
 * the processors this process may run on less one, and kept between calls:
 * they wait for work, spin for a short while after each job so that the next
 * pass of a transform finds them awake, then sleep. They are ended and joined
 * at exit (and when the shared library is unloaded). A child made by fork
 * starts with an empty pool and starts its own workers when it needs them.
 *
 * Any number of callers may run jobs at the same time, from any threads,
 * workers included (a task may run a job of its own): the idle workers join
 * whichever jobs have room, and each job gets at most the threads it asked
 * for. Nothing here allocates memory; a worker that cannot be started, or a
 * job that finds no free worker, leaves the work to the calling thread, so
 * every task always runs and no call can fail.
 */
#ifndef FFTMUL_FFT_POOL_H
#define FFTMUL_FFT_POOL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*fft_pool_task)(void *context, size_t index);

/* Runs task(context, i) for i = 0 ... count - 1 on up to `threads` threads,
 * the calling one included, each taking the next index in turn; returns when
 * all have run. The order in which the indices run, and on which thread, is
 * not defined: tasks must touch disjoint data (or synchronise) to give the
 * same result for every number of threads. threads <= 1 or count <= 1 runs
 * every task on the calling thread. */
void fft_pool_run(size_t threads, size_t count, fft_pool_task task, void *context);

/* The most threads a job can have in this process, the calling one included:
 * the processors of the process's affinity mask when the pool started, at
 * least 1. Asking for more costs nothing and gains nothing. */
size_t fft_pool_capacity(void);

/* For a process short of address space: ends the workers and starts no
 * more, so that their stacks are free for data; every job runs on its
 * caller's thread from then on. Returns 1 when workers were ended, 0 when
 * there were none or some were in a job (they then end after it). */
int fft_pool_release(void);

#ifdef __cplusplus
}
#endif

#endif
