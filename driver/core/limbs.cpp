#include "driver/core/limbs.h"

#include <cassert>

namespace fftmul {

std::int64_t power_of_ten(int k) {
  std::int64_t p = 1;
  for (int i = 0; i < k; ++i) {
    p *= 10;
  }
  return p;
}

std::string_view strip_leading_zeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

std::size_t limb_count(std::size_t digits, int k) {
  const auto per_limb = static_cast<std::size_t>(k);
  return digits / per_limb + (digits % per_limb != 0 ? 1 : 0);
}

namespace {

std::int64_t parse_digits(const char *p, std::size_t count) {
  std::int64_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

} // namespace

void split_into_limbs(std::string_view digits, int k, double *out) {
  assert(k >= 1 && k <= kMaxLimbDigits);
  const std::int64_t base = power_of_ten(k);
  const std::int64_t half = base / 2;
  const std::size_t count = limb_count(digits.size(), k);
  const auto per_limb = static_cast<std::size_t>(k);
  std::int64_t carry = 0;
  std::size_t end = digits.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = end >= per_limb ? end - per_limb : 0;
    std::int64_t limb = parse_digits(digits.data() + begin, end - begin) + carry;
    end = begin;
    carry = 0;
    if (limb >= half && i + 1 < count) {
      limb -= base;
      carry = 1;
    }
    out[i] = static_cast<double>(limb);
  }
}

bool carry_to_decimal(const double *coefficients, std::size_t count, int k, std::string &out) {
  assert(k >= 1 && k <= kMaxLimbDigits);
  const std::int64_t base = power_of_ten(k);
  const auto per_limb = static_cast<std::size_t>(k);
  // A carry below 2^53 / (B - 1) * B / (B - 1) needs at most 16 decimal
  // digits beyond the top coefficient.
  const std::size_t extra_limbs = 16 / per_limb + 2;
  out.assign((count + extra_limbs) * per_limb, '0');
  std::size_t pos = out.size();
  auto put_limb = [&](std::int64_t limb) {
    for (std::size_t d = 0; d < per_limb; ++d) {
      out[--pos] = static_cast<char>('0' + limb % 10);
      limb /= 10;
    }
  };
  std::int64_t carry = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const std::int64_t s = carry + static_cast<std::int64_t>(coefficients[j]);
    std::int64_t digit = s % base;
    carry = s / base;
    if (digit < 0) { // floor division: digits in [0, B)
      digit += base;
      carry -= 1;
    }
    put_limb(digit);
  }
  if (carry < 0) {
    return false;
  }
  while (carry > 0) {
    assert(pos >= per_limb);
    put_limb(carry % base);
    carry /= base;
  }
  const std::size_t first = out.find_first_not_of('0');
  if (first == std::string::npos) {
    out.resize(1); // the digits were all zeros
    out[0] = '0';
  } else {
    out.erase(0, first);
  }
  return true;
}

} // namespace fftmul
