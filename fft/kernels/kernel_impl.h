// The straight-line kernels of 8 and 16 points, each network written once
// over a complex value C (kernel_complex.h): parts in lanes of the same
// double of 1, 2 or 4 blocks, or points as they lie in a vector, one block to
// each point of it. Every form gives, lane by lane or point by point, the bits
// of the network on plain doubles. Below the networks: the forms in which
// each path feeds its blocks to them. Included by each instruction set's
// translation unit; internal linkage.
//
// Multiplication by +-i is an exchange of parts with a sign change; products
// by w = exp(+i*pi/4) and w^3 use the two-multiplication forms, which round
// differently from a full complex product and are part of the defined result;
// every other twiddle product is a plain four-multiplication complex product
// with the sign of a negative factor folded into the arithmetic (negation is
// exact, so no negative constant is needed). The 8-point network inside the
// 16-point kernels is the one of fft_kernel8, operation for operation, so
// positions 0 to 7 of fft_kernel16 equal fft_kernel8 applied to x_j + x_{j+8}
// to the last bit.
#ifndef FFT_KERNELS_KERNEL_IMPL_H
#define FFT_KERNELS_KERNEL_IMPL_H

#include <type_traits>
#include <utility>

#include "fft/kernels/kernel_complex.h"
#include "fft/simd/bits.h"

namespace fft_internal {
namespace {

// ---------------------------------------------------------------------------
// The networks, once, over a complex value C (kernel_complex.h). Each hands
// its output m to out(m, value), which may store it at once (its inputs are
// values, not memory), and the part networks hand theirs on with an offset.

// The sink that hands output m to out(m + offset, value).
template <int offset, typename Out> [[gnu::always_inline]] inline auto shifted(Out &out) {
  return [&out](int m, const auto &value) { out(m + offset, value); };
}

// 4-point step on y0..y3: with a = y0 + y2, b = y1 + y3, e = y0 - y2,
// f = y1 - y3 the outputs a + b, a - b, e + i*f, e - i*f, the 4-point forward
// transform at k = 0, 2, 1, 3.
template <typename C, typename Out>
[[gnu::always_inline]] inline void four_point_step(const C *y, Out &&out) {
  const C a = y[0] + y[2];
  const C b = y[1] + y[3];
  const C e = y[0] - y[2];
  const C f = y[1] - y[3];
  out(0, a + b);
  out(1, a - b);
  out(2, plus_i(e, f));
  out(3, minus_i(e, f));
}

// 8-point network on y0..y7: sums s_j = y_j + y_{j+4} through a 4-point step
// to outputs 0 to 3, differences d_j = y_j - y_{j+4} through g +- h and
// g' +- h' to outputs 4 to 7, where g = d0 + i*d2, h = (d1 + i*d3)*w,
// g' = d0 - i*d2, h' = (d1 - i*d3)*w^3. The outputs are the 8-point forward
// transform of y in bit-reversed order; 4 multiplications. This is the whole
// 8-point kernel, and the 16-point kernels run it on their halves.
template <typename C, typename Out>
[[gnu::always_inline]] inline void eight_point_network(const C *y, Out &&out) {
  const C s[4] = {y[0] + y[4], y[1] + y[5], y[2] + y[6], y[3] + y[7]};
  const C d0 = y[0] - y[4];
  const C d1 = y[1] - y[5];
  const C d2 = y[2] - y[6];
  const C d3 = y[3] - y[7];
  const C g = plus_i(d0, d2);
  const C h = times_w(plus_i(d1, d3));
  const C gp = minus_i(d0, d2);
  const C hp = times_w3(minus_i(d1, d3));
  four_point_step(s, out);
  out(4, g + h);
  out(5, g - h);
  out(6, gp + hp);
  out(7, gp - hp);
}

// The folded halves of the values d0..d7: p_j = d_j + i*d_{j+4} times
// omega^j and q_j = d_j - i*d_{j+4} times omega^(3j), omega = exp(+i*pi/8),
// each through a 4-point step, p to outputs 0 to 3 and q to 4 to 7; 20
// multiplications. This is the whole 8-point odd kernel (Y[0], Y[4], Y[2],
// Y[6] and Y[1], Y[5], Y[3], Y[7]), and the differences' half of the 16-point
// kernel.
template <typename C, typename Out>
[[gnu::always_inline]] inline void folded_halves(const C *d, Out &&out) {
  // p_1*omega, p_2*omega^2 (= w), p_3*omega^3 = (s8, c8).
  const C p[4] = {plus_i(d[0], d[4]), product(plus_i(d[1], d[5]), k_c8, k_s8),
                  times_w(plus_i(d[2], d[6])), product(plus_i(d[3], d[7]), k_s8, k_c8)};
  // q_1*omega^3, q_2*omega^6 (= w^3), q_3*omega^9 (= -omega).
  const C q[4] = {minus_i(d[0], d[4]), product(minus_i(d[1], d[5]), k_s8, k_c8),
                  times_w3(minus_i(d[2], d[6])), negate(product(minus_i(d[3], d[7]), k_c8, k_s8))};
  four_point_step(p, out);
  four_point_step(q, shifted<4>(out));
}

// The 16-point kernel: one split-radix decimation-in-frequency pass
// (s_j = x_j + x_{j+8}, d_j = x_j - x_{j+8}), the 8-point network on the sums
// (X[0], X[8], X[4], X[12], X[2], X[10], X[6], X[14]) and the folded halves
// of the differences (X[1], X[9], X[5], X[13] and X[3], X[11], X[7], X[15]).
// Position m holds X[br(m)]; 24 multiplications.
template <typename C, typename Out>
[[gnu::always_inline]] inline void sixteen_point_network(const C *x, Out &&out) {
  const C s[8] = {x[0] + x[8],  x[1] + x[9],  x[2] + x[10], x[3] + x[11],
                  x[4] + x[12], x[5] + x[13], x[6] + x[14], x[7] + x[15]};
  const C d[8] = {x[0] - x[8],  x[1] - x[9],  x[2] - x[10], x[3] - x[11],
                  x[4] - x[12], x[5] - x[13], x[6] - x[14], x[7] - x[15]};
  eight_point_network(s, out);
  folded_halves(d, shifted<8>(out));
}

// The 16-point odd kernel, Y[k] = sum_j x_j exp(+i*pi*j*(2k + 1)/16): folds the
// block with +-i (u_j = x_j + i*x_{j+8}, v_j = x_j - i*x_{j+8}), multiplies
// u_j by psi^j and v_j by psi^(3j) with psi = exp(+i*pi/16), and finishes with
// the 8-point network on each half (Y[0], Y[8], Y[4], Y[12], Y[2], Y[10],
// Y[6], Y[14] and Y[1], Y[9], Y[5], Y[13], Y[3], Y[11], Y[7], Y[15]).
// Position m holds Y[br(m)]; 60 multiplications.
template <typename C, typename Out>
[[gnu::always_inline]] inline void sixteen_point_odd_network(const C *x, Out &&out) {
  // u_j * psi^j: psi = (c16, s16), psi^2 = (c8, s8), psi^3 = (c316, s316),
  // psi^4 = w, psi^5 = (s316, c316), psi^6 = (s8, c8), psi^7 = (s16, c16).
  const C u[8] = {plus_i(x[0], x[8]),
                  product(plus_i(x[1], x[9]), k_c16, k_s16),
                  product(plus_i(x[2], x[10]), k_c8, k_s8),
                  product(plus_i(x[3], x[11]), k_c316, k_s316),
                  times_w(plus_i(x[4], x[12])),
                  product(plus_i(x[5], x[13]), k_s316, k_c316),
                  product(plus_i(x[6], x[14]), k_s8, k_c8),
                  product(plus_i(x[7], x[15]), k_s16, k_c16)};
  // v_j * psi^(3j): psi^3, psi^6 = (s8, c8), psi^9 = i*psi, psi^12 = w^3,
  // psi^15 = i*psi^7, psi^18 = -psi^2, psi^21 = -psi^5.
  const C v[8] = {minus_i(x[0], x[8]),
                  product(minus_i(x[1], x[9]), k_c316, k_s316),
                  product(minus_i(x[2], x[10]), k_s8, k_c8),
                  times_i(product(minus_i(x[3], x[11]), k_c16, k_s16)),
                  times_w3(minus_i(x[4], x[12])),
                  times_i(product(minus_i(x[5], x[13]), k_s16, k_c16)),
                  negate(product(minus_i(x[6], x[14]), k_c8, k_s8)),
                  negate(product(minus_i(x[7], x[15]), k_s316, k_c316))};
  eight_point_network(u, out);
  eight_point_network(v, shifted<8>(out));
}

// ---------------------------------------------------------------------------
// The kernels as types: the network on N complex values, and the same on the
// interleaved parts of lanes T (a[2j] the real part of point j, a[2j + 1] its
// imaginary part), the form in which the schedules hold a group of blocks.

// Runs Kernel's network on the points of `in` (interleaved parts, lanes T)
// and writes them to `out` (which may be `in`).
template <typename Kernel, typename T>
[[gnu::always_inline]] inline void network_on_parts(const T *in, T *out) {
  constexpr int points = Kernel::points;
  complex_of<T> x[points];
  // Unrolled, so that every index is a constant and x stays in registers.
  [&]<int... j>(std::integer_sequence<int, j...>) {
    ((x[j] = complex_of<T>{in[2 * j], in[2 * j + 1]}), ...);
  }
  (std::make_integer_sequence<int, points>{});
  Kernel::network(x, [out](int m, const complex_of<T> &value) {
    out[2 * m] = value.re;
    out[2 * m + 1] = value.im;
  });
}

// The kernel of `points` points (8 or 16), plain or odd.
template <int points_, bool odd> struct kernel {
  static constexpr int points = points_;
  template <typename C, typename Out>
  [[gnu::always_inline]] static void network(const C *x, Out &&out) {
    if constexpr (points == 8 && !odd) {
      eight_point_network(x, out);
    } else if constexpr (points == 8) {
      folded_halves(x, out);
    } else if constexpr (!odd) {
      sixteen_point_network(x, out);
    } else {
      sixteen_point_odd_network(x, out);
    }
  }
  template <typename T> [[gnu::always_inline]] static void run(T *a) {
    network_on_parts<kernel>(a, a);
  }
  template <typename T> [[gnu::always_inline]] static void run(const T *in, T *out) {
    network_on_parts<kernel>(in, out);
  }
};
using kernel8_plain = kernel<8, false>;
using kernel8_odd = kernel<8, true>;
using kernel16_plain = kernel<16, false>;
using kernel16_odd = kernel<16, true>;

// ---------------------------------------------------------------------------
// The forms in which a path feeds blocks to the network. Each has `blocks`, the
// blocks of one run, and, with more than one, `narrower`, the form for a rest
// of at most half as many; run<Kernel>(group) runs Kernel on a group of
// `blocks` blocks.

// Loads point j of the group as Form::load(group, j), runs the network and
// stores point j with Form::store.
template <typename Form, typename V, typename Kernel>
[[gnu::always_inline]] inline void run_points(double *const *group) {
  constexpr int points = Kernel::points;
  V x[points];
  [&]<int... j>(std::integer_sequence<int, j...>) {
    ((x[j] = Form::load(group, j)), ...);
  }
  (std::make_integer_sequence<int, points>{});
  Kernel::network(x, [group](int m, V value) { Form::store(group, m, value); });
}

// The points as they lie: values V holding point j of one block
// (complex_of<double>, double2) or of two (double4), no transposes.
template <typename V> struct points_form;

template <> struct points_form<complex_of<double>> {
  using value = complex_of<double>;
  static constexpr int blocks = 1;
  static value load(double *const *group, int j) {
    return {group[0][2 * j], group[0][2 * j + 1]};
  }
  static void store(double *const *group, int j, value v) {
    group[0][2 * j] = v.re;
    group[0][2 * j + 1] = v.im;
  }
  template <typename Kernel> [[gnu::always_inline]] static void run(double *const *group) {
    run_points<points_form, value, Kernel>(group);
  }
};

#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)
template <> struct points_form<double2> {
  using value = double2;
  static constexpr int blocks = 1;
  static double2 load(double *const *group, int j) {
    return _mm_loadu_pd(group[0] + 2 * j);
  }
  static void store(double *const *group, int j, double2 v) {
    _mm_storeu_pd(group[0] + 2 * j, v);
  }
  template <typename Kernel> [[gnu::always_inline]] static void run(double *const *group) {
    run_points<points_form, double2, Kernel>(group);
  }
};
#endif

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
template <> struct points_form<double4> {
  using value = double4;
  static constexpr int blocks = 2;
  using narrower = points_form<double2>;
  // x[j] = (point j of block 0, point j of block 1), each point loaded alone:
  // the stages store some points alone, and a load that spans two stores
  // still in flight waits for them (measured: a quarter more time for a leaf
  // of 512 doubles). The outputs go back two points of a block to a store.
  template <typename Kernel> [[gnu::always_inline]] static void run(double *const *group) {
    constexpr int points = Kernel::points;
    double4 x[points];
    for (int j = 0; j < points; ++j) {
      x[j] = avx2_path::load_apart(group[0] + 2 * j, group[1] + 2 * j);
    }
    double4 y[points];
    Kernel::network(x, [&y](int m, double4 value) { y[m] = value; });
    for (int j = 0; j < points; j += 2) {
      _mm256_storeu_pd(group[0] + 2 * j, __builtin_shufflevector(y[j], y[j + 1], 0, 1, 4, 5));
      _mm256_storeu_pd(group[1] + 2 * j, __builtin_shufflevector(y[j], y[j + 1], 2, 3, 6, 7));
    }
  }
};
#endif

#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)
// Point j of four blocks in a 512-bit vector, a 128-bit lane to each block.
// Four points of each of the four blocks are loaded whole and moved into
// place by a transpose of 128-bit lanes; the outputs are moved back the same
// way.
template <> struct points_form<double8> {
  using value = double8;
  static constexpr int blocks = 4;
  using narrower = points_form<double4>;

  // The 4 x 4 transpose of 128-bit lanes: out[i] holds lane i of r0 .. r3.
  static void transpose(double8 r0, double8 r1, double8 r2, double8 r3, double8 *out) {
    // t0 = (r0.0, r0.1, r1.0, r1.1), t1 = (r0.2, r0.3, r1.2, r1.3), and so on.
    const double8 t0 = __builtin_shufflevector(r0, r1, 0, 1, 2, 3, 8, 9, 10, 11);
    const double8 t1 = __builtin_shufflevector(r0, r1, 4, 5, 6, 7, 12, 13, 14, 15);
    const double8 t2 = __builtin_shufflevector(r2, r3, 0, 1, 2, 3, 8, 9, 10, 11);
    const double8 t3 = __builtin_shufflevector(r2, r3, 4, 5, 6, 7, 12, 13, 14, 15);
    // out[0] = (t0.0, t0.2, t2.0, t2.2), out[1] = (t0.1, t0.3, t2.1, t2.3), ...
    out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5, 8, 9, 12, 13);
    out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7, 10, 11, 14, 15);
    out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5, 8, 9, 12, 13);
    out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7, 10, 11, 14, 15);
  }

  template <typename Kernel> [[gnu::always_inline]] static void run(double *const *group) {
    constexpr int points = Kernel::points;
    double8 x[points];
    for (int j = 0; j < points; j += 4) {
      transpose(_mm512_loadu_pd(group[0] + 2 * j), _mm512_loadu_pd(group[1] + 2 * j),
                _mm512_loadu_pd(group[2] + 2 * j), _mm512_loadu_pd(group[3] + 2 * j), x + j);
    }
    double8 y[points];
    Kernel::network(x, [&y](int m, double8 value) { y[m] = value; });
    for (int j = 0; j < points; j += 4) {
      double8 r[4];
      transpose(y[j], y[j + 1], y[j + 2], y[j + 3], r);
      _mm512_storeu_pd(group[0] + 2 * j, r[0]);
      _mm512_storeu_pd(group[1] + 2 * j, r[1]);
      _mm512_storeu_pd(group[2] + 2 * j, r[2]);
      _mm512_storeu_pd(group[3] + 2 * j, r[3]);
    }
  }
};
#endif

// The form in which each path runs the kernels on many blocks, measured with
// bench_kernels: the scalar path on its doubles, SSE2 one point to a register,
// AVX2 two blocks and AVX-512 four blocks to a vector, which on either is
// faster than the parts of four blocks in lanes (no transposes of doubles, no
// spills) and than one block two points to a vector (no moves within a
// vector between the last butterflies).
template <typename Path> struct form_of { using type = points_form<complex_of<double>>; };
#if !defined(FFT_SCALAR_STAGES) && defined(__SSE2__)
template <> struct form_of<sse2_path> { using type = points_form<double2>; };
#endif
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX2__)
template <> struct form_of<avx2_path> { using type = points_form<double4>; };
#endif
#if !defined(FFT_SCALAR_STAGES) && defined(__AVX512F__)
template <> struct form_of<avx512_path> { using type = points_form<double8>; };
#endif

// Runs Kernel on `count` blocks in Form, Form::blocks at a time. Up to half a
// group left over goes to the narrower form; a larger rest runs as a full
// group that repeats its last block in the spare lanes, which compute the
// same values and store them over the same doubles.
template <typename Form, typename Kernel>
inline void run_kernel_in(double *const *blocks, int count) {
  constexpr int lanes = Form::blocks;
  int first = 0;
  for (; count - first >= lanes; first += lanes) {
    Form::template run<Kernel>(blocks + first);
  }
  const int left = count - first;
  if (left == 0) {
    return;
  }
  if constexpr (lanes > 1) {
    if (2 * left <= lanes) {
      run_kernel_in<typename Form::narrower, Kernel>(blocks + first, left);
      return;
    }
  }
  double *group[lanes];
  for (int i = 0; i < lanes; ++i) {
    group[i] = blocks[first + (i < left ? i : left - 1)];
  }
  Form::template run<Kernel>(group);
}

// Runs Kernel on `count` blocks, in the form that Path runs it in.
template <typename Path, typename Kernel> inline void run_kernel(double *const *blocks, int count) {
  run_kernel_in<typename form_of<Path>::type, Kernel>(blocks, count);
}

// The position that output m of a kernel of `points` points goes to in
// natural order: br(m), or (points - br(m)) mod points when `negated` (the
// frequency index negated, for the backward transform).
constexpr int natural_position(int points, bool negated, int m) {
  const int k = bit_reversed(m, points == 16 ? 4 : 3);
  return negated ? (points - k) % points : k;
}

// Kernel on one block followed by its fixed reordering, in one pass: the
// network's output m goes straight to its natural position. The outputs only
// move, so the bits are those of the kernel followed by fft_bitrev8/16 or
// their _negated variants. The points are read in Form (one block): its
// point vectors, or by default complex_of<double>.
template <typename Kernel, bool negated, typename Form = points_form<complex_of<double>>>
[[gnu::flatten]] inline void kernel_in_natural_order(double *a) {
  using V = typename Form::value;
  constexpr int points = Kernel::points;
  double *const group[1] = {a};
  V x[points];
  [&]<int... j>(std::integer_sequence<int, j...>) {
    ((x[j] = Form::load(group, j)), ...);
  }
  (std::make_integer_sequence<int, points>{});
  Kernel::network(x, [&group](int m, V value) {
    Form::store(group, natural_position(points, negated, m), value);
  });
}

// The form of one block that Form narrows down to: one point to a 128-bit
// register on the vector paths, complex_of<double> on the scalar one.
template <typename Form> constexpr auto one_block_of() {
  if constexpr (Form::blocks == 1) {
    return std::type_identity<Form>{};
  } else {
    return one_block_of<typename Form::narrower>();
  }
}

// The whole transform of one block of Kernel's points on Path: the kernel
// and the fixed reordering (negated for the backward transform).
template <typename Path, typename Kernel, bool backward> void kernel_transform(double *a) {
  using form = typename decltype(one_block_of<typename form_of<Path>::type>())::type;
  kernel_in_natural_order<Kernel, backward, form>(a);
}

} // namespace
} // namespace fft_internal

#endif
