// The stages of short blocks from factors made once per schedule call. Every
// block of one length and kind gets the same factors from the generator (the
// same platform values through the same recurrence), so a schedule that runs
// many such blocks may make them once, into a local table, and let each stage
// read them: the stage then streams through its block with no recurrence and
// no moves of factors between lanes, and every point takes the same
// multiplications, with the same factors, as in stage_impl.h.
//
// A table holds, for each point of the block's first quarter, the factors of
// its products, the mirrored points' already moved into place by the
// exchanges and sign changes of stage_impl.h (exact). A factor (f1, f2) of a
// product (u.re·f1 - u.im·f2, u.im·f1 + u.re·f2) takes two arrays of n/4
// doubles, laid out as the points it multiplies: (f1, f1) at 2j, 2j + 1 of
// the first and (-f2, f2) of the second, so that the product is u·(f1, f1) +
// swap(u)·(-f2, f2), in the lanes of every point with no moves: u.im·(-f2) is
// -(u.im·f2) and adding it the subtraction of the product, the same bits.
// - plain stage, point j: w as (f1, f2) of y[j+2q] and w3 as (g1, ng2) of
//   y[j+3q] = (v.re·g1 - v.im·ng2, v.im·g1 + v.re·ng2), four arrays;
// - odd-block stage, point p: W1, D1, W3 and D3, eight arrays, as in the
//   products of odd_group_pair.
// The points whose products have a form of their own (j = 0 and N/8 of the
// plain stage, p = 0 of the odd one) hold no factors: their vector computes
// both the general form and theirs, from the same values, and keeps theirs
// for them. The odd stage's point M/2 takes the general product with its
// constant factors, which is its own form.
//
// Internal linkage.
#ifndef FFT_STAGES_STAGE_TABLE_H
#define FFT_STAGES_STAGE_TABLE_H

#include "fft/schedules/tree.h"
#include "fft/stages/stage_impl.h"

namespace fft_internal {
namespace {

// The values the table stages work in: four points to a vector where the path
// has its four-point form, the path's pairs otherwise.
template <typename Path, bool four = Path::four_points> struct table_values { using type = Path; };
template <typename Path> struct table_values<Path, true> { using type = typename Path::quad; };

// The doubles of the tables of a block of n doubles: the plain stage's four
// arrays and the odd-block stage's eight, n/4 doubles each.
constexpr int plain_table_doubles(int n) {
  return 4 * (n / 4);
}
constexpr int odd_table_doubles(int n) {
  return 8 * (n / 4);
}

// Writes the factor (x, y) of point j into its two arrays re and im.
inline void put_factor(double *re, double *im, int j, double x, double y) {
  re[2 * j] = x;
  re[2 * j + 1] = x;
  im[2 * j] = -y;
  im[2 * j + 1] = y;
}

// The product of u with the factors held as (f1, f1) in re and (-f2, f2) in
// im: (u.re·f1 + u.im·(-f2), u.im·f1 + u.re·f2), the bits of twiddled(u, f1,
// f2).
template <typename Pair> inline Pair times_held(Pair u, Pair re, Pair im) {
  return u * re + swap_parts(u) * im;
}

// Runs the generator on plain doubles over the front indices 1 to
// `eighth` - 1 of a stage (eighth = N/8 of the plain stage, M/2 of the odd
// one), start(r) giving the sets at the start of segment r, and hands the
// factors of every index j to front_of(j, f) and mirror_of(j, f). Its values
// are those of every path.
template <typename Start, typename Front, typename Mirror>
inline void fill_from_generator(int eighth, const twiddle_constants &k, Start start, Front front_of,
                                Mirror mirror_of) {
  const auto last = walk_segments<portable_path>(0, segment_count(eighth), eighth - 2, k, start,
                                                 [&](int j, const auto &s) {
                                                   front_of(j, s.odd);
                                                   front_of(j + 1, s.even);
                                                   mirror_of(j, s.odd);
                                                   mirror_of(j + 1, s.even);
                                                 });
  front_of(eighth - 1, last.odd);
  mirror_of(eighth - 1, last.odd);
}

// Writes the plain stage's factors of the block of n doubles into
// table[0 .. n - 1]: w in the first two arrays, w3 in the last two.
inline void fill_plain_table(int n, const stage_trig &t, double *table) {
  const int quarter = n / 4; // q points, in doubles
  const int eighth = n / 16; // N/8
  const auto put = [&](int j, double f1, double f2, double g1, double ng2) {
    put_factor(table, table + quarter, j, f1, f2);
    put_factor(table + 2 * quarter, table + 3 * quarter, j, g1, ng2);
  };
  const auto front_of = [&](int j, const twiddle_factors &f) { put(j, f.c, f.s, f.c3, -f.m3); };
  const auto mirror_of = [&](int j, const twiddle_factors &f) {
    put(quarter / 2 - j, f.s, f.c, f.m3, -f.c3);
  };
  put(0, 0.0, 0.0, 0.0, 0.0);
  put(eighth, 0.0, 0.0, 0.0, 0.0);
  fill_from_generator(
      eighth, t.k, [&](int r) { return plain_segment_start<portable_path>(r, t); }, front_of,
      mirror_of);
}

// The same for the odd-block stage: W1, D1, W3 and D3 at table + 0, n/2, n
// and 3n/2.
inline void fill_odd_table(int n, const stage_trig &t, double *table) {
  const int quarter = n / 4; // M points, in doubles
  const int half_m = n / 16; // M/2
  const auto put = [&](int p, double w1r, double w1i, double d1r, double d1i, double w3r,
                       double w3i, double d3r, double d3i) {
    put_factor(table, table + quarter, p, w1r, w1i);
    put_factor(table + 2 * quarter, table + 3 * quarter, p, d1r, d1i);
    put_factor(table + 4 * quarter, table + 5 * quarter, p, w3r, w3i);
    put_factor(table + 6 * quarter, table + 7 * quarter, p, d3r, d3i);
  };
  // W1 = (c, s), D1, W3 = (c3, -m3), D3 at p; at M - p W1(M - p) =
  // (Im D1, Re D1), D1(M - p) = (Im W1, Re W1), W3(M - p) = (-Im D3, -Re D3),
  // D3(M - p) = (-Im W3, -Re W3).
  const auto front_of = [&](int p, const odd_twiddle_factors &f) {
    put(p, f.w.c, f.w.s, f.d1_re, f.d1_im, f.w.c3, -f.w.m3, f.d3_re, f.d3_im);
  };
  const auto mirror_of = [&](int p, const odd_twiddle_factors &f) {
    put(quarter / 2 - p, f.d1_im, f.d1_re, f.w.s, f.w.c, -f.d3_im, -f.d3_re, -(-f.w.m3), -f.w.c3);
  };
  put(0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  put(half_m, c8, s8, s8, c8, s8, c8, -c8, -s8);
  fill_from_generator(
      half_m, t.k, [&](int r) { return odd_segment_start<portable_path>(r, t); }, front_of,
      mirror_of);
}

// Point 0 of y with the other points of x: a move, no arithmetic.
template <typename V> inline two_points<V> first_point_from(two_points<V> x, two_points<V> y) {
  return {y.first, x.second};
}
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
inline double4 first_point_from(double4 x, double4 y) {
  return _mm256_blend_pd(x, y, 0x3);
}
#endif
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)
inline double8 first_point_from(double8 x, double8 y) {
  return _mm512_mask_blend_pd(0x3, x, y);
}
#endif

// x in every double of a value of V.
template <typename V> inline typename V::pair splat(double x) {
  const double d[8] = {x, x, x, x, x, x, x, x};
  return V::load(d);
}

// (a.re - a.im, a.re + a.im) for each point a of x.
template <typename Pair> inline Pair difference_sum(Pair x) {
  return sub_add(re_both(x), im_both(x));
}

// The plain stage's group of points at double index k of the quarter: the
// general form, and in point 0 the first form (k = 0) or the middle one
// (k = n/8, index N/8), which the table holds no factors for.
enum class plain_point0 { general, first, middle };

// The products of the group's quarters 2 and 3 from u and v (pair_sums),
// with the factors at double index k.
template <typename V, plain_point0 form, typename Pair>
[[gnu::always_inline]] inline void plain_table_products(Pair u, Pair v, int k, int quarter,
                                                        const double *table, Pair &y2_out,
                                                        Pair &y3_out) {
  const double *f = table + k;
  Pair y2 = times_held(u, V::load(f), V::load(f + quarter));
  Pair y3 = times_held(v, V::load(f + 2 * quarter), V::load(f + 3 * quarter));
  if constexpr (form == plain_point0::first) {
    // w^0 = 1: u and v themselves.
    y2 = first_point_from(y2, u);
    y3 = first_point_from(y3, v);
  } else if constexpr (form == plain_point0::middle) {
    // ((u.re - u.im)·h, (u.re + u.im)·h) and ((v.im + v.re)·(-h),
    // (v.im - v.re)·(-h)), the latter sums as v.im + (v.re, -v.re).
    y2 = first_point_from(y2, difference_sum(u) * splat<V>(h));
    y3 = first_point_from(y3, (im_both(v) + conjugate(re_both(v))) * splat<V>(minus_h));
  }
  y2_out = y2;
  y3_out = y3;
}

template <typename V, bool conjugated, plain_point0 form>
[[gnu::always_inline]] inline void plain_table_group(double *a, int k, int quarter,
                                                     const double *table) {
  using Pair = typename V::pair;
  Pair u, v, y2, y3;
  sums_at<V, conjugated>(a + k, quarter, u, v);
  plain_table_products<V, form>(u, v, k, quarter, table, y2, y3);
  V::store(a + k + 2 * quarter, y2);
  V::store(a + k + 3 * quarter, y3);
}

// The plain stage of a block of n >= 64 doubles with the factors of
// fill_plain_table.
template <typename Path, bool conjugated>
void plain_stage_table(int n, double *a, const double *table) {
  using V = typename table_values<Path>::type;
  constexpr int step = sizeof(typename V::pair) / sizeof(double); // doubles to a value
  const int quarter = n / 4;
  const int middle = n / 8; // double index of N/8, a multiple of step
  plain_table_group<V, conjugated, plain_point0::first>(a, 0, quarter, table);
  for (int k = step; k < middle; k += step) {
    plain_table_group<V, conjugated, plain_point0::general>(a, k, quarter, table);
  }
  plain_table_group<V, conjugated, plain_point0::middle>(a, middle, quarter, table);
  for (int k = middle + step; k < quarter; k += step) {
    plain_table_group<V, conjugated, plain_point0::general>(a, k, quarter, table);
  }
}

// The odd-block stage's group of points at double index k, with point 0 of
// the block in its own form when `zero`.
// The odd-block stage's butterfly on the values u0 to u3 of a group, with the
// factors at double index k, into z.
template <typename V, bool zero, typename Pair>
[[gnu::always_inline]] inline void odd_table_values(Pair u0, Pair u1, Pair u2, Pair u3, int k,
                                                    int quarter, const double *table, Pair *z) {
  const double *f = table + k;
  const odd_folded<Pair> x = odd_fold_pair(u0, u1, u2, u3);
  const Pair w1x0 = times_held(x.x0, V::load(f), V::load(f + quarter));
  const Pair d1x2 = times_held(x.x2, V::load(f + 2 * quarter), V::load(f + 3 * quarter));
  const Pair w3x1 = times_held(x.x1, V::load(f + 4 * quarter), V::load(f + 5 * quarter));
  const Pair d3x3 = times_held(x.x3, V::load(f + 6 * quarter), V::load(f + 7 * quarter));
  z[0] = w1x0 + d1x2;
  z[1] = w1x0 - d1x2;
  z[2] = w3x1 + d3x3;
  z[3] = w3x1 - d3x3;
  if constexpr (zero) {
    // W1 = W3 = 1, D1·x2 = ((x2r - x2i)·c4, (x2r + x2i)·c4) and D3·x3 = i·y
    // with y = ((x3r - x3i)·c4, (x3r + x3i)·c4): x1 + i·y = (x1r - y.im,
    // x1i + y.re) and x1 - i·y = (x1r + y.im, x1i - y.re).
    const Pair c4s = splat<V>(c4);
    const Pair d1x2_zero = difference_sum(x.x2) * c4s;
    const Pair y_swapped = swap_parts(difference_sum(x.x3) * c4s);
    z[0] = first_point_from(z[0], x.x0 + d1x2_zero);
    z[1] = first_point_from(z[1], x.x0 - d1x2_zero);
    z[2] = first_point_from(z[2], sub_add(x.x1, y_swapped));
    z[3] = first_point_from(z[3], sub_add(x.x1, negate(y_swapped)));
  }
}

template <typename V, bool zero>
[[gnu::always_inline]] inline void odd_table_group(double *a, int k, int quarter,
                                                   const double *table) {
  using Pair = typename V::pair;
  double *z0 = a + k;
  Pair z[4];
  odd_table_values<V, zero>(V::load(z0), V::load(z0 + quarter), V::load(z0 + 2 * quarter),
                            V::load(z0 + 3 * quarter), k, quarter, table, z);
  for (int r = 0; r < 4; ++r) {
    V::store(z0 + r * quarter, z[r]);
  }
}

// The odd-block stage of a block of n >= 64 doubles with the factors of
// fill_odd_table.
template <typename Path> void odd_stage_table(int n, double *a, const double *table) {
  using V = typename table_values<Path>::type;
  constexpr int step = sizeof(typename V::pair) / sizeof(double);
  const int quarter = n / 4;
  odd_table_group<V, true>(a, 0, quarter, table);
  for (int k = step; k < quarter; k += step) {
    odd_table_group<V, false>(a, k, quarter, table);
  }
}

// ---------------------------------------------------------------------------
// A block's stage and its four quarters' stages in one pass, all from tables.
//
// Block of n doubles, Q = n/4 doubles to a quarter and s = Q/4 to a quarter
// of a quarter. The block's butterfly at double index c·s + i (c = 0 to 3)
// touches the points c·s + i + b·Q of the four quarters b; the butterfly of
// quarter b at its index i touches b·Q + c·s + i for the four c. So the
// sixteen groups b·Q + c·s + i of one i hold everything both levels do to
// them: the block's four butterflies run on them, then the quarters' four,
// in registers, and they are stored once. Every point takes the same
// operations, in the same order, with the same factors as in the block's
// stage followed by its quarters' stages, so the bits are theirs.

// Where index i falls: 0, the middle s/2 of the quarters' stages, or
// elsewhere, which decides the forms of the butterflies that have their own.
enum class pair_column { zero, middle, general };

template <typename V, block_kind kind, pair_column where, int c, int s>
[[gnu::always_inline]] inline void pair_block_butterfly(const double *a, int i, const double *self,
                                                        typename V::pair *x) {
  using Pair = typename V::pair;
  const int quarter = 4 * s;
  const int k = c * s + i;
  const double *p = a + k;
  const Pair u0 = V::load(p);
  const Pair u1 = V::load(p + quarter);
  const Pair u2 = V::load(p + 2 * quarter);
  const Pair u3 = V::load(p + 3 * quarter);
  constexpr bool at_zero = where == pair_column::zero;
  if constexpr (kind == block_kind::plain) {
    // The block's own forms: index 0 (c = 0) and N/8 (double index 2s).
    constexpr plain_point0 form = at_zero && c == 0   ? plain_point0::first
                                  : at_zero && c == 2 ? plain_point0::middle
                                                      : plain_point0::general;
    Pair u, v;
    pair_sums<V, false>(u0, u1, u2, u3, x[c], x[4 + c], u, v);
    plain_table_products<V, form>(u, v, k, quarter, self, x[8 + c], x[12 + c]);
  } else {
    Pair z[4];
    odd_table_values<V, at_zero && c == 0>(u0, u1, u2, u3, k, quarter, self, z);
    x[c] = z[0];
    x[4 + c] = z[1];
    x[8 + c] = z[2];
    x[12 + c] = z[3];
  }
}

template <typename V, block_kind kind, pair_column where, int b, int s>
[[gnu::always_inline]] inline void pair_quarter_butterfly(double *a, int i, const double *plain_q,
                                                          const double *odd_q,
                                                          const typename V::pair *x) {
  using Pair = typename V::pair;
  double *p = a + b * 4 * s + i;
  Pair z[4];
  if constexpr (quarter_kind(kind, b) == block_kind::plain) {
    constexpr plain_point0 form = where == pair_column::zero     ? plain_point0::first
                                  : where == pair_column::middle ? plain_point0::middle
                                                                 : plain_point0::general;
    Pair u, v;
    pair_sums<V, false>(x[4 * b], x[4 * b + 1], x[4 * b + 2], x[4 * b + 3], z[0], z[1], u, v);
    plain_table_products<V, form>(u, v, i, s, plain_q, z[2], z[3]);
  } else {
    odd_table_values<V, where == pair_column::zero>(x[4 * b], x[4 * b + 1], x[4 * b + 2],
                                                    x[4 * b + 3], i, s, odd_q, z);
  }
  for (int c = 0; c < 4; ++c) {
    V::store(p + c * s, z[c]);
  }
}

template <typename V, block_kind kind, pair_column where, int s>
[[gnu::always_inline]] inline void pair_table_group(double *a, int i, const double *self,
                                                    const double *plain_q, const double *odd_q) {
  typename V::pair x[16]; // x[4·b + c]: the group at b·Q + c·s + i
  pair_block_butterfly<V, kind, where, 0, s>(a, i, self, x);
  pair_block_butterfly<V, kind, where, 1, s>(a, i, self, x);
  pair_block_butterfly<V, kind, where, 2, s>(a, i, self, x);
  pair_block_butterfly<V, kind, where, 3, s>(a, i, self, x);
  pair_quarter_butterfly<V, kind, where, 0, s>(a, i, plain_q, odd_q, x);
  pair_quarter_butterfly<V, kind, where, 1, s>(a, i, plain_q, odd_q, x);
  pair_quarter_butterfly<V, kind, where, 2, s>(a, i, plain_q, odd_q, x);
  pair_quarter_butterfly<V, kind, where, 3, s>(a, i, plain_q, odd_q, x);
}

// The stage of a block of n >= 256 doubles of the given kind, with the
// factors `self` of its length and kind, and the stages of its quarters with
// the tables plain_q and odd_q of n/4 doubles (fill_plain_table,
// fill_odd_table). The length is a constant, so that every group is
// addressed from one pointer.
template <typename Path, block_kind kind, int n>
void stage_pair_table(double *a, const double *self, const double *plain_q, const double *odd_q) {
  using V = typename table_values<Path>::type;
  constexpr int step = sizeof(typename V::pair) / sizeof(double);
  constexpr int s = n / 16;
  static_assert(s / 2 >= step);
  pair_table_group<V, kind, pair_column::zero, s>(a, 0, self, plain_q, odd_q);
  for (int i = step; i < s / 2; i += step) {
    pair_table_group<V, kind, pair_column::general, s>(a, i, self, plain_q, odd_q);
  }
  pair_table_group<V, kind, pair_column::middle, s>(a, s / 2, self, plain_q, odd_q);
  for (int i = s / 2 + step; i < s; i += step) {
    pair_table_group<V, kind, pair_column::general, s>(a, i, self, plain_q, odd_q);
  }
}

} // namespace
} // namespace fft_internal

#endif
