// The cost of the first touch of fresh memory, which the product's arrays,
// its operand texts and its digits all pay: maps M MiB, touches one byte of
// every 4 KiB page on T threads, each its own share, then writes the whole
// block once more for comparison. With "huge" the block is advised for
// transparent huge pages, as the transform arrays are; with "small" it is
// left as the heap's large blocks are.
//
//   first_touch M T huge|small
//
// On a virtual machine whose host takes back the memory the guest frees, the
// first touch of such memory costs far more than of memory freed a moment
// ago: doc/speed.md shows both.
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv) {
  const std::string kind = argc == 4 ? argv[3] : "";
  const unsigned long mib = argc == 4 ? std::strtoul(argv[1], nullptr, 10) : 0;
  const unsigned long threads = argc == 4 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if (mib == 0 || threads == 0 || threads > 4096 || (kind != "huge" && kind != "small")) {
    std::fprintf(stderr, "usage: %s MIB THREADS huge|small\n", argv[0]);
    return 2;
  }
  constexpr std::size_t kPage = 4096;
  const std::size_t bytes = static_cast<std::size_t>(mib) << 20;
  void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    std::fprintf(stderr, "%s: cannot map %lu MiB\n", argv[0], mib);
    return 1;
  }
  auto *block = static_cast<volatile char *>(mapped);
  if (kind == "huge") {
    (void)madvise(mapped, bytes, MADV_HUGEPAGE);
  }
  const std::size_t pages = bytes / kPage;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned long t = 0; t < threads; ++t) {
    workers.emplace_back([=] {
      for (std::size_t page = pages * t / threads; page < pages * (t + 1) / threads; ++page) {
        block[page * kPage] = 1;
      }
    });
  }
  for (std::thread &worker : workers) {
    worker.join();
  }
  const double touch = seconds_since(t0);
  const auto t1 = std::chrono::steady_clock::now();
  std::memset(mapped, 2, bytes);
  const double write = seconds_since(t1);
  std::printf("%lu MiB, %s pages, %lu threads: first touch %.1f ms (%.2f GB/s), "
              "written again %.1f ms (%.1f GB/s)\n",
              mib, kind.c_str(), threads, 1e3 * touch, static_cast<double>(bytes) / touch / 1e9,
              1e3 * write, static_cast<double>(bytes) / write / 1e9);
  munmap(mapped, bytes);
  return 0;
}
