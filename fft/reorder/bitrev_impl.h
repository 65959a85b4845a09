// General reordering from bit-reversed into natural order for any power of two
// n >= 16 doubles, the last step of the transforms above 32 doubles: position
// p receives the point from br(p). The conjugating variant, which ends the
// backward transform, also negates every imaginary part once.
//
// Arrays that stay in the caches near the core (below 2^17 doubles) are
// reordered by the two-counter walk of bitrev_walk.h, by direct exchanges
// p <-> br(p), whole points at a time in 128-bit registers up to 2^13 doubles;
// on the AVX-512 path instead in tiles of 4 x 4 points, a row of a tile in one
// 512-bit register (reorder_rows4).
// Longer arrays are reordered in square tiles. With N = 2^b points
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
// unrolled inner loops. Unlike the walk, the tiles also rewrite the points
// that stay (br(p) = p, on the diagonals of the tiles with m = br(m)), with
// their own bits, or with the imaginary sign flipped by the conjugating
// variant.
//
// Written once over a path (simd/lanes.h) and built with each one: the scalar
// path moves the two doubles of a point one at a time, the SSE2 and AVX2 paths
// move whole points in 128-bit registers in the walk, and the AVX2 path moves
// pairs of points in 256-bit registers in the tiles. Every path moves the same
// points to the same places: the same bits. Included by each instruction
// set's translation unit; internal linkage.
#ifndef FFT_REORDER_BITREV_IMPL_H
#define FFT_REORDER_BITREV_IMPL_H

#include <cstddef>
#include <cstdint>

#include "fft/reorder/bitrev_walk.h"
#include "fft/reorder/reorder.h"
#include "fft/simd/bits.h"
#include "fft/simd/lanes.h"

namespace fft_internal {

namespace {

using index_t = std::ptrdiff_t;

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

constexpr auto conjugate_point = [](double *p) { p[1] = -p[1]; };

#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)
// The same exchanges with one 128-bit load and store per point, the sign bit
// of the imaginary parts flipped on the way, exactly what negation does;
// compilers move the two parts of a point one at a time otherwise.
constexpr auto exchange_points = [](double *p, double *q) {
  const __m128d x = _mm_loadu_pd(p);
  const __m128d y = _mm_loadu_pd(q);
  _mm_storeu_pd(p, y);
  _mm_storeu_pd(q, x);
};

constexpr auto exchange_points_conj = [](double *p, double *q) {
  const __m128d imaginary_sign = _mm_set_pd(-0.0, 0.0);
  const __m128d x = _mm_loadu_pd(p);
  const __m128d y = _mm_loadu_pd(q);
  _mm_storeu_pd(p, _mm_xor_pd(y, imaginary_sign));
  _mm_storeu_pd(q, _mm_xor_pd(x, imaginary_sign));
};
#endif

constexpr index_t reversed(index_t v, int bits) {
  return bit_reversed<index_t>(v, bits);
}

// A tile is kSide rows of kSide consecutive points; kTileBits = log2 kSide.
constexpr int kTileBits = 4;
constexpr int kSide = 1 << kTileBits;
constexpr int kTileDoubles = 2 * kSide * kSide;

// The moves of one tile, in plain C++ for every compiler and processor.
struct PortableMoves {
  static constexpr int buffer_offset = 0;

  // Copies the rows of the tile at `src` (rows `stride` doubles apart) into
  // `buf`, row after row.
  static void load(const double *src, index_t stride, double *buf) {
    for (int r = 0; r < kSide; ++r) {
      const double *row = src + r * stride;
      double *out = buf + 2 * kSide * r;
      for (int i = 0; i < 2 * kSide; ++i) {
        out[i] = row[i];
      }
    }
  }

  // Writes into the tile at `dst` the buffered tile transposed with rows and
  // columns reversed: point c of row r receives buffered point br(r) of row
  // br(c), its imaginary part negated when `conj`.
  template <bool conj> static void store(double *dst, index_t stride, const double *buf) {
    for (int r = 0; r < kSide; ++r) {
      double *row = dst + r * stride;
      const double *column = buf + 2 * reversed(r, kTileBits);
      for (int c = 0; c < kSide; ++c) {
        const double *in = column + 2 * kSide * reversed(c, kTileBits);
        row[2 * c] = in[0];
        row[2 * c + 1] = conj ? -in[1] : in[1];
      }
    }
  }
};

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
// The same moves two points at a time in 256-bit registers, for processors
// with AVX, on an array whose points lie on 16-byte boundaries. Rows start at
// the same offset modulo 32 bytes all over the array: `shifted` when that is
// 16, and then the first and last point of a row move alone and the pairs in
// between are (1, 2), (3, 4), ..., (13, 14), so that no 256-bit access crosses
// a cache line. The buffers keep the array's offset (buffer_offset doubles
// past a 32-byte boundary), so the copy into them moves the same pairs. An
// output pair is gathered from its two buffered rows by a 128-bit load and an
// insertion into the upper half. The conjugation flips the sign bits of the
// imaginary parts, exactly what negation does.
template <bool shifted> struct AvxMoves {
  static constexpr int buffer_offset = shifted ? 2 : 0;
  static constexpr int first_pair = shifted ? 1 : 0;
  static constexpr int pairs = shifted ? kSide / 2 - 1 : kSide / 2;

  static void load(const double *src, index_t stride, double *buf) {
    for (int r = 0; r < kSide; ++r) {
      const double *row = src + r * stride;
      double *out = buf + 2 * kSide * r;
      if constexpr (shifted) {
        _mm_store_pd(out, _mm_load_pd(row));
        _mm_store_pd(out + 2 * kSide - 2, _mm_load_pd(row + 2 * kSide - 2));
      }
      for (int i = 0; i < pairs; ++i) {
        const int at = 2 * (first_pair + 2 * i);
        _mm256_store_pd(out + at, _mm256_load_pd(row + at));
      }
    }
  }

  template <bool conj> static void store(double *dst, index_t stride, const double *buf) {
    for (int r = 0; r < kSide; ++r) {
      double *row = dst + r * stride;
      const double *column = buf + 2 * reversed(r, kTileBits);
      const auto point = [column](int c) { return column + 2 * kSide * reversed(c, kTileBits); };
      if constexpr (shifted) {
        _mm_store_pd(row, conjugated<conj>(_mm_load_pd(point(0))));
        _mm_store_pd(row + 2 * kSide - 2, conjugated<conj>(_mm_load_pd(point(kSide - 1))));
      }
      for (int i = 0; i < pairs; ++i) {
        const int c = first_pair + 2 * i;
        const __m256d low = _mm256_castpd128_pd256(_mm_load_pd(point(c)));
        const __m256d both = _mm256_insertf128_pd(low, _mm_load_pd(point(c + 1)), 1);
        _mm256_store_pd(row + 2 * c, conjugated<conj>(both));
      }
    }
  }

  // One point, or two, with the imaginary parts negated when `conj`.
  template <bool conj> static __m128d conjugated(__m128d v) {
    if constexpr (conj) {
      return _mm_xor_pd(v, _mm_set_pd(-0.0, 0.0));
    }
    return v;
  }
  template <bool conj> static __m256d conjugated(__m256d v) {
    if constexpr (conj) {
      return _mm256_xor_pd(v, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
    }
    return v;
  }
};
#endif

// Calls visit(m, br(m)) for every middle field m with m <= br(m) of the units
// [first, end), over `bits` bits. From 8 bits up, m = h * 2^(bits-4) + x * 2^4
// + l with fields h and l of 4 bits, and br(m) = br(l) * 2^(bits-4) + br(x) *
// 2^4 + br(h): unit x * 16 + h runs over l, so that the 256 tiles of one x, and
// their partners, share 16 runs of 16 tiles along each row, pages that stay in
// the translation buffers. Units are disjoint: any split of the units visits
// every pair once.
template <typename Visit>
inline void for_each_pair(int bits, index_t first, index_t end, Visit &&visit) {
  if (bits < 8) {
    for (index_t m = first; m < end; ++m) {
      const index_t mr = reversed(m, bits);
      if (m <= mr) {
        visit(m, mr);
      }
    }
    return;
  }
  const int inner = bits - 8;
  for (index_t unit = first; unit < end; ++unit) {
    const index_t x = unit >> 4;
    const index_t h = unit & 15;
    const index_t xr = reversed(x, inner);
    const index_t hr = reversed(h, 4);
    for (index_t l = 0; l < 16; ++l) {
      const index_t m = (h << (bits - 4)) | (x << 4) | l;
      const index_t mr = (reversed(l, 4) << (bits - 4)) | (xr << 4) | hr;
      if (m <= mr) {
        visit(m, mr);
      }
    }
  }
}

// The units [first, end) of the reordering of 2^b points in tiles,
// b >= 2 * kTileBits.
template <typename Moves, bool conj>
void reorder_tiles(int b, double *a, index_t first_unit, index_t end_unit) {
  alignas(32) double first_buffer[kTileDoubles + 2];
  alignas(32) double second_buffer[kTileDoubles + 2];
  double *first = first_buffer + Moves::buffer_offset;
  double *second = second_buffer + Moves::buffer_offset;
  const index_t stride = index_t{2} << (b - kTileBits); // doubles from one row to the next
  for_each_pair(b - 2 * kTileBits, first_unit, end_unit, [&](index_t m, index_t mr) {
    double *p = a + 2 * kSide * m;
    double *q = a + 2 * kSide * mr;
    Moves::load(p, stride, first);
    if (m == mr) {
      Moves::template store<conj>(p, stride, first);
      return;
    }
    Moves::load(q, stride, second);
    Moves::template store<conj>(p, stride, second);
    Moves::template store<conj>(q, stride, first);
  });
}

// Up to this length (64 KiB, twice the first-level cache) the walk moves
// whole points in 128-bit registers: 0.7 to 0.8 of the time of the two-part
// moves at 64 to 4096 doubles, 0.8 to 1.0 at 8192. From 2^14 to 2^16 doubles
// the same steps measured up to 1.3 times slower than the two-part moves
// (one of two measurements at 2^14, both at 2^16), so those stay there.
constexpr int kPointStepsUpTo = 1 << 13;

// From this length on (1 MiB, twice the second-level cache of one core) the
// tiles take over: below it the array stays in the caches near the core,
// where their second pass through the buffers costs more than the walk's
// scattered exchanges save.
constexpr int kTilesFrom = 1 << 17;

// The moves of each path: exchange_short(_conj) for the walk's exchanges up to
// kPointStepsUpTo, and the tiles' moves for an array at a.
template <typename Path> struct reorder_moves {
  static constexpr auto exchange_short = exchange;
  static constexpr auto exchange_short_conj = exchange_conj;
  template <bool conj> static void tiles(int b, double *a, index_t first, index_t end) {
    reorder_tiles<PortableMoves, conj>(b, a, first, end);
  }
};

#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)
template <> struct reorder_moves<sse2_path> {
  static constexpr auto exchange_short = exchange_points;
  static constexpr auto exchange_short_conj = exchange_points_conj;
  template <bool conj> static void tiles(int b, double *a, index_t first, index_t end) {
    reorder_tiles<PortableMoves, conj>(b, a, first, end);
  }
};
#endif

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
inline std::uintptr_t offset_in_32_bytes(const double *a) {
  return reinterpret_cast<std::uintptr_t>(a) % 32;
}

// The AVX moves serve points on 16-byte boundaries (every array from malloc or
// new); others take the portable moves.
template <> struct reorder_moves<avx2_path> {
  static constexpr auto exchange_short = exchange_points;
  static constexpr auto exchange_short_conj = exchange_points_conj;
  template <bool conj> static void tiles(int b, double *a, index_t first, index_t end) {
    if (offset_in_32_bytes(a) % 16 != 0) {
      reorder_tiles<PortableMoves, conj>(b, a, first, end);
    } else if (offset_in_32_bytes(a) == 0) {
      reorder_tiles<AvxMoves<false>, conj>(b, a, first, end);
    } else {
      reorder_tiles<AvxMoves<true>, conj>(b, a, first, end);
    }
  }
};
#endif

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)
// Arrays up to kRowTilesUpTo on the AVX-512 path: tiles of 4 rows of 4 points, a
// row in one 512-bit register. With N = 2^b points (b >= 4), p = a * 2^(b-2)
// + m * 4 + c splits into a row a and a column c of 2 bits and a middle field
// m of b - 4 bits, and br(p) = br(c) * 2^(b-2) + br(m) * 4 + br(a): position
// (a, c) of tile m receives the point at (br(c), br(a)) of tile br(m). With
// the source rows taken in the order br(0), br(1), br(2), br(3) = 0, 2, 1, 3,
// the destination row br(a') is column a' of those rows, a transposition of
// 4 x 4 points by 128-bit lane shuffles, and so both reversals are only a
// choice of registers. Each pair m < br(m) is read whole before either tile
// is written; a tile with m = br(m) is its own partner, its diagonal points
// rewritten with their own bits (or conjugated).
template <bool conj>
[[gnu::always_inline]] inline void rows4_tile(const double *src, index_t stride, double8 *out) {
  // Rows br(0), ..., br(3) = 0, 2, 1, 3 of the source; each half of a row (two
  // points) is loaded as it was most likely stored, 256 bits at a time, so that
  // the loads take their values from the store queue when the kernels have
  // just written them (a 512-bit load of two 256-bit stores waits for both).
  const double *row[4] = {src, src + 2 * stride, src + stride, src + 3 * stride};
  const auto half = [&](int r, int h) { return _mm256_loadu_pd(row[r] + 4 * h); };
  const auto join = [](double4 x, double4 y) {
    return __builtin_shufflevector(x, y, 0, 1, 2, 3, 4, 5, 6, 7);
  };
  // Points 0, 1 of rows 0 and 1, of rows 2 and 3; points 2, 3 of the same.
  const double8 low01 = join(half(0, 0), half(1, 0));
  const double8 low23 = join(half(2, 0), half(3, 0));
  const double8 high01 = join(half(0, 1), half(1, 1));
  const double8 high23 = join(half(2, 1), half(3, 1));
  // Column c of the four rows goes to row br(c).
  out[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5, 8, 9, 12, 13);
  out[2] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7, 10, 11, 14, 15);
  out[1] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5, 8, 9, 12, 13);
  out[3] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7, 10, 11, 14, 15);
  if constexpr (conj) {
    for (int r = 0; r < 4; ++r) {
      out[r] = conjugate(out[r]);
    }
  }
}

inline void rows4_store(double *dst, index_t stride, const double8 *rows) {
  for (int r = 0; r < 4; ++r) {
    _mm512_storeu_pd(dst + r * stride, rows[r]);
  }
}

template <bool conj> void reorder_rows4(int b, double *a) {
  const index_t stride = index_t{2} << (b - 2); // doubles from one row to the next
  const int bits = b - 4;                       // of the middle field
  const index_t tiles = index_t{1} << bits;
  const index_t top = tiles >> 1;
  // The rows of a tile lie a multiple of 4 KiB apart, so they share their
  // offset within a page with the rows of the tiles that just stored. In
  // counting order m and br(m) keep that offset over runs of consecutive
  // tiles, and the loads of the next pair wait for the stores of the last
  // (2 to 3.5 times the walk's time from 2^14 to 2^16 doubles). So the tiles are taken as
  // m = i ^ (low 3 bits of i, moved to the top): a bijection, under which both
  // m and br(m) = br(i) ^ br(low 3 bits of i) change their offset at every
  // step.
  const int spread = bits >= 6 ? 3 : 0;
  index_t ir = 0; // br(i), advanced by the bit-reversed increment
  for (index_t i = 0; i < tiles; ++i) {
    const index_t low = i & ((index_t{1} << spread) - 1);
    const index_t m = i ^ (low << (bits - spread));
    const index_t mr = ir ^ reversed(low, spread);
    if (m <= mr) {
      double *p = a + 8 * m;
      double *q = a + 8 * mr;
      double8 to_p[4];
      rows4_tile<conj>(q, stride, to_p);
      if (m != mr) {
        double8 to_q[4];
        rows4_tile<conj>(p, stride, to_q);
        rows4_store(q, stride, to_q);
      }
      rows4_store(p, stride, to_p);
    }
    index_t t = top;
    ir ^= t;
    while (t > ir) {
      t >>= 1;
      ir ^= t;
    }
  }
}

template <> struct reorder_moves<avx512_path> : reorder_moves<avx2_path> {
  static constexpr bool rows4 = true;
  template <bool conj> static void short_array(int b, double *a) {
    reorder_rows4<conj>(b, a);
  }
};
#endif

// The units [first, end) of the tiles of n doubles, n >= 512 (reorder.h, which
// counts the units of for_each_pair).
template <typename Path>
void reorder_tiles_part(int n, double *a, bool conj, index_t first, index_t end) {
  if (conj) {
    reorder_moves<Path>::template tiles<true>(log2_points(n), a, first, end);
  } else {
    reorder_moves<Path>::template tiles<false>(log2_points(n), a, first, end);
  }
}

// Up to this length (the last below kTilesFrom) the AVX-512 path reorders in
// tiles of 4 x 4 points: 0.5 to 0.7 of the walk's time from 512 to 16384
// doubles, 0.9 to 1.0 at 32768 and 65536 (bench_reorder).
constexpr int kRowTilesUpTo = 1 << 16;

// Whether the path reorders the short arrays in tiles of its own.
template <typename Moves> constexpr bool has_short_tiles() {
  if constexpr (requires { Moves::rows4; }) {
    return Moves::rows4;
  } else {
    return false;
  }
}

template <typename Path, bool conj> void reorder(int n, double *a) {
  using moves = reorder_moves<Path>;
  if constexpr (has_short_tiles<moves>()) {
    if (n >= 32 && n <= kRowTilesUpTo) {
      moves::template short_array<conj>(log2_points(n), a);
      return;
    }
  }
  if (n <= kPointStepsUpTo) {
    if constexpr (conj) {
      fft_bitrev_walk(n, a, moves::exchange_short_conj, conjugate_point);
    } else {
      fft_bitrev_walk(n, a, moves::exchange_short, stay);
    }
    return;
  }
  if (n < kTilesFrom) {
    if constexpr (conj) {
      fft_bitrev_walk(n, a, exchange_conj, conjugate_point);
    } else {
      fft_bitrev_walk(n, a, exchange, stay);
    }
    return;
  }
  const int b = log2_points(n);
  moves::template tiles<conj>(b, a, 0, fft_bitrev_tile_units(n));
}

} // namespace

} // namespace fft_internal

#endif
