// Limb patterns that stress the multiplication core's convolution, and a
// hill-climbing search for worse ones, shared by the measuring tools.
//
// A pattern names the balanced limbs of base B = 10^k of an operand, lowest
// first:
//   low          every limb at -B/2
//   high         every limb at B/2 - 1
//   alt          the two alternating, high first
//   signs        random choices between the two
//   random       uniform limbs in [-B/2, B/2)
//   block:H[:S]  H limbs high, H limbs low, repeating, shifted up by S limbs
//                (the first S limbs are the end of a low block)
//   file:PATH    the limbs written by a search (one integer per line,
//                lowest first; missing limbs are high, extra ones dropped)
// Blocks concentrate an operand's spectrum at a few frequencies off zero,
// where the twiddle factors are inexact, and beat every limb at one extreme.
//
// The search scores a pair of limb sequences by the largest distance of a
// convolution value to its nearest integer, ties broken by the sum of the
// largest few distances so that it can move across the plateaus between ulps
// of the largest coefficient. It mutates one limb, a run of limbs or a run
// of residues modulo a period of one operand (to -B/2, B/2 - 1, their
// opposite, random extremes or uniform values) and keeps the mutant when it
// scores at least as high. The top limb stays as it is, so that the limbs
// remain those of a positive operand of the same length.
#ifndef TOOLS_ADVERSARY_H
#define TOOLS_ADVERSARY_H

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/convolution.h"
#include "driver/core/limbs.h"

namespace adversary {

struct Extremes {
  double lo;   // -B/2
  double hi;   // B/2 - 1
  double base; // B
};

inline Extremes extremes(int k) {
  const double base = static_cast<double>(fftmul::power_of_ten(k));
  return {-base / 2, base / 2 - 1, base};
}

// Blocks of h high limbs and h low ones, shifted up by s limbs, into the
// count doubles at out.
inline void blocks_into(double *out, std::size_t count, int k, std::size_t h, std::size_t s) {
  const Extremes e = extremes(k);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = ((i + 2 * h - s % (2 * h)) / h) % 2 == 0 ? e.hi : e.lo;
  }
}

inline std::vector<double> blocks(std::size_t count, int k, std::size_t h, std::size_t s) {
  std::vector<double> v(count);
  blocks_into(v.data(), count, k, h, s);
  return v;
}

inline bool read_limbs(const std::string &path, std::size_t count, int k, std::vector<double> &v) {
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    return false;
  }
  const Extremes e = extremes(k);
  v.assign(count, e.hi);
  long long x = 0;
  for (std::size_t i = 0; i < count && std::fscanf(f, "%lld", &x) == 1; ++i) {
    v[i] = static_cast<double>(x);
  }
  std::fclose(f);
  return true;
}

inline bool write_limbs(const std::string &path, const std::vector<double> &v) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    return false;
  }
  for (const double x : v) {
    std::fprintf(f, "%lld\n", static_cast<long long>(x));
  }
  return std::fclose(f) == 0;
}

// count limbs of base 10^k following the pattern; false for an unknown one.
inline bool pattern_limbs(std::string_view pattern, std::size_t count, int k, std::mt19937_64 &rng,
                          std::vector<double> &v) {
  const Extremes e = extremes(k);
  if (pattern.substr(0, 6) == "block:") {
    const std::string lengths(pattern.substr(6));
    char *end = nullptr;
    const unsigned long long h = std::strtoull(lengths.c_str(), &end, 10);
    unsigned long long s = 0;
    if (*end == ':') {
      s = std::strtoull(end + 1, &end, 10);
    }
    if (h == 0 || *end != '\0') {
      return false;
    }
    v = blocks(count, k, h, s);
    return true;
  }
  if (pattern.substr(0, 5) == "file:") {
    return read_limbs(std::string(pattern.substr(5)), count, k, v);
  }
  v.assign(count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    if (pattern == "low") {
      v[i] = e.lo;
    } else if (pattern == "high") {
      v[i] = e.hi;
    } else if (pattern == "alt") {
      v[i] = i % 2 == 0 ? e.hi : e.lo;
    } else if (pattern == "signs") {
      v[i] = (rng() & 1) != 0 ? e.hi : e.lo;
    } else if (pattern == "random") {
      v[i] = static_cast<double>(rng() % static_cast<std::uint64_t>(e.base)) + e.lo;
    } else {
      return false;
    }
  }
  return true;
}

// The largest rounding distance and, to break ties, the sum of the largest
// kTop distances.
struct Score {
  static constexpr int kTop = 8;
  double max = 0;
  double top = 0;
  bool at_least(const Score &o) const {
    return max > o.max || (max == o.max && top >= o.top);
  }
  bool above(const Score &o) const {
    return max > o.max || (max == o.max && top > o.top);
  }
};

// Convolves the n doubles of wa with those of wb (nullptr: squares wa), in
// place, and scores the values.
inline Score score_in_place(std::size_t n, double *wa, double *wb) {
  fftmul::convolve(n, wa, wb);
  std::array<double, Score::kTop> top{}; // ascending
  for (std::size_t m = 0; m < n; ++m) {
    const double d = std::fabs(wa[m] - std::nearbyint(wa[m]));
    if (d > top[0] || std::isnan(d)) {
      top[0] = std::isnan(d) ? 1.0 : d;
      std::sort(top.begin(), top.end());
    }
  }
  Score s;
  s.max = top.back();
  for (const double d : top) {
    s.top += d;
  }
  return s;
}

// Convolves limbs a with limbs b (b empty: squares a) at n doubles in the
// work arrays wa and wb and scores the values.
inline Score score(std::size_t n, const std::vector<double> &a, const std::vector<double> &b,
                   std::vector<double> &wa, std::vector<double> &wb) {
  wa.assign(n, 0.0);
  std::copy(a.begin(), a.end(), wa.begin());
  if (!b.empty()) {
    wb.assign(n, 0.0);
    std::copy(b.begin(), b.end(), wb.begin());
  }
  return score_in_place(n, wa.data(), b.empty() ? nullptr : wb.data());
}

struct Climb {
  std::vector<double> a, b; // the best limbs found; b empty for a square
  Score best;
  std::uint64_t evaluations = 0;
  std::uint64_t improvements = 0; // mutants that raised the best score
};

// Hill-climbs from limbs a and b (b empty: squares) of base 10^k at n doubles
// for at most `seconds` and at most `evaluations` convolutions (0: no limit
// on that count); the same seed and count give the same result. With
// fixed_b, only a is mutated. With a period P (0: none), a third of the
// mutations change a run of residues modulo P (or 2P or 4P) in every period
// at once:
// long operands barely feel a change of a few limbs, while a periodic one
// moves the peaks of their spectra, and the periodic patterns found at one
// length carry over to the others.
inline Climb climb(std::size_t n, int k, std::vector<double> a, std::vector<double> b,
                   std::uint64_t seed, double seconds, std::uint64_t evaluations,
                   bool fixed_b = false, std::size_t period = 0) {
  const Extremes e = extremes(k);
  std::mt19937_64 rng(seed);
  std::vector<double> wa, wb;
  Climb c;
  Score current = score(n, a, b, wa, wb);
  c.a = a;
  c.b = b;
  c.best = current;
  c.evaluations = 1;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<double> saved;
  std::vector<double> values; // one per residue of a periodic mutation
  while ((evaluations == 0 || c.evaluations < evaluations) &&
         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    std::vector<double> &v = (!b.empty() && !fixed_b && (rng() & 1) != 0) ? b : a;
    const std::size_t mutable_limbs = v.size() - 1; // the top limb stays
    if (mutable_limbs == 0) {
      ++c.evaluations;
      continue;
    }
    // The period or twice or four times it, so that the pattern within a
    // period can change from one period to the next too.
    const std::size_t p = period << (rng() % 3);
    const bool periodic = period >= 2 && p < mutable_limbs && rng() % 3 == 0;
    // One limb (or residue) half the time, otherwise a run of log-uniform
    // length up to a quarter of the operand (or half the period).
    const std::size_t span = periodic ? p : mutable_limbs;
    std::size_t len = 1;
    if ((rng() & 1) != 0 && span >= 4) {
      const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
      const double most = static_cast<double>(span) / (periodic ? 2 : 4);
      len =
          std::clamp<std::size_t>(static_cast<std::size_t>(std::exp(u * std::log(most))), 1, span);
    }
    const std::size_t start = rng() % (span - len + 1);
    const std::uint64_t how = rng() % 5;
    const auto value = [&](double old) {
      switch (how) {
      case 0:
        return e.lo;
      case 1:
        return e.hi;
      case 2:
        return old == e.hi ? e.lo : e.hi;
      case 3:
        return (rng() & 1) != 0 ? e.hi : e.lo;
      default:
        return static_cast<double>(rng() % static_cast<std::uint64_t>(e.base)) + e.lo;
      }
    };
    if (periodic) {
      saved = v;
      values.resize(len);
      for (std::size_t r = 0; r < len; ++r) {
        values[r] = value(v[start + r]);
      }
      for (std::size_t i = 0; i < mutable_limbs; ++i) {
        const std::size_t r = (i % p) - start;
        if (i % p >= start && r < len) {
          v[i] = how == 2 ? value(v[i]) : values[r];
        }
      }
    } else {
      saved.assign(v.begin() + static_cast<std::ptrdiff_t>(start),
                   v.begin() + static_cast<std::ptrdiff_t>(start + len));
      for (std::size_t i = start; i < start + len; ++i) {
        v[i] = value(v[i]);
      }
    }
    const Score s = score(n, a, b, wa, wb);
    ++c.evaluations;
    if (s.at_least(current)) {
      current = s;
      if (s.above(c.best)) {
        c.best = s;
        c.a = a;
        c.b = b;
        ++c.improvements;
      }
    } else if (periodic) {
      v.swap(saved);
    } else {
      std::copy(saved.begin(), saved.end(), v.begin() + static_cast<std::ptrdiff_t>(start));
    }
  }
  return c;
}

// Block lengths from a list such as "1-64,96,128" (ranges inclusive);
// "default" is 1 to 64 and the powers of two from 128 to `most`. Lengths
// above `most` are dropped; an empty result means a malformed list.
inline std::vector<std::size_t> block_lengths(const std::string &list, std::size_t most) {
  std::vector<std::size_t> hs;
  if (list == "default") {
    for (std::size_t h = 1; h <= std::min<std::size_t>(64, most); ++h) {
      hs.push_back(h);
    }
    for (std::size_t h = 128; h <= most; h *= 2) {
      hs.push_back(h);
    }
    return hs;
  }
  const char *p = list.c_str();
  while (*p != '\0') {
    char *end = nullptr;
    const unsigned long long lo = std::strtoull(p, &end, 10);
    unsigned long long hi = lo;
    if (*end == '-') {
      hi = std::strtoull(end + 1, &end, 10);
    }
    if (end == p || lo == 0 || hi < lo || (*end != ',' && *end != '\0')) {
      return {};
    }
    for (unsigned long long h = lo; h <= hi && h <= most; ++h) {
      hs.push_back(static_cast<std::size_t>(h));
    }
    p = *end == ',' ? end + 1 : end;
  }
  return hs;
}

// The product's second operand in a scan of blocks: the first shifted by a
// quarter period.
inline std::size_t quarter_shift(std::size_t h) {
  return (h + 1) / 2;
}

// The best block pattern for limbs of base 10^k at n doubles (the longest
// product, n/2 limbs each) over block lengths hs, as a square or as a product
// whose second operand is shifted by quarter_shift(H). Both operands keep
// their top limb high. Prints one line per length when print is set. Built
// in the work arrays, so that it takes no more memory than one product.
struct BestBlocks {
  std::size_t h = 0;
  Score score;
};

inline BestBlocks best_blocks(std::size_t n, int k, const std::vector<std::size_t> &hs, bool square,
                              bool print) {
  const Extremes e = extremes(k);
  const std::size_t count = n / 2;
  std::vector<double> wa(n), wb(square ? 0 : n);
  BestBlocks best;
  for (const std::size_t h : hs) {
    const auto t0 = std::chrono::steady_clock::now();
    std::fill(wa.begin(), wa.end(), 0.0);
    blocks_into(wa.data(), count, k, h, 0);
    wa[count - 1] = e.hi;
    if (!square) {
      std::fill(wb.begin(), wb.end(), 0.0);
      blocks_into(wb.data(), count, k, h, quarter_shift(h));
      wb[count - 1] = e.hi;
    }
    const Score s = score_in_place(n, wa.data(), square ? nullptr : wb.data());
    if (print) {
      const std::string second =
          square ? "" : " x block:" + std::to_string(h) + ":" + std::to_string(quarter_shift(h));
      std::printf("k=%d n=2^%d %-7s block:%zu%s max_distance=%.6f (%.1f s)\n", k,
                  std::countr_zero(n), square ? "square" : "product", h, second.c_str(), s.max,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      std::fflush(stdout);
    }
    if (best.h == 0 || s.above(best.score)) {
      best.h = h;
      best.score = s;
    }
  }
  return best;
}

} // namespace adversary

#endif
