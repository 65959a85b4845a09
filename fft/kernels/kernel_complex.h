// The complex values that the kernels' one network (kernel_impl.h) is written
// over, with the operations it needs. Two families:
//
// - complex_of<T>: the real and the imaginary part each in a lane type T
//   (double, or a vector holding the same double of several blocks), so that
//   one run of the network transforms as many blocks as T has lanes;
// - a point vector (the double2, double4 and double8 of lanes.h): complex
//   points interleaved (re, im, re, im, ...), each point of the vector from
//   another block, so that the network runs on one block to a 128-bit
//   register, on two blocks in a 256-bit one, and so on. The exchange of the
//   parts and the sign changes stay within each point.
//
// Each operation is, part by part, the IEEE operations the kernels are
// defined by, in the same order (the operands of a sum or a product at most
// commuted; a - b at most written as a + (-b), which has the same bits):
//
//   a + i*b = (a.re - b.im, a.im + b.re)     a - i*b = (a.re + b.im, a.im - b.re)
//   i*a = (-a.im, a.re)                      -a = (-a.re, -a.im)
//   a*w = ((a.re - a.im)*c4, (a.re + a.im)*c4), w = exp(+i*pi/4)
//   a*w^3 = (-((a.re + a.im)*c4), (a.re - a.im)*c4)
//   a*(c + i*s) = (a.re*c - a.im*s, a.re*s + a.im*c)
//
// The products by w and w^3 are the two-multiplication forms, which round
// differently from a full complex product and are part of the defined result.
// Internal linkage.
#ifndef FFT_KERNELS_KERNEL_COMPLEX_H
#define FFT_KERNELS_KERNEL_COMPLEX_H

#include "fft/kernels/kernel_constants.h"
#include "fft/simd/lanes.h"

namespace fft_internal {
namespace {

// ---------------------------------------------------------------------------
// complex_of<T>: parts in lanes.

template <typename T> struct complex_of {
  T re;
  T im;
};

template <typename T> inline complex_of<T> operator+(complex_of<T> a, complex_of<T> b) {
  return {a.re + b.re, a.im + b.im};
}
template <typename T> inline complex_of<T> operator-(complex_of<T> a, complex_of<T> b) {
  return {a.re - b.re, a.im - b.im};
}
template <typename T> inline complex_of<T> plus_i(complex_of<T> a, complex_of<T> b) {
  return {a.re - b.im, a.im + b.re};
}
template <typename T> inline complex_of<T> minus_i(complex_of<T> a, complex_of<T> b) {
  return {a.re + b.im, a.im - b.re};
}
template <typename T> inline complex_of<T> times_i(complex_of<T> a) {
  return {-a.im, a.re};
}
template <typename T> inline complex_of<T> negate(complex_of<T> a) {
  return {-a.re, -a.im};
}
template <typename T> inline complex_of<T> times_w(complex_of<T> a) {
  return {(a.re - a.im) * k_c4, (a.re + a.im) * k_c4};
}
template <typename T> inline complex_of<T> times_w3(complex_of<T> a) {
  return {-((a.re + a.im) * k_c4), (a.re - a.im) * k_c4};
}
template <typename T> inline complex_of<T> product(complex_of<T> a, double c, double s) {
  return {a.re * c - a.im * s, a.re * s + a.im * c};
}

// ---------------------------------------------------------------------------
// Point vectors: V is double2, double4 or double8, with the moves of lanes.h
// (swap_parts, sub_add, conjugate, negate, re_both, im_both). The parts of the
// products come out as a.im*c + a.re*s, the sum above commuted.

template <typename V>
concept point_vector = requires(V a) {
  swap_parts(a);
  sub_add(a, a);
  re_both(a);
};

template <point_vector V> inline V plus_i(V a, V b) {
  return sub_add(a, swap_parts(b));
}
// a.im - b.re as a.im + (-b.re).
template <point_vector V> inline V minus_i(V a, V b) {
  return a + conjugate(swap_parts(b));
}
template <point_vector V> inline V times_i(V a) {
  return swap_parts(conjugate(a));
}
template <point_vector V> inline V times_w(V a) {
  return sub_add(re_both(a), im_both(a)) * k_c4;
}
// a.re - a.im as a.re + (-a.im).
template <point_vector V> inline V times_w3(V a) {
  return negate(conjugate((re_both(a) + conjugate(im_both(a))) * k_c4));
}
template <point_vector V> inline V product(V a, double c, double s) {
  return sub_add(a * c, swap_parts(a) * s);
}

} // namespace
} // namespace fft_internal

#endif
