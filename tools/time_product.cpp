// Times one product of two random operands of D and E digits (E = D when
// omitted), by the multiplication core or by GMP (decimal conversions
// included), for /usr/bin/time -v and for the comparison scripts; writes
// random operands to files and multiplies operand files with GMP, for the
// comparison of whole processes.
//
//   time_product core|gmp|check D [E|square] [HALVES_FROM]
//   time_product write D FILE_A FILE_B
//   time_product gmp-files FILE_A FILE_B
//
// HALVES_FROM sets MultiplyOptions::halves_from_doubles for the core (a
// number above 2^30 keeps every product in the full-length layout).
// "check" runs both and compares the digits. Prints seconds for the product
// alone (with the decimal conversions, as the program would spend them) and
// a hash of its digits, so that separate runs of core and gmp can be
// compared. "write" writes two random operands of D digits (those that
// "core" and "gmp" multiply). "gmp-files" reads two operand files, prints
// their product on standard output and the seconds from reading to printing
// on standard error.
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// FNV-1a of the digits.
unsigned long long digest(const std::string &digits) {
  unsigned long long h = 14695981039346656037ull;
  for (const char c : digits) {
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return h;
}

bool write_file(const char *path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

std::string read_file(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int gmp_files(const char *path_a, const char *path_b) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::string a = read_file(path_a);
  const std::string b = read_file(path_b);
  const std::string p = oracle::product(false, a, false, b);
  std::fwrite(p.data(), 1, p.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "gmp files: %.3f s\n", seconds_since(t0));
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s core|gmp|check D [E|square] [HALVES_FROM]\n"
                 "       %s write D FILE_A FILE_B\n"
                 "       %s gmp-files FILE_A FILE_B\n",
                 argv[0], argv[0], argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "gmp-files" && argc == 4) {
    return gmp_files(argv[2], argv[3]);
  }
  if (mode == "write") {
    const auto count = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    std::mt19937_64 rng(2024);
    const std::string a = oracle::random_digits(count, rng);
    const std::string b = oracle::random_digits(count, rng);
    if (argc != 5 || !write_file(argv[3], a) || !write_file(argv[4], b)) {
      std::fprintf(stderr, "%s: cannot write the operand files\n", argv[0]);
      return 1;
    }
    return 0;
  }
  const auto digits = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  const bool square = argc > 3 && std::string(argv[3]) == "square";
  const std::size_t other =
      argc > 3 && !square ? static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)) : digits;
  fftmul::MultiplyOptions options;
  if (argc > 4) {
    options.halves_from_doubles = static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10));
  }
  std::mt19937_64 rng(2024);
  const std::string a = oracle::random_digits(digits, rng);
  const std::string b = square ? a : oracle::random_digits(other, rng);
  char label[64];
  std::snprintf(label, sizeof label, "%zu x %zu digits%s", digits, other,
                square ? " (square)" : "");
  std::string core;
  std::string gmp;
  if (mode == "core" || mode == "check") {
    const auto t0 = std::chrono::steady_clock::now();
    fftmul::ProductResult r = fftmul::multiply({false, a}, {false, b}, options);
    std::printf("core %s: %.3f s, status %d %s\n", label, seconds_since(t0),
                static_cast<int>(r.status), r.message.c_str());
    core = std::move(r.digits);
    std::printf("digest %016llx\n", digest(core));
  }
  if (mode == "gmp" || mode == "check") {
    const auto t0 = std::chrono::steady_clock::now();
    gmp = oracle::product(false, a, false, b);
    std::printf("gmp  %s: %.3f s\n", label, seconds_since(t0));
    std::printf("digest %016llx\n", digest(gmp));
  }
  if (mode == "check") {
    std::printf("digits %s\n", core == gmp ? "agree" : "DIFFER");
    return core == gmp ? 0 : 1;
  }
  return 0;
}
