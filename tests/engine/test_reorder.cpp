// Tests of the reorderings from bit-reversed into natural order: the fixed
// permutations of 8 and 16 points, and the general walk for every power of
// two from 16 doubles, plain and conjugating.
//
// Results are compared bit for bit: the routines only move doubles, or flip
// the sign of imaginary parts, so nothing may differ in any bit. Every routine
// runs inside a guarded buffer whose NaN guards must survive.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "fft/reorder/bitrev_walk.h"
#include "fft/reorder/reorder.h"
#include "fft/simd/paths.h"
#include "tests/support/engine_support.h"

namespace {

using namespace fft_internal;
using test_support::bit_reverse;
using test_support::Guarded;
using test_support::log2_exact;

std::size_t at(int i) {
  return static_cast<std::size_t>(i);
}

std::uint64_t bits_of(double d) {
  return std::bit_cast<std::uint64_t>(d);
}

// d with its sign bit flipped, whatever it holds (zeros and NaNs included).
double sign_flipped(double d) {
  return std::bit_cast<double>(bits_of(d) ^ 0x8000'0000'0000'0000ULL);
}

Guarded filled(const std::vector<double> &x) {
  Guarded g(static_cast<int>(x.size()));
  for (int i = 0; i < g.size(); ++i) {
    g[i] = x[at(i)];
  }
  return g;
}

// Position k of the block `a` must hold, bit for bit, point source[k] of
// `input`, with its imaginary part sign-flipped when `conjugated`.
void expect_moved(const double *a, const std::vector<double> &input, const std::vector<int> &source,
                  bool conjugated) {
  ASSERT_EQ(input.size(), 2 * source.size());
  int wrong = 0;
  for (std::size_t k = 0; k < source.size() && wrong < 8; ++k) {
    const int s = source[k];
    const double want_re = input[at(2 * s)];
    const double want_im = conjugated ? sign_flipped(input[at(2 * s + 1)]) : input[at(2 * s + 1)];
    const double *got = a + 2 * k;
    if (bits_of(got[0]) != bits_of(want_re) || bits_of(got[1]) != bits_of(want_im)) {
      ADD_FAILURE() << "position " << k << " holds (" << got[0] << ", " << got[1]
                    << "), want point " << s << " (" << want_re << ", " << want_im << ")";
      ++wrong;
    }
  }
}

// The same for a guarded block, whose guards must be whole.
void expect_moved(const Guarded &g, const std::vector<double> &input,
                  const std::vector<int> &source, bool conjugated) {
  EXPECT_TRUE(g.guards_intact());
  expect_moved(g.data(), input, source, conjugated);
}

std::vector<int> bit_reversal(int points) {
  const int bits = log2_exact(points);
  std::vector<int> source(at(points));
  for (int k = 0; k < points; ++k) {
    source[at(k)] = bit_reverse(k, bits);
  }
  return source;
}

// Random doubles with signed zeros, infinities, a subnormal, a quiet NaN and a
// signalling NaN with a payload planted in imaginary parts, among them those of point 0, point N -
// 1 and of points that stay in place (0 and N - 1 always stay).
std::vector<double> test_block(int n, std::uint64_t seed) {
  std::vector<double> x = test_support::random_doubles(n, seed);
  const int last = n / 2 - 1;
  x[1] = 0.0;
  x[at(2 * last + 1)] = -0.0;
  x[3] = -0.0;
  x[5] = 0.0;
  x[7] = std::numeric_limits<double>::infinity();
  x[9] = -std::numeric_limits<double>::denorm_min();
  x[11] = std::numeric_limits<double>::quiet_NaN();
  x[13] = std::bit_cast<double>(std::uint64_t{0x7ff0'0000'0000'beefULL}); // signalling
  x[at(n / 2 + 1)] = -0.0;                                                // point N/4
  x[at(n - 3)] = 0.0;                                                     // point N - 2
  return x;
}

// --- fixed reorderings ---------------------------------------------------------

using Fixed = void (*)(double *);

struct FixedCase {
  const char *name;
  Fixed run;
  int points;
  bool negated;
  std::vector<int> source; // the input point that lands at each position
};

const std::vector<FixedCase> &fixed_cases() {
  static const std::vector<FixedCase> cases = {
      {"fft_bitrev8", fft_bitrev8, 8, false, {0, 4, 2, 6, 1, 5, 3, 7}},
      {"fft_bitrev8_negated", fft_bitrev8_negated, 8, true, {0, 7, 3, 5, 1, 6, 2, 4}},
      {"fft_bitrev16",
       fft_bitrev16,
       16,
       false,
       {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}},
      {"fft_bitrev16_negated",
       fft_bitrev16_negated,
       16,
       true,
       {0, 15, 7, 11, 3, 13, 5, 9, 1, 14, 6, 10, 2, 12, 4, 8}},
  };
  return cases;
}

// The move tables are br(k) and br((-k) mod N); each routine moves whole
// points, unchanged, exactly as its table says, on distinct values with
// signed zeros, a NaN and infinities among them.
TEST(FixedReorder, MovesPointsAsTheTableSays) {
  for (const FixedCase &c : fixed_cases()) {
    SCOPED_TRACE(c.name);
    const int bits = log2_exact(c.points);
    for (int k = 0; k < c.points; ++k) {
      const int frequency = c.negated ? (c.points - k) % c.points : k;
      ASSERT_EQ(c.source[at(k)], bit_reverse(frequency, bits)) << "table entry " << k;
    }
    const std::vector<double> input = test_block(2 * c.points, 11);
    Guarded g = filled(input);
    c.run(g.data());
    expect_moved(g, input, c.source, false);
  }
}

// The plain permutations are involutions; the plain one followed by the
// negated one turns natural order into index-negated order (0 and N/2 stay,
// k and N - k change places).
TEST(FixedReorder, Compositions) {
  struct Pair {
    const char *name;
    Fixed plain;
    Fixed negated;
    int points;
  };
  const Pair pairs[] = {{"8 points", fft_bitrev8, fft_bitrev8_negated, 8},
                        {"16 points", fft_bitrev16, fft_bitrev16_negated, 16}};
  for (const Pair &p : pairs) {
    SCOPED_TRACE(p.name);
    const std::vector<double> input = test_block(2 * p.points, 12);
    std::vector<int> identity(at(p.points));
    std::vector<int> negation(at(p.points));
    for (int k = 0; k < p.points; ++k) {
      identity[at(k)] = k;
      negation[at(k)] = (p.points - k) % p.points;
    }

    Guarded twice = filled(input);
    p.plain(twice.data());
    p.plain(twice.data());
    expect_moved(twice, input, identity, false);

    Guarded negated = filled(input);
    p.plain(negated.data());
    p.negated(negated.data());
    expect_moved(negated, input, negation, false);
  }
}

// --- the walk's order of steps -------------------------------------------------

// One primitive step of the walk, in points: an exchange first <-> second, or
// a visit of a point that stays (second = -1).
struct Step {
  int first;
  int second;
  bool operator==(const Step &) const = default;
};

constexpr int kStays = -1;

Step swap_of(int p, int q) {
  return {p, q};
}
Step negate_of(int p) {
  return {p, kStays};
}

std::ostream &operator<<(std::ostream &os, const Step &s) {
  if (s.second == kStays) {
    return os << "negate " << s.first;
  }
  return os << "swap " << s.first << ", " << s.second;
}

// Runs the walk over n doubles with steps that record what they are given and
// touch nothing.
std::vector<Step> recorded_walk(int n) {
  std::vector<double> block(at(n));
  double *base = block.data();
  std::vector<Step> steps;
  const auto point_of = [base](double *p) {
    const std::ptrdiff_t offset = p - base;
    EXPECT_EQ(offset % 2, 0) << "a step given an imaginary part";
    return static_cast<int>(offset / 2);
  };
  fft_bitrev_walk(
      n, base, [&](double *p, double *q) { steps.push_back(swap_of(point_of(p), point_of(q))); },
      [&](double *p) { steps.push_back(negate_of(point_of(p))); });
  return steps;
}

// For every length up to 2^20 doubles, both branches: every exchange pairs p
// with br(p) != p, every point is named by exactly one step, and the points
// visited in place are exactly those with br(p) = p, 2^ceil(b/2) of them.
TEST(BitrevWalk, EveryPointOnceAndEveryExchangeABitReversal) {
  for (int b = 3; b <= 19; ++b) {
    const int points = 1 << b;
    SCOPED_TRACE("N = " + std::to_string(points));
    std::vector<int> named(at(points), 0);
    int stays = 0;
    int bad = 0;
    for (const Step &s : recorded_walk(2 * points)) {
      ASSERT_GE(s.first, 0);
      ASSERT_LT(s.first, points);
      ++named[at(s.first)];
      if (s.second == kStays) {
        ++stays;
        if (bit_reverse(s.first, b) != s.first && bad++ < 4) {
          ADD_FAILURE() << s << ": the point moves";
        }
      } else {
        ASSERT_GE(s.second, 0);
        ASSERT_LT(s.second, points);
        ++named[at(s.second)];
        if ((bit_reverse(s.first, b) != s.second || s.first == s.second) && bad++ < 4) {
          ADD_FAILURE() << s << " is not an exchange with the reversed index";
        }
      }
    }
    EXPECT_EQ(stays, 1 << ((b + 1) / 2));
    for (int p = 0; p < points; ++p) {
      if (named[at(p)] != 1 && bad++ < 4) {
        ADD_FAILURE() << "point " << p << " named by " << named[at(p)] << " steps";
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

// --- the general routines on data ---------------------------------------------

// Every length from 16 to 2^18 doubles, the walk's and the tiles' (from 2^17
// up) of both parities: fft_bitrev puts point br(p) at p, fft_bitrev_conj its
// conjugate; both are involutions; the conjugating one is the plain one with
// every imaginary part's sign flipped, signed zeros and the NaNs included, the
// signalling one still signalling; the guards stay whole.
TEST(Bitrev, EveryLengthFrom16To262144) {
  for (int n = 16; n <= 1 << 18; n *= 2) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const std::vector<double> input = test_block(n, static_cast<std::uint64_t>(n));
    const std::vector<int> reversed = bit_reversal(n / 2);
    std::vector<int> identity(at(n / 2));
    for (int k = 0; k < n / 2; ++k) {
      identity[at(k)] = k;
    }

    Guarded plain = filled(input);
    fft_bitrev(n, plain.data());
    expect_moved(plain, input, reversed, false);
    fft_bitrev(n, plain.data());
    expect_moved(plain, input, identity, false);

    Guarded conj = filled(input);
    fft_bitrev_conj(n, conj.data());
    expect_moved(conj, input, reversed, true);
    fft_bitrev_conj(n, conj.data());
    expect_moved(conj, input, identity, false);
  }
}

TEST(Bitrev, SignOfZeroFlipsInBothDirections) {
  // Points 0 and 7 stay, 1 and 4 change places.
  std::vector<double> input(16, 1.0);
  input[1] = 0.0;
  input[15] = -0.0;
  input[3] = -0.0;
  input[9] = 0.0;
  Guarded g = filled(input);
  fft_bitrev_conj(16, g.data());
  EXPECT_TRUE(std::signbit(g[1]));
  EXPECT_FALSE(std::signbit(g[15]));
  EXPECT_TRUE(std::signbit(g[3]));  // the +0 of point 4, now at point 1
  EXPECT_FALSE(std::signbit(g[9])); // the -0 of point 1, now at point 4
}

// --- the tiles on each path and at each alignment -------------------------------

// A block of n doubles that starts `offset` bytes past a 32-byte boundary,
// between guard doubles that must keep their bits.
class Placed {
public:
  Placed(const std::vector<double> &x, std::size_t offset) : buf_(x.size() + 2 * kGuard) {
    std::size_t start = kGuard;
    while (reinterpret_cast<std::uintptr_t>(buf_.data() + start) % 32 != offset) {
      ++start;
    }
    start_ = start;
    for (std::size_t i = 0; i < buf_.size(); ++i) {
      buf_[i] = kGuardValue;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
      buf_[start_ + i] = x[i];
    }
    n_ = x.size();
  }
  double *data() {
    return buf_.data() + start_;
  }
  bool guards_intact() const {
    for (std::size_t i = 0; i < buf_.size(); ++i) {
      if ((i < start_ || i >= start_ + n_) && bits_of(buf_[i]) != bits_of(kGuardValue)) {
        return false;
      }
    }
    return true;
  }

private:
  static constexpr std::size_t kGuard = 8;
  static constexpr double kGuardValue = -1.25;
  std::vector<double> buf_;
  std::size_t start_ = 0;
  std::size_t n_ = 0;
};

// The tiles on the path in use at every length they serve up to 2^18 doubles
// (one tile, fewer than 8 bits between row and column, the blocked order from
// 2^17 up), at the given offsets from a 32-byte boundary, both routines; once
// whole and once in three parts of its units run last part first, as the
// threaded transform may run them.
void check_tiles(const std::vector<std::size_t> &offsets) {
  for (int n = 512; n <= 1 << 18; n *= 2) {
    const std::vector<double> input = test_block(n, static_cast<std::uint64_t>(n) + 7);
    const std::vector<int> reversed = bit_reversal(n / 2);
    const std::ptrdiff_t units = fft_bitrev_tile_units(n);
    for (const std::size_t offset : offsets) {
      for (const bool conj : {false, true}) {
        SCOPED_TRACE("n = " + std::to_string(n) + ", " + std::to_string(offset) +
                     " bytes past 32, " + (conj ? "conjugating" : "plain"));
        Placed block(input, offset);
        fft_bitrev_tiles(n, block.data(), conj);
        EXPECT_TRUE(block.guards_intact());
        expect_moved(block.data(), input, reversed, conj);
        Placed parts(input, offset);
        const std::ptrdiff_t cut1 = units / 3;
        const std::ptrdiff_t cut2 = 2 * units / 3;
        fft_bitrev_tiles(n, parts.data(), conj, cut2, units);
        fft_bitrev_tiles(n, parts.data(), conj, cut1, cut2);
        fft_bitrev_tiles(n, parts.data(), conj, 0, cut1);
        EXPECT_TRUE(parts.guards_intact());
        expect_moved(parts.data(), input, reversed, conj);
      }
    }
  }
}

// Every path this processor runs, at every alignment of the points: the AVX2
// path moves rows that start on a 32-byte boundary in pairs (0, 1), (2, 3),
// ..., rows 16 bytes past one with points 0 and 15 alone and the pairs (1, 2),
// ... in between, and points off 16-byte boundaries one at a time.
TEST(BitrevTiles, EveryPathAtEveryAlignment) {
  const std::string default_path = fft_isa();
  for (int p = 0; p < fft_isa_count(); ++p) {
    if (!fft_force_isa(fft_isa_name(p))) {
      continue;
    }
    SCOPED_TRACE(std::string("path ") + fft_isa());
    check_tiles({0, 8, 16, 24});
  }
  EXPECT_TRUE(fft_force_isa(default_path.c_str()));
}

// Both reorderings of input, placed 0, 8, 16 and 24 bytes past a 32-byte
// boundary: each moves every point to its bit-reversed place (the
// conjugating one negating imaginary parts) and writes nothing outside.
void expect_both_routines_at_every_offset(int n, const std::vector<double> &input,
                                          const std::vector<int> &reversed) {
  for (const std::size_t offset : std::vector<std::size_t>{0, 8, 16, 24}) {
    SCOPED_TRACE(std::to_string(offset) + " bytes past 32");
    Placed plain(input, offset);
    fft_bitrev(n, plain.data());
    EXPECT_TRUE(plain.guards_intact());
    expect_moved(plain.data(), input, reversed, false);
    Placed conj(input, offset);
    fft_bitrev_conj(n, conj.data());
    EXPECT_TRUE(conj.guards_intact());
    expect_moved(conj.data(), input, reversed, true);
  }
}

// fft_bitrev and fft_bitrev_conj on every path this processor runs, at every
// alignment of the points, at the lengths that the walk and the AVX-512
// path's tiles of 4 x 4 points serve (from 32 doubles, one tile, through the
// lengths whose tiles go in a spread order, from 2048, to the first length of
// the larger tiles): the paths move the points in different groups, all to the
// same places.
TEST(Bitrev, EveryPathAtEveryAlignment) {
  const std::string default_path = fft_isa();
  for (int p = 0; p < fft_isa_count(); ++p) {
    if (!fft_force_isa(fft_isa_name(p))) {
      continue;
    }
    for (int n = 16; n <= 1 << 17; n *= 2) {
      const std::vector<double> input = test_block(n, static_cast<std::uint64_t>(n) + 3);
      const std::vector<int> reversed = bit_reversal(n / 2);
      SCOPED_TRACE(std::string("path ") + fft_isa() + ", n = " + std::to_string(n));
      expect_both_routines_at_every_offset(n, input, reversed);
    }
  }
  EXPECT_TRUE(fft_force_isa(default_path.c_str()));
}

// The engine's routines on a long array whose points are not on 16-byte
// boundaries (8 bytes past one), which takes the portable moves, and at the
// two others.
TEST(BitrevTiles, EngineRoutinesAtEveryAlignment) {
  const int n = 1 << 17;
  const std::vector<double> input = test_block(n, 99);
  const std::vector<int> reversed = bit_reversal(n / 2);
  expect_both_routines_at_every_offset(n, input, reversed);
}

// br(p) over `bits` bits, a byte at a time through a table of reversed bytes:
// the same as bit_reverse(), fast enough for tens of millions of points.
class FastReverse {
public:
  explicit FastReverse(int bits) : bits_(bits) {
    for (int v = 0; v < 256; ++v) {
      bytes_[at(v)] = static_cast<std::uint32_t>(bit_reverse(v, 8));
    }
  }
  int operator()(int p) const {
    const auto u = static_cast<std::uint32_t>(p);
    const std::uint32_t r = bytes_[u & 0xff] << 24 | bytes_[(u >> 8) & 0xff] << 16 |
                            bytes_[(u >> 16) & 0xff] << 8 | bytes_[u >> 24];
    return static_cast<int>(r >> (32 - bits_));
  }

private:
  int bits_;
  std::array<std::uint32_t, 256> bytes_{};
};

// Every length of the tiles up to 2^24 doubles with both routines, and two
// longer arrays, large enough that an index computed in a type too narrow for
// the block, or a wrong bound of the traversal, would show: every point
// carries its own index, so the check needs no copy of the input.
TEST(Bitrev, LongArrays) {
  struct Case {
    int log2n;
    bool conjugated;
  };
  std::vector<Case> cases;
  for (int log2n = 16; log2n <= 24; ++log2n) {
    cases.push_back({log2n, false});
    cases.push_back({log2n, true});
  }
  cases.push_back({25, false});
  cases.push_back({26, true});
  for (const Case &c : cases) {
    const int n = 1 << c.log2n;
    const int points = n / 2;
    const FastReverse br(c.log2n - 1);
    for (int i = 0; i < 4096; ++i) {
      const int p = (i * 8191) & (points - 1);
      ASSERT_EQ(br(p), bit_reverse(p, c.log2n - 1));
    }
    SCOPED_TRACE("n = 2^" + std::to_string(c.log2n) + (c.conjugated ? ", conjugated" : ""));
    Guarded g(n);
    double *a = g.data();
    for (int p = 0; p < points; ++p) {
      a[2 * p] = p;
      a[2 * p + 1] = -0.5 - p;
    }
    if (c.conjugated) {
      fft_bitrev_conj(n, a);
    } else {
      fft_bitrev(n, a);
    }
    EXPECT_TRUE(g.guards_intact());
    int wrong = 0;
    for (int p = 0; p < points && wrong < 8; ++p) {
      const int s = br(p);
      const double want_im = c.conjugated ? 0.5 + s : -0.5 - s;
      if (a[2 * p] != s || a[2 * p + 1] != want_im) {
        ADD_FAILURE() << "position " << p << " holds (" << a[2 * p] << ", " << a[2 * p + 1]
                      << "), want point " << s;
        ++wrong;
      }
    }
  }
}

} // namespace
