// The transform arrays of a product: zero doubles from fresh pages.
#ifndef DRIVER_CORE_WORK_ARRAY_H
#define DRIVER_CORE_WORK_ARRAY_H

#include <cstddef>

namespace fftmul {

// n doubles, all +0.0, mapped from the system: the pages come zeroed and are
// not written until used, so an array costs no pass of its own. Arrays of
// 2 MiB and more are hinted for huge pages (fewer page faults and TLB
// misses). Empty when the memory cannot be had.
class WorkArray {
public:
  WorkArray() = default;
  explicit WorkArray(std::size_t n);
  WorkArray(const WorkArray &) = delete;
  WorkArray &operator=(const WorkArray &) = delete;
  WorkArray(WorkArray &&other) noexcept;
  WorkArray &operator=(WorkArray &&other) noexcept;
  ~WorkArray();

  bool empty() const {
    return data_ == nullptr;
  }
  double *data() const {
    return data_;
  }
  std::size_t size() const {
    return size_;
  }
  // Gives the memory back at once.
  void release();

private:
  double *data_ = nullptr;
  std::size_t size_ = 0;
};

// Memory first touched by a program is slow on virtual machines whose host
// takes freed memory back, and slower still in small pages. These two prepare
// a block that is about to be written throughout.

// Hints the whole 2 MiB pages within [p, p + bytes) for huge pages; a hint
// only, which the system may ignore.
void advise_huge_pages(void *p, std::size_t bytes);

// Faults in the pages of [p, p + bytes) for writing, in pieces spread over up
// to `threads` threads, without changing what the bytes hold. Where the
// system cannot do that, or for a block too short to share out (below
// 8 MiB, threads > 1), nothing happens and the pages are faulted in when
// they are first written, as they would be anyway.
void touch_pages(void *p, std::size_t bytes, unsigned threads);

} // namespace fftmul

#endif
