// General reordering from bit-reversed into natural order for any power of two
// n >= 16 doubles, the last step of the transforms above 32 doubles: position
// p receives the point from br(p). The conjugating variant, which ends the
// backward transform, also negates every imaginary part once.
//
// Arrays that stay in the caches near the core (below 2^17 doubles) are
// reordered by the two-counter walk of bitrev_walk.h, by direct exchanges
// p <-> br(p), whole points at a time in 128-bit registers up to 2^13 doubles.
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
#include <cassert>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define FFT_REORDER_AVX 1
#else
#define FFT_REORDER_AVX 0
#endif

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

#if defined(__SSE2__)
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
#else
constexpr auto exchange_points = exchange;
constexpr auto exchange_points_conj = exchange_conj;
#endif

#if FFT_REORDER_AVX
// Whether the processor (and the system, which must save the 256-bit
// registers) supports AVX; asked at every call, which costs a load and a test.
inline bool have_avx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}
#endif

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

#if FFT_REORDER_AVX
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

  [[gnu::target("avx")]] static void load(const double *src, index_t stride, double *buf) {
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

  template <bool conj>
  [[gnu::target("avx")]] static void store(double *dst, index_t stride, const double *buf) {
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
  template <bool conj> [[gnu::target("avx")]] static __m128d conjugated(__m128d v) {
    if constexpr (conj) {
      return _mm_xor_pd(v, _mm_set_pd(-0.0, 0.0));
    }
    return v;
  }
  template <bool conj> [[gnu::target("avx")]] static __m256d conjugated(__m256d v) {
    if constexpr (conj) {
      return _mm256_xor_pd(v, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
    }
    return v;
  }
};
#endif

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

// The whole reordering of 2^b points in tiles, b >= 2 * kTileBits.
template <typename Moves, bool conj> void reorder_tiles(int b, double *a) {
  alignas(32) double first_buffer[kTileDoubles + 2];
  alignas(32) double second_buffer[kTileDoubles + 2];
  double *first = first_buffer + Moves::buffer_offset;
  double *second = second_buffer + Moves::buffer_offset;
  const index_t stride = index_t{2} << (b - kTileBits); // doubles from one row to the next
  for_each_pair(b - 2 * kTileBits, [&](index_t m, index_t mr) {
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

int log2_points(int n) {
  int b = 0;
  while ((2 << b) < n) {
    ++b;
  }
  return b;
}

#if FFT_REORDER_AVX
std::uintptr_t offset_in_32_bytes(const double *a) {
  return reinterpret_cast<std::uintptr_t>(a) % 32;
}

// The AVX moves serve points on 16-byte boundaries (every array from malloc or
// new); others take the portable moves.
bool avx_fits(const double *a) {
  return have_avx() && offset_in_32_bytes(a) % 16 == 0;
}
#endif

template <bool conj> void reorder(int n, double *a) {
  if (n <= kPointStepsUpTo) {
    if constexpr (conj) {
      fft_bitrev_walk(n, a, exchange_points_conj, conjugate);
    } else {
      fft_bitrev_walk(n, a, exchange_points, stay);
    }
    return;
  }
  if (n < kTilesFrom) {
    if constexpr (conj) {
      fft_bitrev_walk(n, a, exchange_conj, conjugate);
    } else {
      fft_bitrev_walk(n, a, exchange, stay);
    }
    return;
  }
#if FFT_REORDER_AVX
  if (avx_fits(a)) {
    if (offset_in_32_bytes(a) == 0) {
      reorder_tiles<AvxMoves<false>, conj>(log2_points(n), a);
    } else {
      reorder_tiles<AvxMoves<true>, conj>(log2_points(n), a);
    }
    return;
  }
#endif
  reorder_tiles<PortableMoves, conj>(log2_points(n), a);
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

bool bitrev_avx_available() {
#if FFT_REORDER_AVX
  return have_avx();
#else
  return false;
#endif
}

void bitrev_tiles_portable(int n, double *a, bool conj) {
  assert(length_is_served(n) && n >= kTileDoubles);
  if (conj) {
    reorder_tiles<PortableMoves, true>(log2_points(n), a);
  } else {
    reorder_tiles<PortableMoves, false>(log2_points(n), a);
  }
}

void bitrev_tiles_avx(int n, double *a, bool conj) {
  assert(length_is_served(n) && n >= kTileDoubles && bitrev_avx_available());
#if FFT_REORDER_AVX
  assert(offset_in_32_bytes(a) % 16 == 0);
  const bool shifted = offset_in_32_bytes(a) != 0;
  if (conj) {
    if (shifted) {
      reorder_tiles<AvxMoves<true>, true>(log2_points(n), a);
    } else {
      reorder_tiles<AvxMoves<false>, true>(log2_points(n), a);
    }
  } else if (shifted) {
    reorder_tiles<AvxMoves<true>, false>(log2_points(n), a);
  } else {
    reorder_tiles<AvxMoves<false>, false>(log2_points(n), a);
  }
#else
  (void)n;
  (void)a;
  (void)conj;
#endif
}

} // namespace fft_internal
