// Checked C++ interface to the transform engine of fft.h. Needs C++20
// (std::span); the CMake target fftmul::fft asks for it.
//
// SIGN CONVENTION: forward() uses exp(+2*pi*i*j*k/N), the opposite of FFTW's
// and NumPy's forward transforms. This engine's forward is FFTW's backward,
// and its backward is FFTW's forward; forward_real() gives the complex
// conjugate of FFTW's r2c output.
//
// forward() and backward() transform a span of std::complex<double> in place.
// They check the length and throw for one that the engine does not serve, and
// otherwise call fft_complex on the span's storage: std::complex<double> is
// laid out as two doubles, real part first, which is the engine's interleaved
// layout, so nothing is copied.
//
// The contract of both functions:
//
//   Transform   natural order in and out; for the points x_0 ... x_(N-1) of the
//               span before the call and X_0 ... X_(N-1) after it,
//                 forward:  X_k = sum_j x_j * exp(+2*pi*i*j*k/N)
//                 backward: X_k = sum_j x_j * exp(-2*pi*i*j*k/N)
//               (the forward transform uses the positive exponent).
//   Scaling     none: backward(forward(x)) is N * x. Divide by N for the
//               inverse.
//   Lengths     N must be a power of two from 1 to max_points (2^29). One
//               point is the identity (the transform of a single point is that
//               point) and returns without touching it.
//   Errors      a length that is not a power of two (0 included) throws
//               std::invalid_argument; a length above max_points throws
//               std::length_error. Both messages name the function and the
//               length. The span is left untouched when they throw.
//   Memory      in place; touches nothing outside the span; allocates nothing
//               (except for the message of an exception) and keeps no state.
//   Threads     calls on distinct, non-overlapping spans are independent and
//               may run concurrently.
//   Accuracy    as fft_complex (see fft.h): a relative rms error of about
//               2.5 * 2^-52 at 2^21 points, and results that are equal to the
//               last bit for equal inputs.
//
// forward_real() and backward_real() are the real-input transforms of fft.h
// (fft_real_forward and fft_real_backward): N real values to the N/2 + 1
// points X_0 ... X_(N/2) of their spectrum and back, with the same signs as
// forward() and backward(), no scaling, N a power of two from 1 to
// max_real_values (2^30). They throw std::invalid_argument for a length that
// is not a power of two, an output span of the wrong size or spans that
// overlap without being the same storage, and std::length_error for a length
// above max_real_values; the output is left untouched when they throw.
//
// Include as <fftmul/fft.hpp> once installed, link with the CMake target
// fftmul::fft (or fftmul::fft_static) or the pkg-config module fftmul-fft.
#ifndef FFTMUL_FFT_HPP
#define FFTMUL_FFT_HPP

#if defined(_MSVC_LANG)
#define FFT_HPP_CPLUSPLUS _MSVC_LANG
#else
#define FFT_HPP_CPLUSPLUS __cplusplus
#endif
#if FFT_HPP_CPLUSPLUS < 202002L
#error "<fftmul/fft.hpp> needs C++20 (std::span): compile with -std=c++20 or link fftmul::fft"
#endif
#undef FFT_HPP_CPLUSPLUS

#include <version>
#if !defined(__cpp_lib_span)
#error "<fftmul/fft.hpp> needs std::span, which this C++ standard library lacks"
#endif

#include <bit>
#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "fft.h"

namespace fftmul::fft {

// The longest transform, in complex points: 2^29 points are 2^30 doubles, the
// largest power of two that the engine's int length holds.
inline constexpr std::size_t max_points = std::size_t{1} << 29;

// Whether forward() and backward() accept a span of this many points: a power
// of two from 1 to max_points.
constexpr bool is_supported_length(std::size_t points) noexcept {
  return std::has_single_bit(points) && points <= max_points;
}

// The longest real transform, in real values: 2^30, as many doubles as the
// longest complex transform.
inline constexpr std::size_t max_real_values = std::size_t{1} << 30;

// Whether forward_real() and backward_real() accept this many real values: a
// power of two from 1 to max_real_values.
constexpr bool is_supported_real_length(std::size_t values) noexcept {
  return std::has_single_bit(values) && values <= max_real_values;
}

// The version of the library that runs, "MAJOR.MINOR.PATCH"; FFT_VERSION_STRING
// is that of the header.
inline const char *version() noexcept {
  return ::fft_version();
}

namespace detail {

[[noreturn]] inline void throw_bad_length(std::size_t size, const char *name,
                                          std::size_t longest = max_points,
                                          const char *unit = " points") {
  if (size > longest) {
    throw std::length_error(std::string(name) + ": " + std::to_string(size) + unit +
                            " is more than the longest transform, " + std::to_string(longest) +
                            unit);
  }
  throw std::invalid_argument(std::string(name) + ": " + std::to_string(size) + unit +
                              " is not a power of two");
}

// Checks the spans of a real transform: `values` real values on one side,
// `points` complex points on the other.
inline void check_real(std::size_t values, std::size_t points, const void *values_data,
                       const void *points_data, const char *name) {
  if (!is_supported_real_length(values)) {
    throw_bad_length(values, name, max_real_values, " real values");
  }
  if (points != values / 2 + 1) {
    throw std::invalid_argument(std::string(name) + ": " + std::to_string(values) +
                                " real values need " + std::to_string(values / 2 + 1) +
                                " complex points, not " + std::to_string(points));
  }
  const auto *v = static_cast<const unsigned char *>(values_data);
  const auto *p = static_cast<const unsigned char *>(points_data);
  const std::less<const unsigned char *> before;
  if (v != p && !before(v + values * sizeof(double), p + 1) &&
      !before(p + points * sizeof(std::complex<double>), v + 1)) {
    throw std::invalid_argument(std::string(name) +
                                ": the spans overlap without being the same storage");
  }
}

inline void transform(std::span<std::complex<double>> points, int direction, const char *name,
                      int threads = 1) {
  const std::size_t size = points.size();
  if (!is_supported_length(size)) {
    throw_bad_length(size, name);
  }
  if (size == 1) {
    return;
  }
  // size <= 2^29, so 2 * size fits an int.
  ::fft_complex_threads(static_cast<int>(2 * size), direction,
                        reinterpret_cast<double *>(points.data()), threads);
}

} // namespace detail

// Forward transform of the span, in place (exponent +2*pi*i*j*k/N, no
// scaling). Throws std::invalid_argument or std::length_error for a length
// that is not a power of two from 1 to max_points.
inline void forward(std::span<std::complex<double>> points) {
  detail::transform(points, 1, "fftmul::fft::forward");
}

// Backward transform of the span, in place (exponent -2*pi*i*j*k/N, no
// scaling). Throws as forward() does.
inline void backward(std::span<std::complex<double>> points) {
  detail::transform(points, -1, "fftmul::fft::backward");
}

// forward() and backward() spread over up to `threads` threads, the calling
// one included, with the same bits as on one thread (fft_complex_threads in
// fft.h). Spans shorter than 2^15 points run on the calling thread. Throws as
// forward() does.
inline void forward(std::span<std::complex<double>> points, int threads) {
  detail::transform(points, 1, "fftmul::fft::forward", threads);
}

inline void backward(std::span<std::complex<double>> points, int threads) {
  detail::transform(points, -1, "fftmul::fft::backward", threads);
}

// Forward real transform: the N real values of `in` to the N/2 + 1 points
// X_k = sum_j x_j * exp(+2*pi*i*j*k/N), k = 0 ... N/2, of `out` (the
// imaginary parts of X_0 and X_(N/2) are 0). `out` may be the storage of `in`
// (N/2 + 1 points over N + 2 doubles whose first N hold the values).
inline void forward_real(std::span<const double> in, std::span<std::complex<double>> out) {
  const char *name = "fftmul::fft::forward_real";
  detail::check_real(in.size(), out.size(), in.data(), out.data(), name);
  ::fft_real_forward(static_cast<int>(in.size()), in.data(),
                     reinterpret_cast<double *>(out.data()));
}

// Backward real transform: the N/2 + 1 points of `in`, completed by their
// mirror image X_(N-k) = conj X_k, to the N real values
// x_j = sum_k X_k * exp(-2*pi*i*j*k/N) of `out` (the imaginary parts of X_0
// and X_(N/2) are ignored). No scaling: backward_real after forward_real
// multiplies by N. `in` is not modified unless `out` is its storage.
inline void backward_real(std::span<const std::complex<double>> in, std::span<double> out) {
  const char *name = "fftmul::fft::backward_real";
  detail::check_real(out.size(), in.size(), out.data(), in.data(), name);
  ::fft_real_backward(static_cast<int>(out.size()), reinterpret_cast<const double *>(in.data()),
                      out.data());
}

} // namespace fftmul::fft

#endif
