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
//   (and never with fused multiply-add);
// - avx512: the avx2 family, with 512-bit vectors (__m512d) of four complex
//   points where the stages have a four-point form, only in translation units
//   built for AVX-512F (never with fused multiply-add either).
//
// The stages work on complex points: a `point_pair` holds two complex points
// (re, im, re, im). The kernels work on one double of several blocks at once:
// a `block_lanes` value holds the same double of 1, 2 or 4 blocks.
//
// Everything here has internal linkage: each instruction set's translation
// unit gets its own copy, so code built for AVX2 never serves another unit.
#ifndef FFT_SIMD_LANES_H
#define FFT_SIMD_LANES_H

#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)
#include <emmintrin.h>
#endif
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
#include <immintrin.h>
#endif

namespace fft_internal {
namespace {

// ---------------------------------------------------------------------------
// Portable: one complex point as a struct.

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
// (re, re) and (im, im).
inline complex1 re_both(complex1 a) {
  return {a.re, a.re};
}
inline complex1 im_both(complex1 a) {
  return {a.im, a.im};
}

// ---------------------------------------------------------------------------
// SSE2: one complex point in a 128-bit vector.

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
inline double2 re_both(double2 a) {
  return _mm_unpacklo_pd(a, a);
}
inline double2 im_both(double2 a) {
  return _mm_unpackhi_pd(a, a);
}

#endif

// ---------------------------------------------------------------------------
// Two complex points, each in a value V of one point (complex1 or double2):
// every operation is the point operation on both.

template <typename V> struct two_points {
  V first;
  V second;
};

template <typename V> inline two_points<V> operator+(two_points<V> a, two_points<V> b) {
  return {a.first + b.first, a.second + b.second};
}
template <typename V> inline two_points<V> operator-(two_points<V> a, two_points<V> b) {
  return {a.first - b.first, a.second - b.second};
}
template <typename V> inline two_points<V> operator*(two_points<V> a, two_points<V> b) {
  return {a.first * b.first, a.second * b.second};
}
template <typename V> inline two_points<V> swap_parts(two_points<V> a) {
  return {swap_parts(a.first), swap_parts(a.second)};
}
template <typename V> inline two_points<V> sub_add(two_points<V> a, two_points<V> b) {
  return {sub_add(a.first, b.first), sub_add(a.second, b.second)};
}
template <typename V> inline two_points<V> conjugate(two_points<V> a) {
  return {conjugate(a.first), conjugate(a.second)};
}
template <typename V> inline two_points<V> negate(two_points<V> a) {
  return {negate(a.first), negate(a.second)};
}

// The moves within a pair that the kernels need:
// first_both(x), second_both(x): (first, first) and (second, second);
// first_second(x, y): (first of x, second of y);
// re_both(x), im_both(x): each point p of x as (p.re, p.re) and (p.im, p.im);
// negate_second(x): (first, -second), an exact sign change.
template <typename V> inline two_points<V> first_both(two_points<V> x) {
  return {x.first, x.first};
}
template <typename V> inline two_points<V> second_both(two_points<V> x) {
  return {x.second, x.second};
}
template <typename V> inline two_points<V> first_second(two_points<V> x, two_points<V> y) {
  return {x.first, y.second};
}
template <typename V> inline two_points<V> re_both(two_points<V> x) {
  return {re_both(x.first), re_both(x.second)};
}
template <typename V> inline two_points<V> im_both(two_points<V> x) {
  return {im_both(x.first), im_both(x.second)};
}
template <typename V> inline two_points<V> negate_second(two_points<V> x) {
  return {x.first, negate(x.second)};
}

using portable_pair = two_points<complex1>;
#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)
using sse2_pair = two_points<double2>;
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

// The in-pair moves of two_points, on a pair in one register.
inline double4 first_both(double4 x) {
  return _mm256_permute4x64_pd(x, 0x44);
}
inline double4 second_both(double4 x) {
  return _mm256_permute4x64_pd(x, 0xee);
}
inline double4 first_second(double4 x, double4 y) {
  return _mm256_blend_pd(x, y, 0xc);
}
inline double4 re_both(double4 x) {
  return _mm256_movedup_pd(x);
}
inline double4 im_both(double4 x) {
  return _mm256_permute_pd(x, 0xf);
}
inline double4 negate_second(double4 x) {
  return _mm256_xor_pd(x, _mm256_set_pd(-0.0, -0.0, 0.0, 0.0));
}

#endif

// ---------------------------------------------------------------------------
// The paths: for each instruction set, how a pair of points is loaded and
// stored, and how the kernels see several blocks at once (stages/twiddle_lanes.h
// says how each holds the twiddle generator's sets).
//
// pair: two complex points; load(p) takes the points at p and p + 2 doubles,
//   load_apart(p, q) the point at p and the one at q.
// dup2(x, y): the pair (x, x, y, y), a factor for each point of a pair.
// four_points: whether the stages run their four-point form (with the path's
//   `quad` values) where a segment has two steps left.
// block_lanes, blocks: a value holding one double of `blocks` blocks;
//   load_blocks(b, d, x) fills x[0 .. blocks - 1] with the doubles d to
//   d + blocks - 1 of the blocks b[0 .. blocks - 1] (x[i] holds double d + i of
//   every block), store_blocks does the reverse; narrower is the path with
//   half as many blocks to a value.

struct portable_path {
  static constexpr const char *name = "scalar";
  static constexpr bool four_points = false;
  using pair = portable_pair;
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
  static constexpr bool four_points = false;
  using pair = sse2_pair;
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

struct avx2_path {
  static constexpr const char *name = "avx2";
  static constexpr bool four_points = false;
  using pair = double4;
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

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)

typedef double double8 __attribute__((vector_size(64)));
typedef long long long8 __attribute__((vector_size(64)));

// Sign changes as integer exclusive-or (AVX-512F has no floating-point one):
// `mask` holds -0.0 in the lanes to negate.
inline double8 flip_signs(double8 a, double8 mask) {
  return _mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(a), _mm512_castpd_si512(mask)));
}
inline double8 swap_parts(double8 a) {
  return __builtin_shufflevector(a, a, 1, 0, 3, 2, 5, 4, 7, 6);
}
inline double8 sub_add(double8 a, double8 b) {
  // a + (-b.re, b.im): the same bits as a.re - b.re in every real lane.
  return a + flip_signs(b, _mm512_set_pd(0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0));
}
inline double8 conjugate(double8 a) {
  return flip_signs(a, _mm512_set_pd(-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0));
}
inline double8 negate(double8 a) {
  return flip_signs(a, _mm512_set1_pd(-0.0));
}
// Each point p as (p.re, p.re) and (p.im, p.im).
inline double8 re_both(double8 a) {
  return __builtin_shufflevector(a, a, 0, 0, 2, 2, 4, 4, 6, 6);
}
inline double8 im_both(double8 a) {
  return __builtin_shufflevector(a, a, 1, 1, 3, 3, 5, 5, 7, 7);
}

// Four complex points in one vector, for the stages' four-point form: load(p)
// takes the points at p, p + 2, p + 4 and p + 6 doubles.
struct avx512_quad {
  using pair = double8;
  static pair load(const double *p) {
    return _mm512_loadu_pd(p);
  }
  static void store(double *p, pair v) {
    _mm512_storeu_pd(p, v);
  }
};

// The AVX-512 path: the AVX2 path's values and moves (encoded with the wider
// instruction set, which has twice the registers), and four complex points in
// one 512-bit vector (avx512_quad) in the stages' four-point form.
struct avx512_path : avx2_path {
  static constexpr const char *name = "avx512";
  static constexpr bool four_points = true;
  using quad = avx512_quad;
};

#endif

} // namespace
} // namespace fft_internal

#endif
