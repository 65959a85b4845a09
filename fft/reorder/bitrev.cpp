// General reordering from bit-reversed into natural order for any power of two
// n >= 16 doubles, the last step of the transforms above 32 doubles: position
// p receives the point from br(p). The conjugating variant, which ends the
// backward transform, also negates every imaginary part once.
//
// Arrays that stay in the caches near the core (below 2^17 doubles) are
// reordered by the two-counter walk of bitrev_walk.h, by direct exchanges
// p <-> br(p). Longer ones are reordered in square tiles. With N = 2^b points
// and tiles of 2^t x 2^t points (t = 4), a point index splits from the high
// end into a row a of t bits, a middle field m of b - 2t bits and a column c
// of t bits:
//   p = a * 2^(b-t) + m * 2^t + c,   br(p) = br(c) * 2^(b-t) + br(m) * 2^t + br(a).
// Tile m is the 2^t rows of 2^t consecutive points with middle field m, and
// the bit reversal maps tile m onto tile br(m), transposed, with its rows and
// columns reversed. Each pair of tiles m < br(m) is copied row by row into two
// small buffers and written back, each into the other's place, row by row
// again; a tile with m = br(m) is its own partner. Every access to the array
// is a run of 2^t consecutive points (256 bytes), so a long array is read and
// written in whole cache lines; the transposition happens between the
// buffers, which stay in the first-level cache. No index is looked up in a
// table: the reversals of row and column are compile-time constants of the
// unrolled inner loops.
#include <cassert>
#include <cstddef>

#include "fft/reorder/bitrev_walk.h"
#include "fft/reorder/reorder.h"

namespace fft_internal {

namespace {

using index_t = std::ptrdiff_t;

// The reordering is defined only for a power of two of at least 16 doubles;
// the engine never passes anything else.
[[maybe_unused]] bool length_is_served(int n) {
  return n >= 16 && (n & (n - 1)) == 0;
}

// The steps of the walk (bitrev_walk.h) for the two routines, as closures so
// that the walk inlines them: a plain exchange and nothing for the points that
// stay; an exchange that negates both imaginary parts as they move and an
// in-place negation for the points that stay.
constexpr auto exchange = [](double *p, double *q) {
  const double re = p[0];
  const double im = p[1];
  p[0] = q[0];
  p[1] = q[1];
  q[0] = re;
  q[1] = im;
};

constexpr auto stay = [](double *) {};

constexpr auto exchange_conj = [](double *p, double *q) {
  const double re = p[0];
  const double im = p[1];
  p[0] = q[0];
  p[1] = -q[1];
  q[0] = re;
  q[1] = -im;
};

constexpr auto conjugate = [](double *p) { p[1] = -p[1]; };

// The low `bits` bits of v, reversed.
constexpr index_t reversed(index_t v, int bits) {
  index_t r = 0;
  for (int i = 0; i < bits; ++i) {
    r = (r << 1) | ((v >> i) & 1);
  }
  return r;
}

// Adds one to the counter k of `bits` bits counted from its high end: from
// the top bit down, set bits are cleared up to the first clear bit, which is
// set. Steps k through br(0), br(1), br(2), ...
inline index_t reversed_increment(index_t k, int bits) {
  index_t t = index_t{1} << (bits - 1);
  while ((k & t) != 0) {
    k ^= t;
    t >>= 1;
  }
  return k | t;
}

// Copies the 2^t rows of tile `src` (rows `stride` doubles apart, 2^t points
// each) into `buf`, 2^t points per row, row after row.
template <int t> inline void load_tile(const double *src, index_t stride, double *buf) {
  constexpr int side = 1 << t;
  for (int r = 0; r < side; ++r) {
    const double *row = src + r * stride;
    double *out = buf + 2 * side * r;
    for (int i = 0; i < 2 * side; ++i) {
      out[i] = row[i];
    }
  }
}

// Writes into tile `dst` the buffered tile `buf` transposed with rows and
// columns reversed: point c of row r receives buffered point br(r) of row
// br(c), its imaginary part negated when `conj`.
template <int t, bool conj> inline void store_tile(double *dst, index_t stride, const double *buf) {
  constexpr int side = 1 << t;
  for (int r = 0; r < side; ++r) {
    double *row = dst + r * stride;
    const double *column = buf + 2 * reversed(r, t);
    for (int c = 0; c < side; ++c) {
      const double *in = column + 2 * side * reversed(c, t);
      row[2 * c] = in[0];
      row[2 * c + 1] = conj ? -in[1] : in[1];
    }
  }
}

// Hints that the 2^t rows of the tile at `p` will be read and written soon.
template <int t> inline void prefetch_tile(const double *p, index_t stride) {
#if defined(__GNUC__)
  constexpr int side = 1 << t;
  for (int r = 0; r < side; ++r) {
    for (int i = 0; i < 2 * side; i += 8) { // a cache line of 64 bytes
      __builtin_prefetch(p + r * stride + i, 1);
    }
  }
#else
  (void)p;
  (void)stride;
#endif
}

// Calls visit(m, br(m)) for every middle field m with m <= br(m), over
// `bits` bits. From 8 bits up, m = h * 2^(bits-4) + x * 2^4 + l with fields
// h and l of 4 bits, and br(m) = br(l) * 2^(bits-4) + br(x) * 2^4 + br(h):
// the order runs over x outside and over h and l inside, so that the 256
// tiles of one x, and their partners, share 16 runs of 16 tiles along each
// row, pages that stay in the translation buffers.
template <typename Visit> inline void for_each_pair(int bits, Visit &&visit) {
  if (bits < 8) {
    index_t mr = 0;
    const index_t count = index_t{1} << bits;
    for (index_t m = 0; m < count; ++m) {
      if (m <= mr) {
        visit(m, mr);
      }
      if (bits > 0) {
        mr = reversed_increment(mr, bits);
      }
    }
    return;
  }
  const int inner = bits - 8;
  const index_t count = index_t{1} << inner;
  index_t xr = 0;
  for (index_t x = 0; x < count; ++x) {
    for (index_t h = 0; h < 16; ++h) {
      const index_t hr = reversed(h, 4);
      for (index_t l = 0; l < 16; ++l) {
        const index_t m = (h << (bits - 4)) | (x << 4) | l;
        const index_t mr = (reversed(l, 4) << (bits - 4)) | (xr << 4) | hr;
        if (m <= mr) {
          visit(m, mr);
        }
      }
    }
    if (inner > 0) {
      xr = reversed_increment(xr, inner);
    }
  }
}

// The whole reordering of 2^b points in tiles of 2^t x 2^t, b >= 2t. Each
// pair of tiles is fetched while the pair before it is being moved.
template <int t, bool conj> void reorder_tiles(int b, double *a) {
  constexpr int side = 1 << t;
  double first[2 * side * side];
  double second[2 * side * side];
  const index_t stride = index_t{2} << (b - t); // doubles from one row to the next
  const auto move = [&](index_t m, index_t mr) {
    double *p = a + 2 * side * m;
    double *q = a + 2 * side * mr;
    load_tile<t>(p, stride, first);
    if (m == mr) {
      store_tile<t, conj>(p, stride, first);
      return;
    }
    load_tile<t>(q, stride, second);
    store_tile<t, conj>(p, stride, second);
    store_tile<t, conj>(q, stride, first);
  };
  index_t pending_m = -1;
  index_t pending_mr = -1;
  for_each_pair(b - 2 * t, [&](index_t m, index_t mr) {
    prefetch_tile<t>(a + 2 * side * m, stride);
    if (m != mr) {
      prefetch_tile<t>(a + 2 * side * mr, stride);
    }
    if (pending_m >= 0) {
      move(pending_m, pending_mr);
    }
    pending_m = m;
    pending_mr = mr;
  });
  move(pending_m, pending_mr);
}

// Below this length (1 MiB, twice the second-level cache of one core) the
// array stays in the caches near the core, where the tiles' second pass
// through the buffers costs more than the walk's scattered exchanges save.
constexpr int kTilesFrom = 1 << 17;

template <bool conj> void reorder(int n, double *a) {
  if (n < kTilesFrom) {
    if constexpr (conj) {
      fft_bitrev_walk(n, a, exchange_conj, conjugate);
    } else {
      fft_bitrev_walk(n, a, exchange, stay);
    }
    return;
  }
  int b = 0; // log2 of the number of points
  while ((2 << b) < n) {
    ++b;
  }
  reorder_tiles<4, conj>(b, a);
}

} // namespace

void fft_bitrev(int n, double *a) {
  assert(length_is_served(n));
  reorder<false>(n, a);
}

void fft_bitrev_conj(int n, double *a) {
  assert(length_is_served(n));
  reorder<true>(n, a);
}

} // namespace fft_internal
