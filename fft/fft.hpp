// Checked C++ interface to the transform engine of fft.h. Needs C++20
// (std::span); the CMake target fftmul-fft::fftmul-fft asks for it.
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
// fftmul-fft::fftmul-fft (or fftmul-fft::fftmul-fft-static) or the
// pkg-config module fftmul-fft.
#ifndef FFTMUL_FFT_HPP
#define FFTMUL_FFT_HPP

#if defined(_MSVC_LANG)
#define FFT_HPP_CPLUSPLUS _MSVC_LANG
#else
#define FFT_HPP_CPLUSPLUS __cplusplus
#endif
#if FFT_HPP_CPLUSPLUS < 202002L
#error "<fftmul/fft.hpp> needs C++20 (std::span): use -std=c++20 (fftmul-fft::fftmul-fft does)"
#endif
#undef FFT_HPP_CPLUSPLUS

#include <version>
#if !defined(__cpp_lib_span)
#error "<fftmul/fft.hpp> needs std::span, which this C++ standard library lacks"
#endif

#include <bit>
#include <climits>
#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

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

// More transforms: real transforms of either sign, batched and strided
// transforms, and 2-D and 3-D transforms of row-major arrays (fft.h says
// what each computes, in which order, and why the column passes need work).
// Here every size counts points (complex) or values (real), never doubles;
// `direction` is FFT_FORWARD (exp(+2*pi*i...)) or FFT_BACKWARD
// (exp(-2*pi*i...)), only its sign counting; `threads` <= 1 runs on the
// calling thread, and threads never change a bit. The column passes allocate
// their work array (a std::vector: 16 doubles per point of the longest column
// and thread at most); the C functions take it from the caller instead.
// Sizes that are not powers of two, or whose product is not the span's size,
// throw std::invalid_argument; sizes above the engine's throw
// std::length_error; the data is left untouched when they throw.

namespace detail {

inline void check_axis(std::size_t size, const char *name, const char *axis,
                       std::size_t longest = max_points) {
  if (!std::has_single_bit(size)) {
    throw std::invalid_argument(std::string(name) + ": " + std::to_string(size) + " " + axis +
                                " is not a power of two");
  }
  if (size > longest) {
    throw std::length_error(std::string(name) + ": " + std::to_string(size) + " " + axis +
                            " is more than the longest transform, " + std::to_string(longest));
  }
}

inline void check_size(std::size_t have, std::size_t want, const char *name) {
  if (have != want) {
    throw std::invalid_argument(std::string(name) + ": the span holds " + std::to_string(have) +
                                " elements, the sizes make " + std::to_string(want));
  }
}

inline void check_status(int status, const char *name) {
  if (status != 0) {
    throw std::invalid_argument(std::string(name) + ": the engine refused the layout");
  }
}

// The work of a column pass whose longest column has `points` points.
inline std::vector<double> column_work(std::size_t points, int threads) {
  const std::size_t t = threads > 1 ? static_cast<std::size_t>(threads) : 1;
  return std::vector<double>(points > 1 ? 16 * points * t : 0);
}

} // namespace detail

// The real transform with the sign of `direction`: N real values to the
// N/2 + 1 points X_k = sum_j x_j exp(direction * 2*pi*i*j*k/N). FFT_BACKWARD
// is FFTW's r2c and NumPy's rfft; FFT_FORWARD is forward_real(). Throws as
// forward_real() does.
inline void real_to_complex(std::span<const double> in, std::span<std::complex<double>> out,
                            int direction, int threads = 1) {
  const char *name = "fftmul::fft::real_to_complex";
  detail::check_real(in.size(), out.size(), in.data(), out.data(), name);
  ::fft_real_to_complex(static_cast<int>(in.size()), direction, in.data(),
                        reinterpret_cast<double *>(out.data()), threads);
}

// The N/2 + 1 points, completed by their mirror image, to the N real values
// x_j = sum_k X_k exp(direction * 2*pi*i*j*k/N). FFT_FORWARD is FFTW's c2r
// (NumPy's irfft times N); FFT_BACKWARD is backward_real(). Throws as
// backward_real() does.
inline void complex_to_real(std::span<const std::complex<double>> in, std::span<double> out,
                            int direction, int threads = 1) {
  const char *name = "fftmul::fft::complex_to_real";
  detail::check_real(out.size(), in.size(), out.data(), in.data(), name);
  ::fft_complex_to_real(static_cast<int>(out.size()), direction,
                        reinterpret_cast<const double *>(in.data()), out.data(), threads);
}

// `count` transforms of `points` points in place: point k of transform t is
// a[t * distance + k * stride] (stride and distance in points, as FFTW's
// advanced interface counts them). The transforms must lie one after another
// (distance >= (points - 1) * stride + 1) or interleaved (stride >=
// (count - 1) * distance + 1, distance >= 1), within the span.
inline void transform_many(std::span<std::complex<double>> a, std::size_t points, std::size_t count,
                           std::size_t stride, std::size_t distance, int direction,
                           int threads = 1) {
  const char *name = "fftmul::fft::transform_many";
  detail::check_axis(points, name, "points");
  if (count == 0) {
    return;
  }
  if (count > static_cast<std::size_t>(INT_MAX) || stride == 0 || stride > a.size() ||
      distance > a.size()) {
    throw std::invalid_argument(std::string(name) + ": count, stride or distance out of range");
  }
  // Each term is at most a.size(), so the sum does not overflow.
  if ((distance > 0 && count - 1 > a.size() / distance) || points - 1 > a.size() / stride ||
      (count - 1) * distance + (points - 1) * stride >= a.size()) {
    throw std::invalid_argument(std::string(name) + ": the transforms reach beyond the span");
  }
  std::vector<double> work =
      stride == 1 ? std::vector<double>() : detail::column_work(points, threads);
  detail::check_status(::fft_complex_many(static_cast<int>(2 * points), static_cast<int>(count),
                                          static_cast<std::ptrdiff_t>(2 * stride),
                                          static_cast<std::ptrdiff_t>(2 * distance), direction,
                                          reinterpret_cast<double *>(a.data()), work.data(),
                                          work.size(), threads),
                       name);
}

// The 2-D transform in place of `rows` rows of `cols` points, row-major: the
// rows first, then the columns.
inline void transform_2d(std::span<std::complex<double>> a, std::size_t rows, std::size_t cols,
                         int direction, int threads = 1) {
  const char *name = "fftmul::fft::transform_2d";
  detail::check_axis(rows, name, "rows");
  detail::check_axis(cols, name, "points a row");
  detail::check_size(a.size(), rows * cols, name);
  std::vector<double> work = detail::column_work(rows, threads);
  detail::check_status(::fft_complex_2d(static_cast<int>(rows), static_cast<int>(2 * cols),
                                        direction, reinterpret_cast<double *>(a.data()),
                                        work.data(), work.size(), threads),
                       name);
}

// The 3-D transform in place of planes * rows * cols points, row-major: the
// rows first, then the columns of each plane, then across the planes.
inline void transform_3d(std::span<std::complex<double>> a, std::size_t planes, std::size_t rows,
                         std::size_t cols, int direction, int threads = 1) {
  const char *name = "fftmul::fft::transform_3d";
  detail::check_axis(planes, name, "planes");
  detail::check_axis(rows, name, "rows");
  detail::check_axis(cols, name, "points a row");
  if (rows * cols > max_points * max_points / planes) {
    throw std::length_error(std::string(name) + ": the sizes make more points than memory holds");
  }
  detail::check_size(a.size(), planes * rows * cols, name);
  std::vector<double> work = detail::column_work(rows > planes ? rows : planes, threads);
  detail::check_status(::fft_complex_3d(static_cast<int>(planes), static_cast<int>(rows),
                                        static_cast<int>(2 * cols), direction,
                                        reinterpret_cast<double *>(a.data()), work.data(),
                                        work.size(), threads),
                       name);
}

// The real 2-D transform in place of `rows` rows of `values` real values, each
// row padded to the 2 * (values / 2 + 1) doubles of its spectrum (the span
// holds rows times that): the rows by real_to_complex, then the columns.
inline void real_to_complex_2d(std::span<double> a, std::size_t rows, std::size_t values,
                               int direction, int threads = 1) {
  const char *name = "fftmul::fft::real_to_complex_2d";
  detail::check_axis(rows, name, "rows");
  detail::check_axis(values, name, "real values a row", max_real_values);
  detail::check_size(a.size(), rows * 2 * (values / 2 + 1), name);
  std::vector<double> work = detail::column_work(rows, threads);
  detail::check_status(::fft_real_to_complex_2d(static_cast<int>(rows), static_cast<int>(values),
                                                direction, a.data(), work.data(), work.size(),
                                                threads),
                       name);
}

// The reverse of real_to_complex_2d: the columns, then the rows by
// complex_to_real. No scaling: after real_to_complex_2d it multiplies by
// rows * values.
inline void complex_to_real_2d(std::span<double> a, std::size_t rows, std::size_t values,
                               int direction, int threads = 1) {
  const char *name = "fftmul::fft::complex_to_real_2d";
  detail::check_axis(rows, name, "rows");
  detail::check_axis(values, name, "real values a row", max_real_values);
  detail::check_size(a.size(), rows * 2 * (values / 2 + 1), name);
  std::vector<double> work = detail::column_work(rows, threads);
  detail::check_status(::fft_complex_to_real_2d(static_cast<int>(rows), static_cast<int>(values),
                                                direction, a.data(), work.data(), work.size(),
                                                threads),
                       name);
}

} // namespace fftmul::fft

#endif
