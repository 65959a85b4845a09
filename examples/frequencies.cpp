// Amplitude spectrum of a sampled signal, through the checked C++ interface of
// the fftmul transform engine.
//
// Sign convention: the engine's forward transforms use exp(+2*pi*i*j*k/N),
// the opposite of FFTW's and NumPy's forward transforms; the engine's forward
// is FFTW's backward. forward_real() below therefore gives the complex
// conjugate of FFTW's r2c (or numpy.fft.rfft) spectrum: the same amplitudes,
// phases of the opposite sign.
//
// The signal is 64 samples of 0.25 + cos(2*pi*5*t) + 0.5*sin(2*pi*12*t) over
// one second, so bin k is k Hz. Its real forward transform, the 33 points of
// bins 0 to 32, has the constant at bin 0 and the two waves at bins 5 and 12;
// the program prints every bin whose amplitude is not negligible, checks that
// the backward transform divided by the length gives the signal back, and
// shows the error for a length that is not a power of two.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <fftmul/fft.hpp>

int main() {
  constexpr std::size_t n = 64;
  std::vector<double> signal(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) / n;
    signal[j] = 0.25 + std::cos(2 * std::numbers::pi * 5 * t) +
                0.5 * std::sin(2 * std::numbers::pi * 12 * t);
  }

  // n real values give the n/2 + 1 points of bins 0 ... n/2.
  std::vector<std::complex<double>> spectrum(n / 2 + 1);
  fftmul::fft::forward_real(signal, spectrum);

  // One-sided amplitudes: bins 0 and n/2 count once, every other bin also
  // stands for its mirror n - k. The engine does not scale, so divide by n.
  std::printf("amplitude spectrum of %zu samples\n", n);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    const double weight = (k == 0 || k == n / 2) ? 1.0 : 2.0;
    const double amplitude = weight * std::abs(spectrum[k]) / n;
    if (amplitude > 1e-9) {
      std::printf("%4zu Hz  amplitude %.6f\n", k, amplitude);
    }
  }

  // The backward transform undoes the forward one up to the factor n.
  std::vector<double> back(n);
  fftmul::fft::backward_real(spectrum, back);
  double worst = 0;
  for (std::size_t j = 0; j < n; ++j) {
    worst = std::max(worst, std::abs(back[j] / static_cast<double>(n) - signal[j]));
  }
  std::printf("round trip: %s\n", worst < 1e-12 ? "signal recovered" : "MISMATCH");

  // Lengths that are not powers of two are refused, not transformed.
  std::vector<double> odd(48);
  std::vector<std::complex<double>> odd_spectrum(25);
  try {
    fftmul::fft::forward_real(odd, odd_spectrum);
  } catch (const std::invalid_argument &e) {
    std::printf("48 samples: %s\n", e.what());
  }
  return worst < 1e-12 ? 0 : 1;
}
