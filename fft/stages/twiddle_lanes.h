// How each path holds the twiddle generator's sets (twiddle.h) while a stage
// runs: as the scalar structs, or, on AVX2, a set in one or two vectors whose
// recurrence is one vector operation per line of twiddle_advance, lane by
// lane the same IEEE operations. Internal linkage.
#ifndef FFT_STAGES_TWIDDLE_LANES_H
#define FFT_STAGES_TWIDDLE_LANES_H

#include "fft/simd/lanes.h"
#include "fft/stages/twiddle.h"

namespace fft_internal {
namespace {

// state, odd_state: one set of the generator (plain and odd-block stage);
// vector_state tells whether the path keeps them in vectors (then it has
// make, scalar, recurrence_of, advance and broadcast of its own).
template <typename Path> struct twiddle_lanes {
  using state = twiddle_factors;
  using odd_state = odd_twiddle_factors;
  static constexpr bool vector_state = false;
};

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

template <> struct twiddle_lanes<avx2_path> {
  using state = avx2_set;
  using odd_state = avx2_odd_set;
  static constexpr bool vector_state = true;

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
};

#endif

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)
// The factors of four points, each broadcast over its point.
struct avx512_broadcast {
  double8 c;
  double8 s;
  double8 c3;
  double8 m3;
};

// The sets of four consecutive indices, two to a vector: those of j and
// j + 1 in `low`, of j + 2 and j + 3 in `high`.
struct avx512_four_sets {
  double8 low;
  double8 high;
};

// A set of the plain generator as on AVX2, (c, s, c3, m3) in v, and beside it
// its parts exchanged, (s, c, m3, c3) in vs; an odd-block set the same for
// each of its two vectors. The recurrence of a set reads the other set's
// exchanged parts, so with them at hand its chain of dependent operations,
// which bounds a stage of one segment, is one multiplication and one addition
// per index, without the exchange: exchanged, the recurrence is the same
// operations on the same operands, lane by lane, so vs keeps the exchanged
// bits of v.
struct avx512_set {
  double4 v;
  double4 vs;
};

struct avx512_odd_set {
  double4 w;
  double4 d;
  double4 ws;
  double4 ds;
};

template <> struct twiddle_lanes<avx512_path> : twiddle_lanes<avx2_path> {
  using state = avx512_set;
  using odd_state = avx512_odd_set;
  using base = twiddle_lanes<avx2_path>;

  static state make(const twiddle_factors &f) {
    const double4 v = base::make(f).v;
    return {v, swap_parts(v)};
  }
  static odd_state make(const odd_twiddle_factors &f) {
    const avx2_odd_set o = base::make(f);
    return {o.w, o.d, swap_parts(o.w), swap_parts(o.d)};
  }
  static twiddle_factors scalar(const state &f) {
    return base::scalar(avx2_set{f.v});
  }
  static odd_twiddle_factors scalar(const odd_state &f) {
    return base::scalar(avx2_odd_set{f.w, f.d});
  }

  // The constants of base::recurrence and their parts exchanged.
  struct recurrence {
    double4 sigma_w;
    double4 sigma_d;
    double4 sigma_ws;
    double4 sigma_ds;
  };
  static recurrence recurrence_of(const twiddle_constants &k) {
    const base::recurrence r = base::recurrence_of(k);
    return {r.sigma_w, r.sigma_d, swap_parts(r.sigma_w), swap_parts(r.sigma_d)};
  }

  // One step of the recurrence on a plain or an odd set and its exchanged
  // copy, for one segment's sets or two segments' side by side.
  template <typename State, typename Recurrence>
  static void advance_plain(State &f, const State &g, const Recurrence &r) {
    f.v = f.v + r.sigma_w * g.vs;
    f.vs = f.vs + r.sigma_ws * g.v;
  }
  template <typename State, typename Recurrence>
  static void advance_odd(State &f, const State &g, const Recurrence &r) {
    f.w = f.w + r.sigma_w * g.ws;
    f.d = f.d + r.sigma_d * g.ds;
    f.ws = f.ws + r.sigma_ws * g.w;
    f.ds = f.ds + r.sigma_ds * g.d;
  }
  static void advance(state &f, const state &g, const recurrence &r) {
    advance_plain(f, g, r);
  }
  static void advance(odd_state &f, const odd_state &g, const recurrence &r) {
    advance_odd(f, g, r);
  }

  // The sets of two segments side by side, the first's in the low halves of
  // 512-bit vectors and the second's in the high halves: one vector operation
  // advances both, each half with the operations of advance.
  static constexpr bool two_segments = true;
  struct state2 {
    double8 v;
    double8 vs;
  };
  struct odd_state2 {
    double8 w;
    double8 d;
    double8 ws;
    double8 ds;
  };
  struct recurrence2 {
    double8 sigma_w;
    double8 sigma_d;
    double8 sigma_ws;
    double8 sigma_ds;
  };
  static double8 halves(double4 low, double4 high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
  }
  static double4 low(double8 x) {
    return __builtin_shufflevector(x, x, 0, 1, 2, 3);
  }
  static double4 high(double8 x) {
    return __builtin_shufflevector(x, x, 4, 5, 6, 7);
  }
  static recurrence2 both(const recurrence &r) {
    return {halves(r.sigma_w, r.sigma_w), halves(r.sigma_d, r.sigma_d),
            halves(r.sigma_ws, r.sigma_ws), halves(r.sigma_ds, r.sigma_ds)};
  }
  static state2 both(const state &a, const state &b) {
    return {halves(a.v, b.v), halves(a.vs, b.vs)};
  }
  static odd_state2 both(const odd_state &a, const odd_state &b) {
    return {halves(a.w, b.w), halves(a.d, b.d), halves(a.ws, b.ws), halves(a.ds, b.ds)};
  }
  static state first_of(const state2 &f) {
    return {low(f.v), low(f.vs)};
  }
  static state second_of(const state2 &f) {
    return {high(f.v), high(f.vs)};
  }
  static odd_state first_of(const odd_state2 &f) {
    return {low(f.w), low(f.d), low(f.ws), low(f.ds)};
  }
  static odd_state second_of(const odd_state2 &f) {
    return {high(f.w), high(f.d), high(f.ws), high(f.ds)};
  }
  static void advance(state2 &f, const state2 &g, const recurrence2 &r) {
    advance_plain(f, g, r);
  }
  static void advance(odd_state2 &f, const odd_state2 &g, const recurrence2 &r) {
    advance_odd(f, g, r);
  }

  static avx512_four_sets four_sets(double4 p0, double4 p1, double4 p2, double4 p3) {
    return {__builtin_shufflevector(p0, p1, 0, 1, 2, 3, 4, 5, 6, 7),
            __builtin_shufflevector(p2, p3, 0, 1, 2, 3, 4, 5, 6, 7)};
  }
  // (c, s, c3, m3) of the four sets, each broadcast over its point: j's point
  // lowest (front), or j + 3's lowest (reversed, for the mirrored points). One
  // two-source permutation per factor.
  static avx512_broadcast front(const avx512_four_sets &f) {
    const auto pick = [&](long long k) {
      return _mm512_permutex2var_pd(
          f.low, _mm512_set_epi64(12 + k, 12 + k, 8 + k, 8 + k, 4 + k, 4 + k, k, k), f.high);
    };
    return {pick(0), pick(1), pick(2), pick(3)};
  }
  static avx512_broadcast reversed(const avx512_four_sets &f) {
    const auto pick = [&](long long k) {
      return _mm512_permutex2var_pd(
          f.low, _mm512_set_epi64(k, k, 4 + k, 4 + k, 8 + k, 8 + k, 12 + k, 12 + k), f.high);
    };
    return {pick(0), pick(1), pick(2), pick(3)};
  }
};
#endif

} // namespace
} // namespace fft_internal

#endif
