#include "driver/core/work_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

#include "driver/core/parallel.h"
#include "fft/pool.h"

namespace fftmul {

namespace {

constexpr std::size_t kHugePage = std::size_t{1} << 21;

// Below this a block is faulted in by the thread that writes it: starting
// threads would cost more than the faults.
constexpr std::size_t kTouchedOnThreads = std::size_t{8} << 20;

} // namespace

void advise_huge_pages(void *p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) {
    (void)madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)p;
  (void)bytes;
#endif
}

void touch_pages(void *p, std::size_t bytes, unsigned threads) {
#ifdef MADV_POPULATE_WRITE
  // Whole small pages inside the block: those around its ends may hold
  // other data, which faulting in leaves as it is anyway.
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last <= first) {
    return;
  }
  const std::size_t length = last - first;
  if (threads > 1 && length < kTouchedOnThreads) {
    // Left to the writes, which fault in the same pages on the same thread:
    // faulting them in here would hold the address space's lock throughout,
    // against other threads that map memory meanwhile (the pool's workers
    // starting while the operands are read).
    return;
  }
  const std::size_t pieces = threads <= 1 ? 1 : static_cast<std::size_t>(threads);
  run_tasks(threads, pieces, [&](std::size_t i) {
    // Pieces of whole huge pages, so that no two threads fault one in.
    const Range r = piece_of(length, pieces, i, kHugePage);
    if (r.end > r.begin) {
      // Fails only where the system lacks it or the memory is short; the
      // writes then fault the pages in (or fail) as they always did.
      (void)madvise(reinterpret_cast<void *>(first + r.begin), r.end - r.begin,
                    MADV_POPULATE_WRITE);
    }
  });
#else
  (void)p;
  (void)bytes;
  (void)threads;
#endif
}

WorkArray::WorkArray(std::size_t n) {
  if (n == 0 || n > static_cast<std::size_t>(-1) / sizeof(double)) {
    return;
  }
  const std::size_t bytes = n * sizeof(double);
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Short of address space, the pool's threads give back their stacks and
  // the product goes on with the calling thread alone: a product that one
  // thread computes within the limits is then computed whatever the threads.
  if (p == MAP_FAILED && fft_pool_release() != 0) {
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (p == MAP_FAILED) {
    return;
  }
#ifdef MADV_HUGEPAGE
  if (bytes >= kHugePage) {
    // A hint only: without transparent huge pages the array still works.
    (void)madvise(p, bytes, MADV_HUGEPAGE);
  }
#endif
  data_ = static_cast<double *>(p);
  size_ = n;
}

WorkArray::WorkArray(WorkArray &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

WorkArray &WorkArray::operator=(WorkArray &&other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

WorkArray::~WorkArray() {
  release();
}

void WorkArray::release() {
  if (data_ != nullptr) {
    munmap(data_, size_ * sizeof(double));
    data_ = nullptr;
    size_ = 0;
  }
}

} // namespace fftmul
