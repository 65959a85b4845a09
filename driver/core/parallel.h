// Threads for the passes of a product, and how many the process may use. The
// passes run on the engine's pool of threads (fft/pool.h), the one the
// threaded transform runs on: its workers are started once and kept.
#ifndef DRIVER_CORE_PARALLEL_H
#define DRIVER_CORE_PARALLEL_H

#include <cstddef>
#include <functional>

#include <pthread.h>

namespace fftmul {

// The processors in this process's affinity mask (sched_getaffinity), at
// least 1.
unsigned available_threads();

// Runs task(i) for i = 0 ... count - 1 on up to `threads` threads, the
// calling one included; each thread takes the next index in turn. Where the
// pool has no thread to spare the calling one runs the rest, so the tasks
// always all run. Tasks must touch disjoint data: the result is then the same
// for every number of threads. The first exception a task throws is thrown
// again here once every task has run.
void run_tasks(unsigned threads, std::size_t count, const std::function<void(std::size_t)> &task);

// Runs first() and second() at the same time on two threads of the pool, the
// calling one included (one after the other when the pool has no thread to
// spare).
void run_both(const std::function<void()> &first, const std::function<void()> &second);

// Starts the pool's workers for jobs of up to `threads` threads on a thread
// of its own and returns at once, so that their start (one thread starting
// them all, under the pool's lock) overlaps other work, such as
// reading the operands, instead of delaying the first threaded pass. That
// thread first runs `first` (when given), which must not throw. The process
// never runs more than `threads` threads for it: the starter and threads - 2
// workers, the last worker started by the first job. wait() (and the
// destructor) waits for the starter to end. Does nothing for threads <= 2,
// under a limit on address space, or when no thread can be had (started()
// then says false, and `first` has not run): the first job then starts the
// workers, as it would.
class PoolWarmUp {
public:
  explicit PoolWarmUp(unsigned threads, std::function<void()> first = {});
  PoolWarmUp(const PoolWarmUp &) = delete;
  PoolWarmUp &operator=(const PoolWarmUp &) = delete;
  ~PoolWarmUp();

  bool started() const {
    return started_;
  }
  void wait();

private:
  static void *run(void *context);

  unsigned threads_ = 0;
  std::function<void()> first_;
  bool started_ = false;
  pthread_t starter_{};
  void *stack_ = nullptr;
};

// [begin, end) of piece i when `count` items are cut into `pieces` pieces,
// each a multiple of `grain` items except the last.
struct Range {
  std::size_t begin;
  std::size_t end;
};
Range piece_of(std::size_t count, std::size_t pieces, std::size_t i, std::size_t grain = 1);

} // namespace fftmul

#endif
