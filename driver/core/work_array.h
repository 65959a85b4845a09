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

} // namespace fftmul

#endif
