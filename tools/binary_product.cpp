// Times the binary multiplication alone of two random operands of the bit
// length that D decimal digits have, for the comparison of the whole decimal
// product with the best binary multipliers (tools/compare_binary.sh): GMP's
// mpn_mul, and FLINT's FFT multiplication over its threads. No conversion is
// timed: the operands are random limbs, written before the clock starts.
//
//   binary_product gmp D           one mpn_mul
//   binary_product flint D [T]     one flint_mpn_mul_fft_main on T threads
//                                  (default: every core of the affinity mask)
//   binary_product check D [T]     both, and compares the products
//
// Prints one line, "<what> D digits: X s", the seconds of the multiplication
// call alone (the first and only one in the process, as the decimal product
// is timed as a fresh process; the arrays it writes are touched before).
#include <gmp.h>

#include <flint/fft.h>
#include <flint/flint.h>

#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The bits of 10^D: the bit length of the longest D-digit numbers but for a
// few, floor(D log2 10) + 1. In double precision D log2 10 is good to far
// better than a bit for every D up to 10^12.
std::size_t bits_of_digits(std::size_t digits) {
  return static_cast<std::size_t>(std::floor(static_cast<double>(digits) * std::log2(10.0))) + 1;
}

// Random limbs of exactly `bits` bits, least significant limb first.
std::vector<mp_limb_t> random_limbs(std::size_t bits, std::mt19937_64 &rng) {
  constexpr std::size_t kLimbBits = 8 * sizeof(mp_limb_t);
  std::vector<mp_limb_t> limbs((bits + kLimbBits - 1) / kLimbBits);
  for (mp_limb_t &limb : limbs) {
    limb = static_cast<mp_limb_t>(rng());
  }
  const std::size_t top_bits = bits - (limbs.size() - 1) * kLimbBits; // 1 ... 64
  mp_limb_t &top = limbs.back();
  if (top_bits < kLimbBits) {
    top &= (mp_limb_t{1} << top_bits) - 1;
  }
  top |= mp_limb_t{1} << (top_bits - 1);
  return limbs;
}

int cores_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

struct Operands {
  std::vector<mp_limb_t> a;
  std::vector<mp_limb_t> b;
};

// The operands of D digits each (two different numbers of the same length).
Operands operands_of(std::size_t digits) {
  std::mt19937_64 rng(2024);
  const std::size_t bits = bits_of_digits(digits);
  Operands ops;
  ops.a = random_limbs(bits, rng);
  ops.b = random_limbs(bits, rng);
  return ops;
}

// The product by mpn_mul; its seconds go to `seconds`.
std::vector<mp_limb_t> gmp_product(const Operands &ops, double &seconds) {
  // Zero-filled: the product's pages are touched before the clock starts.
  std::vector<mp_limb_t> p(ops.a.size() + ops.b.size());
  const auto t0 = std::chrono::steady_clock::now();
  mpn_mul(p.data(), ops.a.data(), static_cast<mp_size_t>(ops.a.size()), ops.b.data(),
          static_cast<mp_size_t>(ops.b.size()));
  seconds = seconds_since(t0);
  return p;
}

// The product by FLINT's FFT multiplication on `threads` threads, whose pool
// is started before the clock; its seconds go to `seconds`.
std::vector<mp_limb_t> flint_product(const Operands &ops, int threads, double &seconds) {
  flint_set_num_threads(threads);
  std::vector<mp_limb_t> p(ops.a.size() + ops.b.size());
  const auto t0 = std::chrono::steady_clock::now();
  flint_mpn_mul_fft_main(p.data(), ops.a.data(), static_cast<mp_size_t>(ops.a.size()), ops.b.data(),
                         static_cast<mp_size_t>(ops.b.size()));
  seconds = seconds_since(t0);
  return p;
}

int usage(const char *program) {
  std::fprintf(stderr,
               "usage: %s gmp D\n"
               "       %s flint D [THREADS]\n"
               "       %s check D [THREADS]\n",
               program, program, program);
  return 2;
}

// A count from the command line: a positive decimal integer, else 0.
std::size_t count_argument(const char *text) {
  if (text[0] < '1' || text[0] > '9') {
    return 0;
  }
  char *end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end == '\0' ? static_cast<std::size_t>(value) : 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3 || argc > 4) {
    return usage(argv[0]);
  }
  const std::string mode = argv[1];
  const std::size_t digits = count_argument(argv[2]);
  const std::size_t threads = argc == 4 ? count_argument(argv[3]) : 0;
  if (digits == 0 || (argc == 4 && (threads == 0 || threads > 4096)) ||
      (mode != "gmp" && mode != "flint" && mode != "check") || (mode == "gmp" && argc == 4)) {
    return usage(argv[0]);
  }
  const int flint_threads = threads == 0 ? cores_allowed() : static_cast<int>(threads);
  const Operands ops = operands_of(digits);
  double seconds = 0;
  std::vector<mp_limb_t> by_gmp;
  std::vector<mp_limb_t> by_flint;
  if (mode == "gmp" || mode == "check") {
    by_gmp = gmp_product(ops, seconds);
    std::printf("gmp mpn_mul %zu digits: %.4f s\n", digits, seconds);
  }
  if (mode == "flint" || mode == "check") {
    by_flint = flint_product(ops, flint_threads, seconds);
    std::printf("flint fft on %d threads %zu digits: %.4f s\n", flint_threads, digits, seconds);
  }
  std::fflush(stdout);
  flint_cleanup_master();
  if (mode == "check") {
    const bool agree = by_gmp == by_flint;
    std::printf("products %s\n", agree ? "agree" : "DIFFER");
    return agree ? 0 : 1;
  }
  return 0;
}
