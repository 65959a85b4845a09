// The engine called from several threads at once: each thread transforms its
// own arrays, at every length from 4 to 2^16 doubles and in both directions,
// and every result must have the same bits as the same call made on one
// thread. Run under ThreadSanitizer (preset "tsan"), this also shows that the
// engine and the platform's cosine and sine share no state between calls.
#include <gtest/gtest.h>

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "fft/fft.h"
#include "tests/support/engine_support.h"

namespace {

using test_support::Guarded;

constexpr int kThreads = 8;
constexpr int kMinLog2 = 2;
constexpr int kMaxLog2 = 16;
constexpr int kRounds = 3;

struct Call {
  int n;
  int direction;
  std::vector<double> input;
  std::vector<double> expected; // the single-threaded result
};

std::vector<double> transform_once(const std::vector<double> &input, int direction) {
  Guarded g(static_cast<int>(input.size()));
  for (int i = 0; i < g.size(); ++i) {
    g[i] = input[static_cast<std::size_t>(i)];
  }
  fft_complex(g.size(), direction, g.data());
  EXPECT_TRUE(g.guards_intact());
  return std::vector<double>(g.data(), g.data() + g.size());
}

// Every length in both directions, each with its own data, and the results of
// running the calls one after another on this thread.
std::vector<Call> single_threaded_calls() {
  std::vector<Call> calls;
  std::uint64_t seed = 1;
  for (int b = kMinLog2; b <= kMaxLog2; ++b) {
    for (const int direction : {1, -1}) {
      Call c{1 << b, direction, test_support::random_doubles(1 << b, seed++), {}};
      c.expected = transform_once(c.input, direction);
      calls.push_back(std::move(c));
    }
  }
  return calls;
}

// What one thread saw: for each call it made, whether the bits matched and the
// guards held.
struct ThreadReport {
  std::vector<int> mismatched_calls;
  int calls_made = 0;
};

// Runs `order(thread, step)` (the index of the call a thread makes at each
// step) on kThreads threads for kRounds rounds. With `lockstep`, all threads
// wait for each other before every step.
template <typename Order>
std::vector<ThreadReport> run_threads(const std::vector<Call> &calls, bool lockstep, Order order) {
  std::vector<ThreadReport> reports(kThreads);
  std::barrier sync(kThreads);
  std::vector<std::thread> threads;
  const int steps = static_cast<int>(calls.size());
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ThreadReport &report = reports[static_cast<std::size_t>(t)];
      sync.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        for (int step = 0; step < steps; ++step) {
          if (lockstep) {
            sync.arrive_and_wait();
          }
          const int index = order(t, step);
          const Call &c = calls[static_cast<std::size_t>(index)];
          Guarded g(c.n);
          for (int i = 0; i < c.n; ++i) {
            g[i] = c.input[static_cast<std::size_t>(i)];
          }
          fft_complex(c.n, c.direction, g.data());
          ++report.calls_made;
          if (!g.guards_intact() ||
              !test_support::bitwise_equal(g.data(), c.expected.data(), c.n)) {
            report.mismatched_calls.push_back(index);
          }
        }
      }
    });
  }
  for (std::thread &th : threads) {
    th.join();
  }
  return reports;
}

void expect_all_matched(const std::vector<Call> &calls, const std::vector<ThreadReport> &reports) {
  for (std::size_t t = 0; t < reports.size(); ++t) {
    EXPECT_EQ(reports[t].calls_made, kRounds * static_cast<int>(calls.size())) << "thread " << t;
    for (const int index : reports[t].mismatched_calls) {
      const Call &c = calls[static_cast<std::size_t>(index)];
      ADD_FAILURE() << "thread " << t << ": " << c.n << " doubles, direction " << c.direction
                    << " differs from the single-threaded result";
    }
  }
}

// All threads on the same length and direction at the same moment.
TEST(Threads, SameCallInLockstepMatchesSingleThreaded) {
  const std::vector<Call> calls = single_threaded_calls();
  expect_all_matched(calls, run_threads(calls, true, [](int, int step) { return step; }));
}

// Every thread runs through the calls from a different starting point, so
// short and long transforms, forward and backward, overlap in every mix.
TEST(Threads, StaggeredCallsMatchSingleThreaded) {
  const std::vector<Call> calls = single_threaded_calls();
  const int count = static_cast<int>(calls.size());
  expect_all_matched(calls, run_threads(calls, false, [count](int thread, int step) {
                       // Thread t starts t/8 of the way through and half the
                       // threads walk the calls backwards.
                       const int start = thread * count / kThreads;
                       const int offset = thread % 2 == 0 ? step : count - 1 - step;
                       return (start + offset) % count;
                     }));
}

} // namespace
