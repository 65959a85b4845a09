// Checked C++ interface to the transform engine of fft.h.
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
// Include as <fftmul/fft.hpp> once installed, link with the CMake target
// fftmul::fft or the pkg-config module fftmul-fft.
#ifndef FFT_FFT_HPP
#define FFT_FFT_HPP

#include <bit>
#include <complex>
#include <cstddef>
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

namespace detail {

[[noreturn]] inline void throw_bad_length(std::size_t size, const char *name) {
  if (size > max_points) {
    throw std::length_error(std::string(name) + ": " + std::to_string(size) +
                            " points is more than the longest transform, " +
                            std::to_string(max_points) + " points");
  }
  throw std::invalid_argument(std::string(name) + ": " + std::to_string(size) +
                              " points is not a power of two");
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

} // namespace fftmul::fft

#endif
