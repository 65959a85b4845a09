// Fuzz target: the whole multiplication, fftmul::multiply() against GMP.
//
// Input layout:
//   byte 0     bit 0: first operand negative; bit 1: second operand negative;
//              bit 2: digits from bit 0 of each byte as '0' or '9' (long runs
//              of nines and zeros, the hardest carries) instead of byte % 10;
//              bits 3-6: the digits per limb asked for (0 chooses by length,
//              1-9 fixed, larger values choose by length)
//   bytes 1-2  where the digit bytes split into the two operands (little
//              endian, modulo their count + 1)
//   the rest   one decimal digit per byte, leading zeros kept
// An empty operand becomes "0". With the default maximum input length both
// operands together have up to a few thousand digits; tools/fuzz.sh raises it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/core/product.h"
#include "tests/support/gmp_oracle.h"

namespace {

[[noreturn]] void fail(const char *what, const std::string &a, const std::string &b) {
  std::fprintf(stderr, "fuzz_multiply: %s (operands of %zu and %zu digits)\n", what, a.size(),
               b.size());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3) {
    return 0;
  }
  const unsigned flags = data[0];
  const bool nines = (flags & 4) != 0;
  const unsigned limb_choice = (flags >> 3) & 15;
  const std::size_t count = size - 3;
  const std::size_t split = (data[1] | std::size_t{data[2]} << 8) % (count + 1);

  std::string digits(count, '0');
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = data[3 + i];
    digits[i] = nines ? ((byte & 1) != 0 ? '9' : '0') : static_cast<char>('0' + byte % 10);
  }
  std::string a = digits.substr(0, split);
  std::string b = digits.substr(split);
  if (a.empty()) {
    a = "0";
  }
  if (b.empty()) {
    b = "0";
  }

  fftmul::MultiplyOptions options;
  options.limb_digits = limb_choice <= 9 ? static_cast<int>(limb_choice) : 0;
  const fftmul::Operand x{(flags & 1) != 0, a};
  const fftmul::Operand y{(flags & 2) != 0, b};
  const fftmul::ProductResult result = fftmul::multiply(x, y, options);
  if (result.status != fftmul::ProductStatus::ok) {
    fail(("no product: " + result.message).c_str(), a, b);
  }

  const std::string want =
      oracle::product((x.negative ? "-" : "") + a, (y.negative ? "-" : "") + b);
  const std::string got = std::string(result.negative ? "-" : "").append(result.digits);
  if (got != want) {
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
      ++at;
    }
    std::fprintf(stderr,
                 "fuzz_multiply: %zu and %zu digits give %zu characters, GMP %zu; "
                 "first difference at character %zu\n",
                 a.size(), b.size(), got.size(), want.size(), at);
    fail("product differs from GMP's", a, b);
  }
  return 0;
}
