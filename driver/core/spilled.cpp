#include "driver/core/spilled.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "driver/core/convolution.h"
#include "driver/core/digit_store.h"
#include "driver/core/limbs.h"
#include "driver/core/memory.h"
#include "driver/core/parallel.h"
#include "driver/core/progress.h"
#include "driver/core/whole.h"
#include "driver/core/work_array.h"

namespace fftmul {

namespace {

// Values of each half read and combined at a time by one thread: two
// buffers of this many values, their packed bytes and four buffers of as
// many coefficients per thread.
constexpr std::size_t kChunk = 4096;

// The digits of the product written by one thread before their pages in a
// file are given back: this many chunks of each of its four chains.
constexpr std::size_t kChunksPerRelease = 16;

// The operands' digits split by all the threads at once, at most: those of
// operands in files are then given back.
constexpr std::size_t kSplitWindowBytes = std::size_t{16} << 20;

// Zeros doubles [begin, end) of a over threads; on fresh pages this is their
// first touch, spread over the threads too.
void clear(double *a, std::size_t begin, std::size_t end, unsigned threads) {
  if (begin >= end) {
    return;
  }
  const std::size_t pieces = threads <= 1 ? 1 : threads;
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(end - begin, pieces, i, 512);
    std::fill(a + begin + r.begin, a + begin + r.end, 0.0);
  });
}

// An operand's `count` limbs of k digits, split in windows of a few hundred
// thousand limbs over the threads, each window balanced on its own (its top
// limb takes its last carry, as the operand's top limb does; the limbs still
// add up to the operand), and its digits given back when they lie in a file.
// The windows are cut at `half` limbs and at the same places whatever the
// layout, so that both halves of a product convolve the same limbs: limb i
// goes to out[i], or in the layout of split_into_paired_halves() with
// `half` points when `paired`.
void split_windows(std::string_view digits, int k, std::size_t half, double *out, bool paired,
                   unsigned threads) {
  const std::size_t count = limb_count(digits.size(), k);
  const std::size_t window_digits = std::clamp<std::size_t>(
      kSplitWindowBytes / std::max(threads, 1u), std::size_t{64} << 10, std::size_t{1} << 20);
  const std::size_t window = std::max<std::size_t>(window_digits / static_cast<std::size_t>(k), 1);
  const std::size_t below = std::min(count, half);
  const std::size_t lower = (below + window - 1) / window;
  const std::size_t upper = count > half ? (count - half + window - 1) / window : 0;
  run_tasks(threads, lower + upper, [&](std::size_t w) {
    const std::size_t l0 = w < lower ? w * window : half + (w - lower) * window;
    const std::size_t l1 = std::min(l0 + window, w < lower ? below : count);
    const std::size_t end = digits.size() - l0 * static_cast<std::size_t>(k);
    const std::size_t begin = l1 == count ? 0 : digits.size() - l1 * static_cast<std::size_t>(k);
    const std::string_view part = digits.substr(begin, end - begin);
    if (!paired) {
      split_into_limbs(part, k, out + l0, 1);
    } else if (l0 < half) {
      // Every limb at an even place: paired halves with no upper half.
      split_into_paired_halves(part, k, l1 - l0, out + 2 * l0, 1);
    } else {
      split_into_paired_halves(part, k, l1 - l0, out + 2 * (l0 - half) + 1, 1);
    }
    release_pages(part.data(), part.size());
  });
}

// An operand's limbs into the m doubles of a as a cyclic operand of m
// values, the rest zero; a is fresh.
void place_cyclic(std::string_view digits, int k, std::size_t m, double *a, unsigned threads) {
  split_windows(digits, k, m / 2, a, false, threads);
  clear(a, limb_count(digits.size(), k), m, threads);
}

// An operand's limbs into the m doubles of a as a negacyclic operand
// (split_into_paired_halves() with m/2 points), the rest zero; a holds
// other values.
void place_negacyclic(std::string_view digits, int k, std::size_t m, double *a, unsigned threads) {
  const std::size_t count = limb_count(digits.size(), k);
  const std::size_t half = m / 2;
  if (count <= half) {
    clear(a, 0, m, threads);
  } else {
    // The real parts all hold limbs; the imaginary ones above the upper
    // half's limbs are zero.
    for (std::size_t t = count - half; t < half; ++t) {
      a[2 * t + 1] = 0.0;
    }
  }
  split_windows(digits, k, half, a, true, threads);
}

// The m values of a rounded over threads at `scale`, their round-off
// reported.
RoundingReport round_all(std::size_t m, double *a, double scale, unsigned threads) {
  const std::size_t pieces = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  std::vector<RoundingReport> parts(pieces);
  run_tasks(threads, pieces, [&](std::size_t i) {
    const Range r = piece_of(m, pieces, i, 512);
    if (r.begin < r.end) {
      parts[i] = round_coefficients(r.end - r.begin, r.end - r.begin, a + r.begin, scale);
    }
  });
  RoundingReport report;
  for (const RoundingReport &part : parts) {
    merge_report(report, part);
  }
  return report;
}

// Bytes per value of the cyclic half in its files: its rounded values,
// c_j = p_j + p_(j+M), are below 2^46 in magnitude for every digit size and
// length of the halves (2^(n/4) (B/2)^2 at most, about 2^45.6 at 4 digits
// and 2^21 doubles), so 48-bit integers hold them, a quarter less to write
// and read than doubles.
constexpr std::size_t kPackedBytes = 6;
constexpr std::int64_t kPackedLimit = std::int64_t{1} << 47;

// An integer from a rounded value; magnitudes from 2^53 fail the product
// (the report says so) and are taken as 0.
inline std::int64_t integer(double v) {
  return std::fabs(v) < kMaxExactMagnitude ? static_cast<std::int64_t>(v) : 0;
}

// The temporary files of the cyclic half's n values, one for each of up to
// `parts` threads, which write them at once: a file system takes one
// writer of a file at a time. Their room is reserved at once, so that a full
// disk is found before any work.
class SpillFiles {
public:
  SpillFiles(std::size_t n, unsigned parts) {
    const std::size_t count = std::clamp<std::size_t>(parts, 1, 64);
    per_file_ = (n + count - 1) / count;
    for (std::size_t first = 0; first < n; first += per_file_) {
      files_.emplace_back("for the cyclic half of the product");
      const std::size_t bytes = std::min(per_file_, n - first) * kPackedBytes;
      if (const int error = ::posix_fallocate(files_.back().fd(), 0, static_cast<off_t>(bytes));
          error != 0) {
        fail("keep", error);
      }
    }
    n_ = n;
  }

  // The n rounded values of a into the files, each on a thread of its own,
  // packed in place first (a is left holding them packed); false when one
  // is too large for them (the product then fails).
  bool write(double *a, unsigned threads) const {
    std::vector<char> large(files_.size(), 0);
    run_tasks(threads, files_.size(), [&](std::size_t f) {
      const std::size_t first = f * per_file_;
      const std::size_t count = std::min(per_file_, n_ - first);
      // Value i is read before bytes [6i, 6i + 6) are written, which no
      // later value's eight bytes overlap.
      auto *const packed = reinterpret_cast<unsigned char *>(a + first);
      std::int64_t beyond = 0;
      for (std::size_t i = 0; i < count; ++i) {
        double value;
        std::memcpy(&value, packed + i * sizeof(double), sizeof value);
        const std::int64_t v = integer(value);
        beyond |= v >= kPackedLimit || v < -kPackedLimit ? 1 : 0;
        const auto u = static_cast<std::uint64_t>(v);
        unsigned char bytes[kPackedBytes];
        for (std::size_t b = 0; b < kPackedBytes; ++b) {
          bytes[b] = static_cast<unsigned char>(u >> (8 * b));
        }
        std::memcpy(packed + i * kPackedBytes, bytes, kPackedBytes);
      }
      large[f] = static_cast<char>(beyond);
      transfer(f, packed, count * kPackedBytes, 0, true);
    });
    return std::find(large.begin(), large.end(), 1) == large.end();
  }

  // Values [first, first + count) into out, through `packed` (count *
  // kPackedBytes bytes).
  void read(std::size_t first, std::size_t count, std::int64_t *out, unsigned char *packed) const {
    std::size_t at = 0;
    while (at < count) {
      const std::size_t f = (first + at) / per_file_;
      const std::size_t within = first + at - f * per_file_;
      const std::size_t take = std::min(count - at, per_file_ - within);
      transfer(f, packed + at * kPackedBytes, take * kPackedBytes, within * kPackedBytes, false);
      at += take;
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t u = 0;
      for (std::size_t b = 0; b < kPackedBytes; ++b) {
        u |= static_cast<std::uint64_t>(packed[i * kPackedBytes + b]) << (8 * b);
      }
      // Sign-extended from 48 bits.
      out[i] = static_cast<std::int64_t>(u << 16) >> 16;
    }
  }

  // Closes the files over threads: the system drops each one's pages as it
  // goes.
  void close(unsigned threads) {
    run_tasks(threads, files_.size(), [&](std::size_t f) { files_[f] = TemporaryFile(); });
    files_.clear();
  }

private:
  // `bytes` bytes between data and file f at `offset`, written or read.
  void transfer(std::size_t f, unsigned char *data, std::size_t bytes, std::size_t offset,
                bool writing) const {
    for (std::size_t at = 0; at < bytes;) {
      const auto where = static_cast<off_t>(offset + at);
      const ssize_t moved = writing ? ::pwrite(files_[f].fd(), data + at, bytes - at, where)
                                    : ::pread(files_[f].fd(), data + at, bytes - at, where);
      if (moved < 0 && errno == EINTR) {
        continue;
      }
      if (moved <= 0) {
        fail(writing ? "write" : "read", moved < 0 ? errno : writing ? ENOSPC : EIO);
      }
      at += static_cast<std::size_t>(moved);
    }
  }

  [[noreturn]] void fail(const char *what, int error) const {
    throw StorageError("cannot " + std::string(what) +
                       " the cyclic half of the product in a temporary file in '" +
                       temporary_directory() + "': " + std::strerror(error));
  }

  std::vector<TemporaryFile> files_;
  std::size_t per_file_ = 1;
  std::size_t n_ = 0;
};

// One carry chain over consecutive limbs from `first`, with no carry in.
struct Chain {
  std::size_t first = 0;
  std::size_t last = 0; // one past the last limb of the chain
  std::int64_t carry = 0;
};

// Four runs of a chunk's coefficients.
using Coefficients = std::array<std::int64_t, kChunk>;

// The coefficients of a chunk of a conversion, index j giving p_j,
// p_(j+M/2), p_(M+j) and p_(M+M/2+j) as the half sums and half differences
// of the cyclic half's values at j and j + M/2 and the negacyclic half's
// pair at j. Returns the bits of the sums, whose lowest is set when a
// cyclic and a negacyclic value differ in parity.
std::int64_t chunk_coefficients(const std::int64_t *low, const std::int64_t *high, const double *d,
                                std::size_t count, Coefficients *p) {
  std::int64_t odd = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const std::int64_t lo = low[j];
    const std::int64_t hi = high[j];
    const std::int64_t d0 = integer(d[2 * j]);
    const std::int64_t d1 = integer(d[2 * j + 1]);
    odd |= (lo + d0) | (hi + d1); // lo - d0 and hi - d1 have the same parities
    p[0][j] = (lo + d0) >> 1;
    p[1][j] = (hi + d1) >> 1;
    p[2][j] = (lo - d0) >> 1;
    p[3][j] = (hi - d1) >> 1;
  }
  return odd;
}

// Coefficients [from, to) of a chunk that starts at index j0 carried into
// the first `Live` chains (chain i's limbs at offsets[i] + j); the other
// chains lie past the coefficients there, and their values must be 0.
template <int K, std::size_t Live, class At>
void carry_stretch(const Coefficients *p, std::size_t from, std::size_t to, std::size_t j0,
                   const std::size_t (&offsets)[4], const At &at, std::int64_t (&carry)[4],
                   bool &spill) {
  std::int64_t c[4] = {carry[0], carry[1], carry[2], carry[3]};
  std::int64_t beyond = 0;
  for (std::size_t j = from; j < to; ++j) {
    const std::size_t limb = j0 + j;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((I < Live ? (c[I] = carry_limb<K>(c[I] + p[I][j], at(offsets[I] + limb)), 0)
                 : (beyond |= p[I][j], 0)),
       ...);
    }
    (std::make_index_sequence<4>{});
  }
  for (std::size_t i = 0; i < 4; ++i) {
    carry[i] = c[i];
  }
  spill = spill || beyond != 0;
}

// The product of 2M coefficients, M = m, from its cyclic half (M rounded
// values in the file, c_j = p_j + p_(j+M)) and its negacyclic half (d_j =
// p_j - p_(j+M), scaled, in the layout of split_into_paired_halves() in y),
// carried into the digits of out: index j < M/2 gives p_j, p_(j+M/2),
// p_(M+j) and p_(M+M/2+j), four chains of carries for each range of the
// threads, added in afterwards in order.
template <int K>
DecimalConversion halves_to_digits(std::size_t m, std::size_t coefficients, const SpillFiles &spill,
                                   double *y, DigitStore &out, unsigned threads) {
  DecimalConversion result;
  const std::size_t quarter = m / 2;
  out.allocate((coefficients + extra_limbs(K)) * K, threads);
  char *const text = out.data();
  const std::size_t end = out.size();
  const auto at = [text, end](std::size_t limb) { return text + end - limb * K; };
  const std::size_t tasks = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  constexpr std::size_t kChains = 4;
  std::vector<Chain> chains(tasks * kChains);
  std::vector<RoundingReport> reports(tasks);
  std::vector<char> odd(tasks, 0);
  run_tasks(threads, tasks, [&](std::size_t t) {
    const Range r = piece_of(quarter, tasks, t, 4096);
    const std::size_t offsets[kChains] = {0, quarter, m, m + quarter};
    std::size_t stop[kChains];
    for (std::size_t i = 0; i < kChains; ++i) {
      stop[i] =
          std::clamp(coefficients > offsets[i] ? coefficients - offsets[i] : 0, r.begin, r.end);
    }
    std::vector<std::int64_t> low(kChunk);
    std::vector<std::int64_t> high(kChunk);
    std::vector<unsigned char> packed(kChunk * kPackedBytes);
    std::vector<Coefficients> values(kChains);
    Coefficients *const p = values.data();
    RoundingReport report;
    std::int64_t carry[kChains] = {};
    bool spill_seen = false;
    std::int64_t parity = 0;
    std::size_t released = r.begin;
    for (std::size_t j0 = r.begin; j0 < r.end; j0 += kChunk) {
      const std::size_t count = std::min(kChunk, r.end - j0);
      spill.read(j0, count, low.data(), packed.data());
      spill.read(quarter + j0, count, high.data(), packed.data());
      merge_report(report, round_coefficients(2 * count, 2 * count, y + 2 * j0));
      parity |= chunk_coefficients(low.data(), high.data(), y + 2 * j0, count, p);
      // In stretches between the chains' ends: the chains that end past a
      // stretch carry its values, the others must see 0 there.
      for (std::size_t s0 = j0; s0 < j0 + count;) {
        std::size_t s1 = j0 + count;
        std::size_t live = 0;
        for (std::size_t i = 0; i < kChains; ++i) {
          if (stop[i] > s0) {
            ++live;
            s1 = std::min(s1, stop[i]);
          }
        }
        const std::size_t from = s0 - j0;
        const std::size_t to = s1 - j0;
        switch (live) {
        case 4:
          carry_stretch<K, 4>(p, from, to, j0, offsets, at, carry, spill_seen);
          break;
        case 3:
          carry_stretch<K, 3>(p, from, to, j0, offsets, at, carry, spill_seen);
          break;
        case 2:
          carry_stretch<K, 2>(p, from, to, j0, offsets, at, carry, spill_seen);
          break;
        case 1:
          carry_stretch<K, 1>(p, from, to, j0, offsets, at, carry, spill_seen);
          break;
        default:
          carry_stretch<K, 0>(p, from, to, j0, offsets, at, carry, spill_seen);
          break;
        }
        s0 = s1;
      }
      // Digits in a file leave the resident memory as they are written.
      const std::size_t done = j0 + count;
      if (out.file_backed() && (done - released >= kChunksPerRelease * kChunk || done == r.end)) {
        for (std::size_t i = 0; i < kChains; ++i) {
          const std::size_t lo = std::min(released, stop[i]);
          const std::size_t hi = std::min(done, stop[i]);
          if (lo < hi) {
            out.release(end - (offsets[i] + hi) * K, end - (offsets[i] + lo) * K);
          }
        }
        released = done;
      }
    }
    for (std::size_t i = 0; i < kChains; ++i) {
      chains[t * kChains + i] = {offsets[i] + r.begin, offsets[i] + stop[i], carry[i]};
    }
    report.spill = report.spill || spill_seen;
    reports[t] = report;
    odd[t] = (parity & 1) != 0 ? 1 : 0;
  });
  bool mismatch = false;
  for (std::size_t t = 0; t < tasks; ++t) {
    merge_report(result.report, reports[t]);
    mismatch = mismatch || odd[t] != 0;
  }
  // From 2^52 the half sums need not be exact: such values fail the product
  // as coefficients beyond 2^53 do.
  if (!(result.report.max_magnitude < 0.5 * kMaxExactMagnitude)) {
    result.report.max_magnitude = kMaxExactMagnitude;
  }
  if (mismatch) {
    return result;
  }
  // The chains in order of their limbs, the carries added in; each usually
  // stops within a limb or two.
  std::sort(chains.begin(), chains.end(),
            [](const Chain &u, const Chain &v) { return u.first < v.first; });
  std::int64_t carry = 0;
  for (const Chain &c : chains) {
    for (std::size_t limb = c.first; limb < c.last && carry != 0; ++limb) {
      const auto value = static_cast<std::int64_t>(parse_fixed<K>(at(limb + 1)));
      carry = carry_limb<K>(value + carry, at(limb));
    }
    carry += c.first < c.last ? c.carry : 0;
  }
  if (carry < 0) {
    return result;
  }
  for (std::size_t limb = coefficients; limb < coefficients + extra_limbs(K); ++limb) {
    carry = carry_limb<K>(carry, at(limb));
  }
  if (carry != 0) {
    return result;
  }
  out.release(0, end);
  out.strip_leading_zeros();
  result.carried = true;
  return result;
}

// The product at k digits into out, at transform length n: the cyclic half
// in two arrays of M = n/2 doubles (one for a square), rounded into the
// temporary files; the negacyclic half in the same arrays; then the digits.
Outcome attempt_spilled(const DigitCheck &check, int k, std::size_t n, unsigned threads,
                        DigitStore &out, double &max_distance, Progress *progress) {
  const std::string_view a = check.a();
  const std::string_view b = check.b();
  const bool square = a == b;
  const std::size_t coefficients = limb_count(a.size(), k) + limb_count(b.size(), k) - 1;
  const std::size_t m = n / 2;
  const std::uint64_t half = split_work(square ? a.size() : a.size() + b.size()) +
                             convolution_work(m, square) + 2 * pass_work(m);
  const std::uint64_t touch = touch_work((square ? 1 : 2) * m);
  const std::uint64_t spilled = 2 * pass_work(m);
  PlannedWork work(progress, touch + 2 * half + spilled + carry_work(a.size() + b.size()));
  // The file first, so that a directory that cannot take it fails at once.
  SpillFiles spill(m, threads);
  WorkArray x(m);
  WorkArray y;
  if (!square) {
    y = WorkArray(m);
  }
  if (x.empty() || (!square && y.empty())) {
    return Outcome::out_of_memory;
  }
  place_cyclic(a, k, m, x.data(), threads);
  if (!square) {
    place_cyclic(b, k, m, y.data(), threads);
  }
  convolve_unscaled(m, x.data(), square ? nullptr : y.data(), threads);
  const double scale = 1.0 / static_cast<double>(m); // exact: m is a power of two
  RoundingReport cyclic = round_all(m, x.data(), scale, threads);
  // The negacyclic half in the same arrays: the second operand's limbs go
  // into its array while the cyclic half goes to the files.
  bool held = true;
  if (square || threads < 2) {
    held = spill.write(x.data(), threads);
    if (!square) {
      place_negacyclic(b, k, m, y.data(), threads);
    }
  } else {
    const unsigned writers = threads / 2;
    run_both([&] { held = spill.write(x.data(), writers); },
             [&] { place_negacyclic(b, k, m, y.data(), threads - writers); });
  }
  if (!held) {
    // Values too large for the files: a product of such limbs fails anyway.
    cyclic.max_magnitude = kMaxExactMagnitude;
  }
  work.advance(touch + half + pass_work(m));
  place_negacyclic(a, k, m, x.data(), threads);
  negacyclic_convolve(m, x.data(), square ? nullptr : y.data(), threads);
  y.release();
  work.advance(half);
  DecimalConversion converted;
  try {
    with_digits(k, [&]<int K>() {
      converted = halves_to_digits<K>(m, coefficients, spill, x.data(), out, threads);
    });
  } catch (const std::bad_alloc &) {
    return Outcome::out_of_memory;
  }
  spill.close(threads);
  x.release();
  work.advance(pass_work(m) + carry_work(a.size() + b.size()));
  merge_report(converted.report, cyclic);
  max_distance = converted.report.max_distance;
  if (!round_off_passes(converted.report) || !converted.carried) {
    return Outcome::failed;
  }
  return check.passes(out) ? Outcome::ok : Outcome::failed;
}

} // namespace

std::size_t spilled_peak_bytes(std::size_t a_digits, std::size_t b_digits, bool square, int k,
                               std::size_t n, bool digits_in_file, unsigned threads) {
  const std::size_t m = n / 2;
  const std::size_t d = sizeof(double);
  const std::size_t t = std::max(threads, 1u);
  const std::size_t digits = (limb_count(a_digits, k) + limb_count(b_digits, k) + extra_limbs(k)) *
                             static_cast<std::size_t>(k);
  // The arrays; then the negacyclic half's array beside the digits and the
  // conversion's buffers.
  const std::size_t arrays = (square ? 1 : 2) * m * d;
  const std::size_t conversion =
      m * d + (digits_in_file ? 0 : digits) + t * kChunk * (6 * d + kPackedBytes);
  return std::max(arrays, conversion);
}

DigitSizes spilled_sizes(const DigitCheck &check, const MultiplyOptions &options,
                         std::size_t budget) {
  const std::string_view a = check.a();
  const std::string_view b = check.b();
  const unsigned requested = options.threads;
  // Only lengths whose halves hold each operand's limbs (a retry at
  // smaller digits keeps them).
  return {[a, b](int k) {
            const std::size_t n = whole_length(a.size(), b.size(), k);
            const bool fit = limb_count(a.size(), k) <= n / 2 && limb_count(b.size(), k) <= n / 2;
            return fit ? n : 0;
          },
          [&check, &options, a, b, requested, budget](int k, std::size_t n, ProductResult &record,
                                                      std::string &message) {
            const unsigned threads = threads_for(n, requested);
            // A retry at smaller digits takes longer transforms.
            const std::size_t peak = spilled_peak_bytes(a.size(), b.size(), a == b, k, n,
                                                        record.digits.file_backed(), threads);
            if (peak > budget) {
              message = "out of memory for " + sizes(a.size(), b.size()) + " at " +
                        std::to_string(k) + "-digit limbs: the halves need " +
                        describe_bytes(peak) + ", and the memory budget leaves " +
                        describe_bytes(budget) + " for them";
              return Outcome::out_of_memory;
            }
            const Outcome outcome = attempt_spilled(check, k, n, threads, record.digits,
                                                    record.max_rounding_distance, options.progress);
            if (outcome == Outcome::out_of_memory) {
              message = "out of memory for the transform arrays of " + sizes(a.size(), b.size());
            }
            return outcome;
          }};
}

} // namespace fftmul
