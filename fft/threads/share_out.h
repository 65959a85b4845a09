// Runs indexed tasks over the threads of the pool (fft/pool.h): the threaded
// transform's helper. Header-only, so that it adds no symbol to the engine
// library.
#ifndef FFT_THREADS_SHARE_OUT_H
#define FFT_THREADS_SHARE_OUT_H

#include <cstddef>

#include "fft/pool.h"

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

} // namespace fft_internal

#endif
