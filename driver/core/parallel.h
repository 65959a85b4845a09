// Threads for the passes of a product, and how many the process may use.
#ifndef DRIVER_CORE_PARALLEL_H
#define DRIVER_CORE_PARALLEL_H

#include <cstddef>
#include <functional>

namespace fftmul {

// The processors in this process's affinity mask (sched_getaffinity), at
// least 1.
unsigned available_threads();

// Runs task(i) for i = 0 ... count - 1 on up to `threads` threads, the
// calling one included; each thread takes the next index in turn. A thread
// that cannot be started leaves its share to the others, so the tasks always
// all run. Tasks must touch disjoint data: the result is then the same for
// every number of threads.
void run_tasks(unsigned threads, std::size_t count, const std::function<void(std::size_t)> &task);

// Runs first() and second() at the same time, second() on the calling thread
// (one after the other when a thread cannot be started).
void run_both(const std::function<void()> &first, const std::function<void()> &second);

// [begin, end) of piece i when `count` items are cut into `pieces` pieces,
// each a multiple of `grain` items except the last.
struct Range {
  std::size_t begin;
  std::size_t end;
};
Range piece_of(std::size_t count, std::size_t pieces, std::size_t i, std::size_t grain = 1);

} // namespace fftmul

#endif
