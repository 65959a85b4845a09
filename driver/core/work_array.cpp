#include "driver/core/work_array.h"

#include <sys/mman.h>

#include <utility>

#include "fft/pool.h"

namespace fftmul {

namespace {

constexpr std::size_t kHugePage = std::size_t{1} << 21;

} // namespace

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
