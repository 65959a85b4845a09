// The value types that the stages and kernels are written over. Each one holds
// doubles in lanes, and each of its operations is one IEEE operation per lane:
// a sum, difference or product of the same two doubles that the scalar
// definition combines (with the operands of a sum or product possibly
// commuted), never a regrouping. Negation, the exchange of the parts of a
// complex value and a - b written as a + (-b) are exact, so an operation on a
// group of lanes yields, lane by lane, the bits of the scalar operation.
//
// Three instruction sets, one type family each:
// - portable: plain structs of doubles, for every compiler;
// - sse2: 128-bit vectors (__m128d), the x86-64 baseline;
// - avx2: 256-bit vectors (__m256d), only in translation units built for AVX2
//   (and never with fused multiply-add).
//
// The stages work on complex points: a `point_pair` holds two complex points
// (re, im, re, im). The kernels work on one double of several blocks at once:
// a `block_lanes` value holds the same double of 1, 2 or 4 blocks.
//
// Everything here has internal linkage: each instruction set's translation
// unit gets its own copy, so code built for AVX2 never serves another unit.
#ifndef FFT_STAGES_LANES_H
#define FFT_STAGES_LANES_H

#include "fft/stages/twiddle.h"

#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)
#include <emmintrin.h>
#endif
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
#include <immintrin.h>
#endif

namespace fft_internal {
namespace {

// ---------------------------------------------------------------------------
// Portable: one complex point as a struct, a pair of them as two structs.

struct complex1 {
  double re;
  double im;
};

inline complex1 operator+(complex1 a, complex1 b) {
  return {a.re + b.re, a.im + b.im};
}
inline complex1 operator-(complex1 a, complex1 b) {
  return {a.re - b.re, a.im - b.im};
}
inline complex1 operator*(complex1 a, complex1 b) {
  return {a.re * b.re, a.im * b.im};
}
// (im, re): with a multiplication by a factor, the cross terms of a product.
inline complex1 swap_parts(complex1 a) {
  return {a.im, a.re};
}
// (a.re - b.re, a.im + b.im).
inline complex1 sub_add(complex1 a, complex1 b) {
  return {a.re - b.re, a.im + b.im};
}
// (re, -im).
inline complex1 conjugate(complex1 a) {
  return {a.re, -a.im};
}
// (-re, -im).
inline complex1 negate(complex1 a) {
  return {-a.re, -a.im};
}

struct portable_pair {
  complex1 first;
  complex1 second;
};

inline portable_pair operator+(portable_pair a, portable_pair b) {
  return {a.first + b.first, a.second + b.second};
}
inline portable_pair operator-(portable_pair a, portable_pair b) {
  return {a.first - b.first, a.second - b.second};
}
inline portable_pair operator*(portable_pair a, portable_pair b) {
  return {a.first * b.first, a.second * b.second};
}
inline portable_pair swap_parts(portable_pair a) {
  return {swap_parts(a.first), swap_parts(a.second)};
}
inline portable_pair sub_add(portable_pair a, portable_pair b) {
  return {sub_add(a.first, b.first), sub_add(a.second, b.second)};
}
inline portable_pair conjugate(portable_pair a) {
  return {conjugate(a.first), conjugate(a.second)};
}
inline portable_pair negate(portable_pair a) {
  return {negate(a.first), negate(a.second)};
}

// ---------------------------------------------------------------------------
// SSE2: one complex point in a 128-bit vector, a pair in two.

#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)

// The intrinsics' vector type without its aliasing attribute, so that it can
// be a template argument.
typedef double double2 __attribute__((vector_size(16)));

inline double2 swap_parts(double2 a) {
  return _mm_shuffle_pd(a, a, 1);
}
inline double2 sub_add(double2 a, double2 b) {
  // a + (-b.re, b.im): the same bits as a.re - b.re in the first lane.
  return a + _mm_xor_pd(b, _mm_set_pd(0.0, -0.0));
}
inline double2 conjugate(double2 a) {
  return _mm_xor_pd(a, _mm_set_pd(-0.0, 0.0));
}
inline double2 negate(double2 a) {
  return _mm_xor_pd(a, _mm_set1_pd(-0.0));
}

struct sse2_pair {
  double2 first;
  double2 second;
};

inline sse2_pair operator+(sse2_pair a, sse2_pair b) {
  return {a.first + b.first, a.second + b.second};
}
inline sse2_pair operator-(sse2_pair a, sse2_pair b) {
  return {a.first - b.first, a.second - b.second};
}
inline sse2_pair operator*(sse2_pair a, sse2_pair b) {
  return {a.first * b.first, a.second * b.second};
}
inline sse2_pair swap_parts(sse2_pair a) {
  return {swap_parts(a.first), swap_parts(a.second)};
}
inline sse2_pair sub_add(sse2_pair a, sse2_pair b) {
  return {sub_add(a.first, b.first), sub_add(a.second, b.second)};
}
inline sse2_pair conjugate(sse2_pair a) {
  return {conjugate(a.first), conjugate(a.second)};
}
inline sse2_pair negate(sse2_pair a) {
  return {negate(a.first), negate(a.second)};
}

#endif

// ---------------------------------------------------------------------------
// AVX2: a pair of complex points in one 256-bit vector.

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)

typedef double double4 __attribute__((vector_size(32)));

inline double4 swap_parts(double4 a) {
  return _mm256_permute_pd(a, 0x5);
}
inline double4 sub_add(double4 a, double4 b) {
  return _mm256_addsub_pd(a, b);
}
inline double4 conjugate(double4 a) {
  return _mm256_xor_pd(a, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
}
inline double4 negate(double4 a) {
  return _mm256_xor_pd(a, _mm256_set1_pd(-0.0));
}

#endif

// ---------------------------------------------------------------------------
// The paths: for each instruction set, how a pair of points is loaded and
// stored, how the twiddle generator's sets are held, and how the kernels see
// several blocks at once.
//
// pair: two complex points; load(p) takes the points at p and p + 2 doubles,
//   load_apart(p, q) the point at p and the one at q.
// dup2(x, y): the pair (x, x, y, y), a factor for each point of a pair.
// state, odd_state: one set of the generator (plain and odd-block stage);
//   vector_state tells whether the path keeps them in vectors (then it has
//   make, scalar, advance and broadcast of its own).
// block_lanes, blocks: a value holding one double of `blocks` blocks;
//   load_blocks(b, d, x) fills x[0 .. blocks - 1] with the doubles d to
//   d + blocks - 1 of the blocks b[0 .. blocks - 1] (x[i] holds double d + i of
//   every block), store_blocks does the reverse; narrower is the path with
//   half as many blocks to a value.

struct portable_path {
  static constexpr const char *name = "scalar";
  using pair = portable_pair;
  using state = twiddle_factors;
  using odd_state = odd_twiddle_factors;
  static constexpr bool vector_state = false;
  using block_lanes = double;
  static constexpr int blocks = 1;

  static pair load(const double *p) {
    return {{p[0], p[1]}, {p[2], p[3]}};
  }
  static pair load_apart(const double *p, const double *q) {
    return {{p[0], p[1]}, {q[0], q[1]}};
  }
  static void store(double *p, pair v) {
    p[0] = v.first.re;
    p[1] = v.first.im;
    p[2] = v.second.re;
    p[3] = v.second.im;
  }
  static void store_apart(double *p, double *q, pair v) {
    p[0] = v.first.re;
    p[1] = v.first.im;
    q[0] = v.second.re;
    q[1] = v.second.im;
  }
  static pair dup2(double x, double y) {
    return {{x, x}, {y, y}};
  }
  static void load_blocks(double *const *b, int d, block_lanes *x) {
    x[0] = b[0][d];
  }
  static void store_blocks(double *const *b, int d, const block_lanes *x) {
    b[0][d] = x[0];
  }
};

#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)

struct sse2_path {
  static constexpr const char *name = "sse2";
  using pair = sse2_pair;
  using state = twiddle_factors;
  using odd_state = odd_twiddle_factors;
  static constexpr bool vector_state = false;
  using block_lanes = double2;
  static constexpr int blocks = 2;
  using narrower = portable_path;

  static pair load(const double *p) {
    return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)};
  }
  static pair load_apart(const double *p, const double *q) {
    return {_mm_loadu_pd(p), _mm_loadu_pd(q)};
  }
  static void store(double *p, pair v) {
    _mm_storeu_pd(p, v.first);
    _mm_storeu_pd(p + 2, v.second);
  }
  static void store_apart(double *p, double *q, pair v) {
    _mm_storeu_pd(p, v.first);
    _mm_storeu_pd(q, v.second);
  }
  static pair dup2(double x, double y) {
    return {_mm_set1_pd(x), _mm_set1_pd(y)};
  }
  static void load_blocks(double *const *b, int d, block_lanes *x) {
    const double2 r0 = _mm_loadu_pd(b[0] + d);
    const double2 r1 = _mm_loadu_pd(b[1] + d);
    x[0] = _mm_unpacklo_pd(r0, r1);
    x[1] = _mm_unpackhi_pd(r0, r1);
  }
  static void store_blocks(double *const *b, int d, const block_lanes *x) {
    _mm_storeu_pd(b[0] + d, _mm_unpacklo_pd(x[0], x[1]));
    _mm_storeu_pd(b[1] + d, _mm_unpackhi_pd(x[0], x[1]));
  }
};

#endif

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)

// A set of the plain generator in one vector: (c, s, c3, m3).
struct avx2_set {
  double4 v;
};

// A set of the odd-block generator: (c, s, c3, m3) and (D1.re, D1.im, D3.re,
// D3.im).
struct avx2_odd_set {
  double4 w;
  double4 d;
};

// The factors of the two points of a pair, each broadcast over its point: the
// first point's in the low half, the second's in the high half.
struct avx2_broadcast {
  double4 c;
  double4 s;
  double4 c3;
  double4 m3;
};

struct avx2_path {
  static constexpr const char *name = "avx2";
  using pair = double4;
  using state = avx2_set;
  using odd_state = avx2_odd_set;
  static constexpr bool vector_state = true;
  using block_lanes = double4;
  static constexpr int blocks = 4;
  using narrower = sse2_path;

  static pair load(const double *p) {
    return _mm256_loadu_pd(p);
  }
  static pair load_apart(const double *p, const double *q) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(q), 1);
  }
  static void store(double *p, pair v) {
    _mm256_storeu_pd(p, v);
  }
  static void store_apart(double *p, double *q, pair v) {
    _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(q, _mm256_extractf128_pd(v, 1));
  }
  static pair dup2(double x, double y) {
    return _mm256_set_pd(y, y, x, x);
  }

  static state make(const twiddle_factors &f) {
    return {_mm256_set_pd(f.m3, f.c3, f.s, f.c)};
  }
  static odd_state make(const odd_twiddle_factors &f) {
    return {_mm256_set_pd(f.w.m3, f.w.c3, f.w.s, f.w.c),
            _mm256_set_pd(f.d3_im, f.d3_re, f.d1_im, f.d1_re)};
  }
  static twiddle_factors scalar(const state &f) {
    return {f.v[0], f.v[1], f.v[2], f.v[3]};
  }
  static odd_twiddle_factors scalar(const odd_state &f) {
    return {{f.w[0], f.w[1], f.w[2], f.w[3]}, f.d[0], f.d[1], f.d[2], f.d[3]};
  }

  // The recurrence's constants as vectors, made once per call: (-D, D, -E, E)
  // for (c, s, c3, m3), and σ = D for D1, σ = -E for D3 as (-σ1, σ1, -σ3, σ3).
  struct recurrence {
    double4 sigma_w;
    double4 sigma_d;
  };
  static recurrence recurrence_of(const twiddle_constants &k) {
    const double sigma3 = -k.E;
    return {_mm256_set_pd(k.E, -k.E, k.D, -k.D), _mm256_set_pd(sigma3, -sigma3, k.D, -k.D)};
  }

  // The recurrence of the generator on a whole set: f + (-D, D, -E, E)·(g.s,
  // g.c, g.m3, g.c3) is (f.c - D·g.s, f.s + D·g.c, f.c3 - E·g.m3,
  // f.m3 + E·g.c3), since f.c + (-D)·g.s has the bits of f.c - D·g.s.
  static void advance(state &f, const state &g, const recurrence &r) {
    f.v = f.v + r.sigma_w * swap_parts(g.v);
  }
  // And on the rotated factors: Re T + (-σ)·Im T', Im T + σ·Re T'.
  static void advance(odd_state &f, const odd_state &g, const recurrence &r) {
    f.w = f.w + r.sigma_w * swap_parts(g.w);
    f.d = f.d + r.sigma_d * swap_parts(g.d);
  }

  // (c, s, c3, m3) of `first` and `second`, each broadcast over its point.
  static avx2_broadcast broadcast(double4 first, double4 second) {
    const double4 low = _mm256_permute2f128_pd(first, second, 0x20);  // c, s of both
    const double4 high = _mm256_permute2f128_pd(first, second, 0x31); // c3, m3 of both
    return {_mm256_movedup_pd(low), _mm256_permute_pd(low, 0xf), _mm256_movedup_pd(high),
            _mm256_permute_pd(high, 0xf)};
  }

  static void load_blocks(double *const *b, int d, block_lanes *x) {
    transpose(_mm256_loadu_pd(b[0] + d), _mm256_loadu_pd(b[1] + d), _mm256_loadu_pd(b[2] + d),
              _mm256_loadu_pd(b[3] + d), x);
  }
  static void store_blocks(double *const *b, int d, const block_lanes *x) {
    double4 r[4];
    transpose(x[0], x[1], x[2], x[3], r);
    _mm256_storeu_pd(b[0] + d, r[0]);
    _mm256_storeu_pd(b[1] + d, r[1]);
    _mm256_storeu_pd(b[2] + d, r[2]);
    _mm256_storeu_pd(b[3] + d, r[3]);
  }
  // The points of the four lanes of (re, im), lane i at p + 2i: the stores
  // that put a group's outputs straight into natural order. With `conjugated`
  // the imaginary parts are negated on the way, an exact sign flip.
  template <bool conjugated> static void store_points(double *p, double4 re, double4 im) {
    if constexpr (conjugated) {
      im = negate(im);
    }
    const double4 low = _mm256_unpacklo_pd(re, im);  // re0, im0, re2, im2
    const double4 high = _mm256_unpackhi_pd(re, im); // re1, im1, re3, im3
    _mm256_storeu_pd(p, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(p + 4, _mm256_permute2f128_pd(low, high, 0x31));
  }
  // Lanes 0, 1 and 3 of x with lane 2 of y: a move, no arithmetic.
  static double4 lane2_from(double4 x, double4 y) {
    return _mm256_blend_pd(x, y, 0x4);
  }
  // 4 x 4 transpose: out[i] holds element i of r0, r1, r2, r3.
  static void transpose(double4 r0, double4 r1, double4 r2, double4 r3, double4 *out) {
    const double4 t0 = _mm256_unpacklo_pd(r0, r1);
    const double4 t1 = _mm256_unpackhi_pd(r0, r1);
    const double4 t2 = _mm256_unpacklo_pd(r2, r3);
    const double4 t3 = _mm256_unpackhi_pd(r2, r3);
    out[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    out[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    out[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    out[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
  }
};

#endif

} // namespace
} // namespace fft_internal

#endif
