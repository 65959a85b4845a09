// The passes of many transforms of one length. A contiguous transform runs in
// place; a strided one is gathered, a few neighbours at a time, into the
// caller's work array, transformed there and scattered back. Gathering
// neighbouring transforms together reads whole cache lines of a row-major
// array (8 points are two lines) instead of one point of each line.
#include "fft/multi/columns.h"

#include <cstddef>
#include <cstdint>

#include "fft/fft.h"
#include "fft/threads/share_out.h"

namespace fft_internal {

namespace {

// Transforms of at least this many doubles, when there are fewer of them than
// threads, are each spread over the threads rather than given one each.
constexpr int kLongTransform = 1 << 16;

// Each thread of a pass gets at least this many doubles to transform: on
// less, starting it costs more than it saves.
constexpr std::size_t kDoublesPerThread = std::size_t{1} << 16;

// Tasks per thread for a contiguous pass, so that a slow thread's share can
// be taken by the others.
constexpr std::size_t kTasksPerThread = 8;

double *first_point(const Columns &c, std::size_t i) {
  const auto group = static_cast<std::ptrdiff_t>(i / c.inner);
  const auto within = static_cast<std::ptrdiff_t>(i % c.inner);
  return c.a + group * c.group_distance + within * c.distance;
}

// Moves transforms i ... i + width - 1 between the array and buf, where they
// lie one after the other: into buf (gather) or back out of it (scatter).
template <bool into_buf>
void move_columns(const Columns &c, std::size_t i, std::size_t width, double *buf) {
  double *at_column[kGatherWidth];
  for (std::size_t j = 0; j < width; ++j) {
    at_column[j] = first_point(c, i + j);
  }
  const auto points = static_cast<std::ptrdiff_t>(c.n / 2);
  const auto n = static_cast<std::size_t>(c.n);
  for (std::ptrdiff_t k = 0; k < points; ++k) {
    const std::ptrdiff_t at = k * c.stride;
    for (std::size_t j = 0; j < width; ++j) {
      double *const in_buf = buf + j * n + static_cast<std::size_t>(2 * k);
      double *const in_array = at_column[j] + at;
      if constexpr (into_buf) {
        in_buf[0] = in_array[0];
        in_buf[1] = in_array[1];
      } else {
        in_array[0] = in_buf[0];
        in_array[1] = in_buf[1];
      }
    }
  }
}

void gather(const Columns &c, std::size_t i, std::size_t width, double *buf) {
  move_columns<true>(c, i, width, buf);
}

void scatter(const Columns &c, std::size_t i, std::size_t width, double *buf) {
  move_columns<false>(c, i, width, buf);
}

// `requested` threads for each long transform when there are fewer
// transforms than those, `threads` for sharing out the transforms otherwise.
void run_contiguous(const Columns &c, int direction, std::size_t requested, std::size_t threads) {
  if (requested > 1 && c.count < requested && c.n >= kLongTransform) {
    for (std::size_t i = 0; i < c.count; ++i) {
      fft_complex_threads(c.n, direction, first_point(c, i), static_cast<int>(requested));
    }
    return;
  }
  const std::size_t wanted = threads * kTasksPerThread;
  const std::size_t tasks = c.count < wanted ? c.count : wanted;
  share_out(threads, tasks, [&](std::size_t t) {
    const std::size_t end = (t + 1) * c.count / tasks;
    for (std::size_t i = t * c.count / tasks; i < end; ++i) {
      fft_complex(c.n, direction, first_point(c, i));
    }
  });
}

void run_strided(const Columns &c, int direction, double *work, std::size_t work_doubles,
                 std::size_t requested, std::size_t threads) {
  const auto n = static_cast<std::size_t>(c.n);
  const std::size_t slots = work_doubles / n;
  if (requested > 1 && c.count < requested && c.n >= kLongTransform) {
    for (std::size_t i = 0; i < c.count; ++i) {
      gather(c, i, 1, work);
      fft_complex_threads(c.n, direction, work, static_cast<int>(requested));
      scatter(c, i, 1, work);
    }
    return;
  }
  std::size_t used = threads < slots ? threads : slots;
  used = used < c.count ? used : c.count;
  const std::size_t per_slot = slots / used;
  const std::size_t width = per_slot < kGatherWidth ? per_slot : kGatherWidth;
  // One task per slot of the work array, each over its own run of transforms.
  share_out(used, used, [&](std::size_t t) {
    double *buf = work + t * width * n;
    const std::size_t end = (t + 1) * c.count / used;
    for (std::size_t i = t * c.count / used; i < end; i += width) {
      const std::size_t w = end - i < width ? end - i : width;
      gather(c, i, w, buf);
      for (std::size_t j = 0; j < w; ++j) {
        fft_complex(c.n, direction, buf + j * n);
      }
      scatter(c, i, w, buf);
    }
  });
}

} // namespace

std::size_t threads_for(std::size_t doubles, int threads) {
  const std::size_t most = doubles / kDoublesPerThread;
  const std::size_t t = threads > 1 ? static_cast<std::size_t>(threads) : 1;
  return t < most ? t : (most > 1 ? most : 1);
}

void run_columns(const Columns &c, int direction, double *work, std::size_t work_doubles,
                 int threads) {
  // One point is its own transform.
  if (c.count == 0 || c.n <= 2) {
    return;
  }
  const std::size_t requested = threads > 1 ? static_cast<std::size_t>(threads) : 1;
  const std::size_t t = threads_for(c.count * static_cast<std::size_t>(c.n), threads);
  if (c.stride == 2) {
    run_contiguous(c, direction, requested, t);
  } else {
    run_strided(c, direction, work, work_doubles, requested, t);
  }
}

bool ranges_overlap(const double *a, std::size_t a_doubles, const double *b,
                    std::size_t b_doubles) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return x < y + b_doubles * sizeof(double) && y < x + a_doubles * sizeof(double);
}

bool work_usable(int n, const double *work, std::size_t work_doubles, int threads, const double *a,
                 std::size_t data_doubles) {
  return work != nullptr && work_doubles >= static_cast<std::size_t>(n) &&
         !ranges_overlap(work, work_in_use(n, work_doubles, threads), a, data_doubles);
}

} // namespace fft_internal
