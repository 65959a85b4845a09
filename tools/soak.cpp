// Random products through the whole multiplication core, each compared with
// GMP digit for digit, from several threads; prints a summary and, for every
// digit size and transform length used, the number of products and the
// largest rounding distance seen.
//
//   soak CASES THREADS SEED FAILURE_DIR
//
// Case i draws from its own generator, seeded from SEED and i, so any case
// can be rerun alone, whatever the thread count: soak 1 1 SEED DIR i.
// Each operand's length is log-uniform from 1 to 10^6 digits, drawn for the
// two operands independently, with a random sign. Most operands are random
// digits; the rest are structured: all nines (10^k - 1), 10^k, 10^k + 1,
// random digits broken by long runs of zeros, and limbs all at one extreme,
// alternating extremes, random extremes or blocks of H limbs at each extreme
// (H log-uniform, at a random shift) of the digit size the product will use,
// and blocks improved by a short hill-climb on the product's convolution
// (tools/adversary.h, a fixed number of steps, so that the run stays
// deterministic). A share of cases squares one operand, multiplies a huge operand
// by a one-digit one, or gives an operand leading zeros.
//
// A product that differs from GMP's, or that the core does not return,
// writes both operands (sign and digits, one line each) to
// FAILURE_DIR/case-<i>-a.txt and -b.txt and is reported on standard error;
// the exit status is 1 when any case failed.
#include <gmp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/core/limbs.h"
#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"
#include "tools/adversary.h"

namespace {

constexpr double kMaxLog10Digits = 6.0;

enum Kind {
  random_digits,
  nines,
  power,
  power_plus_one,
  zero_runs,
  low,
  high,
  alt,
  signs,
  blocks,
  climbed,
  kinds
};
const char *const kKindNames[kinds] = {"random", "nines", "10^k",  "10^k+1", "zero-runs", "low",
                                       "high",   "alt",   "signs", "blocks", "climbed"};
// Convolutions that the hill-climb of a climbed operand tries.
constexpr std::uint64_t kClimbSteps = 12;

struct Drawn {
  bool negative = false;
  std::string digits;
  Kind kind = random_digits;
};

std::size_t log_uniform_length(std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> u(0.0, kMaxLog10Digits);
  const auto d = static_cast<std::size_t>(std::pow(10.0, u(rng)));
  return std::clamp<std::size_t>(d, 1, 1000000);
}

Kind draw_kind(std::mt19937_64 &rng) {
  // Twelve in 22 random, the rest spread over the structured kinds.
  const std::uint64_t r = rng() % (12 + kinds - 1);
  if (r < 12) {
    return random_digits;
  }
  return static_cast<Kind>(1 + (r - 12));
}

// The limbs of k digits of a number of count digits following the pattern:
// every limb at -B/2, at B/2 - 1, the two alternating, random among them, or
// blocks of H at each (a climbed operand starts as blocks); the top limb is
// all nines (it is the unbalanced one).
std::vector<double> extreme_limbs(std::size_t count, int k, Kind kind, std::mt19937_64 &rng) {
  const auto per_limb = static_cast<std::size_t>(k);
  const std::size_t limbs = fftmul::limb_count(count, k);
  const adversary::Extremes e = adversary::extremes(k);
  std::vector<double> v(limbs);
  if (kind == blocks || kind == climbed) {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    const auto h = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::pow(std::max(1.0, static_cast<double>(limbs) / 2), u)));
    adversary::blocks_into(v.data(), limbs, k, h, rng() % (2 * h));
  } else {
    for (std::size_t i = 0; i < limbs; ++i) {
      const bool top =
          kind == high || (kind == alt && i % 2 == 0) || (kind == signs && (rng() & 1));
      v[i] = top ? e.hi : e.lo;
    }
  }
  const int top_digits = static_cast<int>(count - (limbs - 1) * per_limb);
  v.back() = static_cast<double>(fftmul::power_of_ten(top_digits) - 1);
  return v;
}

std::string digits_of(const std::vector<double> &limbs, int k) {
  std::string s;
  fftmul::carry_to_decimal(limbs.data(), limbs.size(), k, s);
  return s;
}

std::string make_digits(std::size_t count, Kind kind, int k, std::mt19937_64 &rng) {
  switch (kind) {
  case random_digits:
    return oracle::random_digits(count, rng);
  case nines:
    return std::string(count, '9');
  case power: {
    std::string s(count, '0');
    s[0] = '1';
    return s;
  }
  case power_plus_one: {
    std::string s(count, '0');
    s[0] = '1';
    s.back() = static_cast<char>(count == 1 ? '2' : '1');
    return s;
  }
  case zero_runs: {
    // Random digits with runs of zeros of up to a tenth of the length (at
    // least 1) in random places, and often at the low end.
    std::string s = oracle::random_digits(count, rng);
    const std::size_t runs = 1 + rng() % 4;
    for (std::size_t r = 0; r < runs && count > 1; ++r) {
      const std::size_t len = 1 + rng() % std::max<std::size_t>(count / 10, 1);
      const std::size_t start =
          (r == 0 && (rng() & 1)) ? count - std::min(len, count - 1) : 1 + rng() % (count - 1);
      std::fill(s.begin() + static_cast<std::ptrdiff_t>(start),
                s.begin() + static_cast<std::ptrdiff_t>(std::min(count, start + len)), '0');
    }
    return s;
  }
  default:
    return digits_of(extreme_limbs(count, k, kind, rng), k);
  }
}

struct Case {
  Drawn a, b;
  bool square = false;
};

// Hill-climbs the climbed operands of c (both, or one against the other as
// it is) on the product's convolution in limbs of k digits, kClimbSteps
// convolutions in all.
void climb_operands(Case &c, int k, std::uint64_t seed) {
  const auto limbs_of = [k](const std::string &digits) {
    std::vector<double> v(fftmul::limb_count(digits.size(), k));
    fftmul::split_into_limbs(digits, k, v.data());
    return v;
  };
  const std::vector<double> a = limbs_of(c.a.digits);
  if (c.square) {
    const std::size_t n = fftmul::transform_length(2 * a.size() - 1);
    const adversary::Climb r = adversary::climb(n, k, a, {}, seed, 1e9, kClimbSteps);
    c.a.digits = c.b.digits = digits_of(r.a, k);
    return;
  }
  const std::vector<double> b = limbs_of(c.b.digits);
  const std::size_t n = fftmul::transform_length(a.size() + b.size() - 1);
  const bool both = c.a.kind == climbed && c.b.kind == climbed;
  // The climb mutates its first operand, and its second too unless fixed.
  const bool a_first = c.a.kind == climbed;
  const adversary::Climb r = a_first ? adversary::climb(n, k, a, b, seed, 1e9, kClimbSteps, !both)
                                     : adversary::climb(n, k, b, a, seed, 1e9, kClimbSteps, true);
  c.a.digits = digits_of(a_first ? r.a : r.b, k);
  c.b.digits = digits_of(a_first ? r.b : r.a, k);
}

Case draw_case(std::uint64_t seed, std::uint64_t index) {
  std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                    static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32)};
  std::mt19937_64 rng(seq);
  Case c;
  std::size_t la = log_uniform_length(rng);
  std::size_t lb = log_uniform_length(rng);
  const std::uint64_t shape = rng() % 20;
  if (shape == 0) { // a square
    c.square = true;
    lb = la;
  } else if (shape == 1) { // a huge operand times a one-digit one
    la = std::max<std::size_t>(la, 1000000 - rng() % 1000);
    lb = 1;
  }
  c.a.kind = draw_kind(rng);
  c.b.kind = c.square ? c.a.kind : draw_kind(rng);
  // Extreme limbs are built for the digit size that the product will take.
  const int k = fftmul::limb_digits_for(la, lb);
  c.a.digits = make_digits(la, c.a.kind, k, rng);
  c.b.digits = c.square ? c.a.digits : make_digits(lb, c.b.kind, k, rng);
  if (k != 0 && (c.a.kind == climbed || c.b.kind == climbed)) {
    climb_operands(c, k, rng());
  }
  c.a.negative = (rng() & 1) != 0;
  c.b.negative = (rng() & 1) != 0;
  if (rng() % 50 == 0) {
    c.a.digits.insert(0, 1 + rng() % 20, '0');
  }
  return c;
}

std::string gmp_product(const Case &c) {
  return oracle::product(c.a.negative, c.a.digits, c.b.negative, c.b.digits);
}

struct Cell {
  std::uint64_t products = 0;
  double worst = 0;
  std::uint64_t worst_case = 0;
  std::string worst_kinds;
};

struct Stats {
  std::uint64_t cases = 0;
  std::uint64_t failures = 0;
  std::uint64_t retries = 0; // products that needed more than one attempt
  std::uint64_t digits_in = 0;
  std::uint64_t by_decade[7] = {};
  std::uint64_t by_kind[kinds] = {};
  // By digit size, largest first, then by transform length.
  std::map<std::pair<int, std::size_t>, Cell> table;
  void merge(const Stats &o) {
    cases += o.cases;
    failures += o.failures;
    retries += o.retries;
    digits_in += o.digits_in;
    for (int i = 0; i < 7; ++i) {
      by_decade[i] += o.by_decade[i];
    }
    for (int i = 0; i < kinds; ++i) {
      by_kind[i] += o.by_kind[i];
    }
    for (const auto &[key, cell] : o.table) {
      Cell &mine = table[key];
      mine.products += cell.products;
      if (cell.worst > mine.worst || mine.worst_kinds.empty()) {
        mine.worst = cell.worst;
        mine.worst_case = cell.worst_case;
        mine.worst_kinds = cell.worst_kinds;
      }
    }
  }
};

int decade(std::size_t digits) {
  int d = 0;
  while (digits >= 10 && d < 6) {
    digits /= 10;
    ++d;
  }
  return d;
}

void save(const std::string &dir, std::uint64_t index, const Case &c) {
  for (const auto &[suffix, op] : {std::pair{"a", &c.a}, std::pair{"b", &c.b}}) {
    const std::string path = dir + "/case-" + std::to_string(index) + "-" + suffix + ".txt";
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      continue;
    }
    std::fprintf(f, "%s\n%s\n", op->negative ? "-" : "+", op->digits.c_str());
    std::fclose(f);
  }
}

std::mutex report_mutex;

void run_case(std::uint64_t seed, std::uint64_t index, const std::string &dir, Stats &stats) {
  const Case c = draw_case(seed, index);
  const fftmul::ProductResult r =
      fftmul::multiply({c.a.negative, c.a.digits}, {c.b.negative, c.b.digits});
  const std::string want = gmp_product(c);
  std::string got;
  if (r.status == fftmul::ProductStatus::ok) {
    got = r.negative ? "-" : "";
    got += r.digits;
  }
  ++stats.cases;
  stats.digits_in += c.a.digits.size() + c.b.digits.size();
  ++stats.by_decade[decade(c.a.digits.size())];
  ++stats.by_decade[decade(c.b.digits.size())];
  ++stats.by_kind[c.a.kind];
  ++stats.by_kind[c.b.kind];
  if (r.attempts > 1) {
    ++stats.retries;
  }
  if (r.status != fftmul::ProductStatus::ok || got != want) {
    ++stats.failures;
    save(dir, index, c);
    const std::lock_guard<std::mutex> lock(report_mutex);
    std::fprintf(stderr,
                 "case %llu: %s, operands of %zu and %zu digits (%s, %s), %d digits per limb, "
                 "%zu doubles, distance %.6f, attempts %d; operands saved in %s\n",
                 static_cast<unsigned long long>(index),
                 r.status != fftmul::ProductStatus::ok ? r.message.c_str() : "DIFFERS from GMP",
                 c.a.digits.size(), c.b.digits.size(), kKindNames[c.a.kind], kKindNames[c.b.kind],
                 r.limb_digits, r.transform_doubles, r.max_rounding_distance, r.attempts,
                 dir.c_str());
    return;
  }
  if (r.attempts == 0) {
    return; // a zero operand: no convolution
  }
  Cell &cell = stats.table[{-r.limb_digits, r.transform_doubles}];
  ++cell.products;
  if (r.max_rounding_distance > cell.worst || cell.worst_kinds.empty()) {
    cell.worst = r.max_rounding_distance;
    cell.worst_case = index;
    cell.worst_kinds = std::string(kKindNames[c.a.kind]) + (c.square ? "^2" : " x ") +
                       (c.square ? "" : kKindNames[c.b.kind]) + ", " +
                       std::to_string(c.a.digits.size()) + " x " +
                       std::to_string(c.b.digits.size()) + " digits";
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s CASES THREADS SEED FAILURE_DIR\n", argv[0]);
    return 2;
  }
  const std::uint64_t cases = std::strtoull(argv[1], nullptr, 10);
  const unsigned threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[2], nullptr, 10)));
  const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  const std::string dir = argv[4];
  const bool one_case = argc > 5; // soak 1 1 SEED DIR INDEX reruns case INDEX alone
  const std::uint64_t first = one_case ? std::strtoull(argv[5], nullptr, 10) : 0;

  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> done{0};
  std::vector<Stats> stats(threads);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (std::uint64_t i; (i = next.fetch_add(1)) < cases;) {
        run_case(seed, first + i, dir, stats[t]);
        const std::uint64_t n = done.fetch_add(1) + 1;
        if (n % 10000 == 0) {
          const std::lock_guard<std::mutex> lock(report_mutex);
          std::fprintf(stderr, "%llu cases done\n", static_cast<unsigned long long>(n));
        }
      }
    });
  }
  for (std::thread &th : pool) {
    th.join();
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Stats all;
  for (const Stats &s : stats) {
    all.merge(s);
  }

  std::printf("cases %llu, seed %llu, %u threads, %.1f s\n",
              static_cast<unsigned long long>(all.cases), static_cast<unsigned long long>(seed),
              threads, secs);
  std::printf("mismatches or failures %llu, products that needed a retry %llu\n",
              static_cast<unsigned long long>(all.failures),
              static_cast<unsigned long long>(all.retries));
  std::printf("operand digits in all %llu\n", static_cast<unsigned long long>(all.digits_in));
  std::printf("operands by length:");
  for (int d = 0; d < 7; ++d) {
    std::printf(" [10^%d,10^%d) %llu", d, d + 1, static_cast<unsigned long long>(all.by_decade[d]));
  }
  std::printf("\noperands by kind:");
  for (int i = 0; i < kinds; ++i) {
    std::printf(" %s %llu", kKindNames[i], static_cast<unsigned long long>(all.by_kind[i]));
  }
  std::printf("\n\n%6s %10s %10s %12s  %s\n", "digits", "doubles", "products", "max distance",
              "worst case (operand kinds, lengths)");
  for (const auto &[key, cell] : all.table) {
    std::printf("%6d %8s%-2d %10llu %12.6f  %llu (%s)\n", -key.first, "2^",
                std::countr_zero(key.second), static_cast<unsigned long long>(cell.products),
                cell.worst, static_cast<unsigned long long>(cell.worst_case),
                cell.worst_kinds.c_str());
  }
  return all.failures == 0 ? 0 : 1;
}
