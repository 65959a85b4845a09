// Checks of a product against its operands modulo a few primes.
#ifndef DRIVER_CORE_VERIFY_H
#define DRIVER_CORE_VERIFY_H

#include <array>
#include <cstdint>
#include <string_view>

namespace fftmul {

// The primes 2^61 - 1, 2^61 - 31 and 2^61 - 45. A wrong product differs from
// the right one by a non-zero multiple of powers of 10 and coefficient
// errors; it passes all three checks only if the difference is a multiple of
// their product, about 2^183.
inline constexpr int kCheckPrimes = 3;
using Residues = std::array<std::uint64_t, kCheckPrimes>;

std::uint64_t check_prime(int i);

// The residues of a decimal number (digits most significant first) modulo the
// check primes, by Horner's rule over blocks of 16 digits read eight at a
// time: linear time, over up to `threads` threads for long numbers.
Residues residues(std::string_view digits, unsigned threads = 1);

// Whether a * b and p agree modulo every check prime, from their residues.
bool residues_match(const Residues &a, const Residues &b, const Residues &p);

// Whether a * b and p agree modulo every check prime (magnitudes).
bool product_matches(std::string_view a, std::string_view b, std::string_view p);

} // namespace fftmul

#endif
