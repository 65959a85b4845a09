#include "driver/core/blocks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/accumulator.h"
#include "driver/core/convolution.h"
#include "driver/core/limbs.h"
#include "driver/core/parallel.h"
#include "driver/core/progress.h"
#include "driver/core/work_array.h"

namespace fftmul {

namespace {

// Digits per limb in blocks by the shorter operand's limbs, largest digits
// first: a product takes the first row that holds it. A block's largest
// coefficient is that of the whole product, (shorter limbs) (B/2)^2, while
// its transforms are those of the pieces; the sums of a block add up the
// products of as many pairs of pieces as the shorter operand has, and limb
// patterns whose period divides the piece make every pair the same, so that
// their errors add up in step.
//
// Measured with tools/roundoff_blocks.cpp (doc/roundoff.md): the largest
// distance of a block's value to its nearest integer for the block patterns
// of H = 1 to 64 (and up to 128 at the longer lengths), as squares and as
// products, and limbs all at one extreme, alternating and nines, at the
// pieces the core chooses. Each row ends at the longest length whose worst
// case stays at or below 1/16, a quarter of kMaxRoundingDistance; one length
// more exceeds it:
//
//   digits  shorter limbs  worst there        at twice the limbs
//     4       2^20         0.035 (H = 30)     0.094 (H = 50, 39)
//     3       2^26         0.033 (H = 6)      0.082 (H = 3)
//     2       2^30         0.0032 at 2^29 (H = 6), the longest measured
//     1       any
//
// At 3 digits and 2^26 limbs the worst is 0.027 with pieces of 2^20 and
// 2^21 limbs, 0.031 with 2^22 and 0.033 with 2^23 (kBlockMaxPieceLimbs):
// longer pieces sum fewer products in longer transforms, and the distance
// grows slowly towards that of the whole product of the same operands
// (0.033 for the block patterns at 2^27 doubles). Pieces no longer than the
// shorter operand keep the transforms within the whole product's table for
// the same largest coefficient; at 4 digits the pieces are those measured.
// At 2 digits, 0.0010 at 2^27 limbs with pieces of 2^20, 0.00073 at 2^27,
// 0.0013 at 2^28 and 0.0032 at 2^29 with pieces of 2^23. At the threefold
// per doubling of the limbs of 3 digits' row with pieces of 2^20 (more
// pieces, which add more products in step, raise the distance: 0.056 with
// pieces of 2^18 at 3 digits and 2^26 limbs), it would reach 0.027 at 2^30
// limbs and 0.081 at 2^31, so the row ends at 2^30 limbs (operands of about
// 2.1 10^9 digits) and 1 digit, a hundred times further from the limit,
// takes the longer ones.
//
// The checks of every block and the residue check of the whole product
// stand behind the table, as for the whole product.
struct BlockRule {
  int digits;
  std::size_t max_limbs; // of the shorter operand
};
constexpr BlockRule kBlockTable[] = {
    {4, std::size_t{1} << 20},
    {3, std::size_t{1} << 26},
    {2, std::size_t{1} << 30},
    {1, ~std::size_t{0}},
};

// Piece i of an operand's digits (limbs [i L, (i + 1) L) of base 10^K,
// balanced within the piece) as limbs in out (n doubles, the rest zero).
template <int K>
void piece_limbs(std::string_view digits, std::size_t limbs, const BlockPlan &plan, std::size_t i,
                 double *out, unsigned threads) {
  const std::size_t low = i * plan.piece;
  const std::size_t count = std::min(plan.piece, limbs - low);
  const bool top = low + count == limbs;
  const std::size_t end = digits.size() - low * K;
  const std::size_t begin = top ? 0 : end - count * K;
  std::fill(out + count, out + plan.n, 0.0);
  split_into_limbs(digits.substr(begin, end - begin), K, out, threads);
  release_pages(digits.data() + begin, end - begin); // digits in a file are read again
}

// The limbs of a piece in out replaced by their spectrum, left untangled.
void limbs_to_spectrum(const BlockPlan &plan, double *out, unsigned threads) {
  transform(plan.n, 1, out, threads);
  untangle_real_spectrum(plan.n, out, threads);
}

// Piece i's spectrum, untangled, in out.
template <int K>
void piece_spectrum(std::string_view digits, std::size_t limbs, const BlockPlan &plan,
                    std::size_t i, double *out, unsigned threads) {
  piece_limbs<K>(digits, limbs, plan, i, out, threads);
  limbs_to_spectrum(plan, out, threads);
}

// acc += x * y over the doubles [begin, end) of untangled spectra: complex
// products but at point 0, whose two values are real.
void multiply_add(const double *x, const double *y, double *acc, std::size_t begin,
                  std::size_t end) {
  std::size_t m = begin;
  if (m == 0) {
    acc[0] = acc[0] + x[0] * y[0];
    acc[1] = acc[1] + x[1] * y[1];
    m = 2;
  }
  for (; m < end; m += 2) {
    const double p = x[m] * y[m] - x[m + 1] * y[m + 1];
    const double q = x[m] * y[m + 1] + x[m + 1] * y[m];
    acc[m] = acc[m] + p;
    acc[m + 1] = acc[m + 1] + q;
  }
}

// The pieces i of the first operand that meet block j: j - i is a piece of
// the second.
struct PieceRange {
  std::size_t first;
  std::size_t last; // inclusive
};
PieceRange pieces_of_block(const BlockPlan &plan, std::size_t j) {
  return {j >= plan.pb ? j - (plan.pb - 1) : 0, std::min(j, plan.pa - 1)};
}

// The coefficients of block j: those of limbs jL to jL + 2L - 2 of the
// product, up to its last.
std::size_t block_coefficients(const BlockPlan &plan, std::size_t j) {
  return std::min(plan.n - 1, plan.la + plan.lb - 1 - j * plan.piece);
}

// The second operand's pieces that a band holds at once: those that meet
// the band with any piece of a group of the first operand's.
std::size_t window_slots(const BlockPlan &plan) {
  return plan.band + plan.group - 1;
}

// The spectra a plan keeps at once, each of n doubles: in bands, the window
// of the second operand's and the group of the first one's.
std::size_t spectrum_slots(const BlockPlan &plan) {
  if (plan.stored) {
    return plan.square ? plan.pa : plan.pa + plan.pb;
  }
  return window_slots(plan) + plan.group;
}

// The estimated work (progress.h) of one piece's spectrum.
std::uint64_t spectrum_work(const BlockPlan &plan) {
  return split_work(plan.piece * static_cast<std::size_t>(plan.k)) + transform_work(plan.n) +
         2 * pass_work(plan.n);
}

// The estimated work of blocks first ... first + count - 1: the products of
// their pairs of pieces, their backward transforms and their carries, which
// run on one thread and so count once for each thread; in bands, also the
// spectra computed again for them.
std::uint64_t band_work(const BlockPlan &plan, std::size_t first, std::size_t count,
                        unsigned threads) {
  const std::size_t last_block = first + count - 1;
  std::uint64_t pairs = 0;
  for (std::size_t j = first; j <= last_block; ++j) {
    pairs += pieces_of_block(plan, j).last - pieces_of_block(plan, j).first + 1;
  }
  const std::size_t digits = plan.piece * static_cast<std::size_t>(plan.k);
  std::uint64_t work =
      pairs * pass_work(plan.n) +
      count * (transform_work(plan.n) + 2 * pass_work(plan.n) + threads * carry_work(digits));
  if (!plan.stored) {
    // The pieces of a that meet the band, and the windows of b's pieces
    // that move down with them, each piece once.
    const std::size_t i_first = pieces_of_block(plan, first).first;
    const std::size_t i_last = pieces_of_block(plan, last_block).last;
    const std::size_t l_hi = std::min(last_block - i_first, plan.pb - 1);
    const std::size_t l_lo = first > i_last ? first - i_last : 0;
    work += (i_last - i_first + 1 + l_hi - l_lo + 1) * spectrum_work(plan);
  }
  return work;
}

// The estimated work of every piece's spectrum when they are all kept, in
// fresh memory.
std::uint64_t kept_spectra_work(const BlockPlan &plan) {
  return (plan.square ? plan.pa : plan.pa + plan.pb) * (spectrum_work(plan) + touch_work(plan.n));
}

// The estimated work of the whole product in blocks.
std::uint64_t blocks_work(const BlockPlan &plan, unsigned threads) {
  std::uint64_t work = plan.stored ? kept_spectra_work(plan) : 0;
  for (std::size_t first = 0; first < plan.blocks(); first += plan.band) {
    work += band_work(plan, first, std::min(plan.band, plan.blocks() - first), threads);
  }
  return work;
}

// Takes a summed block spectrum back to its rounded coefficients.
RoundingReport finish_block(const BlockPlan &plan, std::size_t j, double *acc, unsigned threads) {
  retangle_real_spectrum(plan.n, acc, threads);
  transform(plan.n, -1, acc, threads);
  const double scale = 1.0 / static_cast<double>(plan.n); // exact: n is a power of two
  const std::size_t coefficients = block_coefficients(plan, j);
  if (threads <= 1) {
    return round_coefficients(plan.n, coefficients, acc, scale);
  }
  // In ranges, each rounded as the whole would be, their reports combined.
  const std::size_t pieces = 4 * static_cast<std::size_t>(threads);
  std::vector<RoundingReport> parts(pieces);
  run_tasks(threads, pieces, [&](std::size_t p) {
    const Range r = piece_of(plan.n, pieces, p, 512);
    if (r.begin < r.end) {
      const std::size_t inside = coefficients > r.begin ? coefficients - r.begin : 0;
      parts[p] = round_coefficients(r.end - r.begin, inside, acc + r.begin, scale);
    }
  });
  RoundingReport report;
  for (const RoundingReport &part : parts) {
    merge_report(report, part);
  }
  return report;
}

// The product in blocks at the plan's digit size K, into record.digits.
template <int K> class BlockProduct {
public:
  BlockProduct(const DigitCheck &check, const BlockPlan &plan, unsigned threads, Progress *progress)
      : a_(check.a()), b_(check.b()), plan_(plan), threads_(threads), progress_(progress) {}

  Outcome run(ProductResult &record, std::string &message) {
    PlannedWork work(progress_, blocks_work(plan_, threads_));
    WorkArray spectra(spectrum_slots(plan_) * plan_.n);
    WorkArray sums(plan_.band * plan_.n);
    if (spectra.empty() || sums.empty()) {
      message = "out of memory for the block spectra of " + sizes(a_.size(), b_.size());
      return Outcome::out_of_memory;
    }
    spectra_ = spectra.data();
    sums_ = sums.data();
    std::optional<Accumulator<K>> sum;
    try {
      sum.emplace(plan_.la + plan_.lb, plan_.piece, record.digits);
    } catch (const std::bad_alloc &) {
      message = "out of memory for the product of " + sizes(a_.size(), b_.size());
      return Outcome::out_of_memory;
    }
    if (plan_.stored) {
      transform_all();
      work.advance(kept_spectra_work(plan_));
    }
    reports_.assign(plan_.band, RoundingReport{});
    // A band's blocks, checked, are carried into the digits in order: at
    // once with every spectrum kept; in bands on one thread while the others
    // compute the first spectra of the next band, which leave the sums alone.
    std::function<void()> carry;
    for (std::size_t first = 0; first < plan_.blocks(); first += plan_.band) {
      const std::size_t count = std::min(plan_.band, plan_.blocks() - first);
      if (plan_.stored) {
        sum_stored_band(first, count);
      } else {
        sum_band(first, count, carry);
      }
      for (std::size_t t = 0; t < count; ++t) {
        const RoundingReport &report = reports_[t];
        if (report.max_distance > record.max_rounding_distance || std::isnan(report.max_distance)) {
          record.max_rounding_distance = report.max_distance;
        }
        if (!round_off_passes(report)) {
          return Outcome::failed;
        }
      }
      work.advance(band_work(plan_, first, count, threads_));
      carry = [this, &sum, first, count] {
        for (std::size_t t = 0; t < count; ++t) {
          const std::size_t j = first + t;
          const std::size_t coefficients = block_coefficients(plan_, j);
          const bool last = j + 1 == plan_.blocks();
          sum->add(j * plan_.piece, sums_ + t * plan_.n, coefficients,
                   last ? coefficients : plan_.piece);
        }
      };
      if (plan_.stored) {
        carry();
        carry = nullptr;
      }
    }
    if (carry) {
      carry();
    }
    spectra.release();
    sums.release();
    return sum->finish() ? Outcome::ok : Outcome::failed;
  }

private:
  // Spectrum slots: piece i of a in slot i; of b in slot pa + l (a's own
  // for a square). In bands, with a window of W = band + group - 1 slots:
  // b's pieces in slot l mod W, a's in slot W + i mod group.
  double *slot(std::size_t s) const {
    return spectra_ + s * plan_.n;
  }
  std::size_t a_slot(std::size_t i) const {
    return plan_.stored ? i : window_slots(plan_) + i % plan_.group;
  }
  std::size_t b_slot(std::size_t l) const {
    if (plan_.stored) {
      return plan_.square ? l : plan_.pa + l;
    }
    return l % window_slots(plan_);
  }
  const double *a_spectrum(std::size_t i) const {
    return slot(a_slot(i));
  }
  const double *b_spectrum(std::size_t l) const {
    return slot(b_slot(l));
  }

  // Every piece's spectrum, over the threads: one piece to each, or the
  // threads within each transform when there are fewer pieces than threads.
  void transform_all() {
    const std::size_t pieces = plan_.square ? plan_.pa : plan_.pa + plan_.pb;
    const auto one = [this](std::size_t s, unsigned threads) {
      double *out = slot(s);
      if (s < plan_.pa) {
        piece_spectrum<K>(a_, plan_.la, plan_, s, out, threads);
      } else {
        piece_spectrum<K>(b_, plan_.lb, plan_, s - plan_.pa, out, threads);
      }
    };
    if (pieces >= threads_) {
      run_tasks(threads_, pieces, [&](std::size_t s) { one(s, 1); });
    } else {
      for (std::size_t s = 0; s < pieces; ++s) {
        one(s, threads_);
      }
    }
  }

  // Blocks first ... first + count - 1 from the kept spectra. The sums go
  // over the spectra a stretch of kStretch doubles at a time, the threads
  // taking the stretches, so that the stretches of the band's sums stay in
  // the cache while every product of pieces is added into them; then the
  // blocks go back at once, the threads shared among them (finish_band()).
  void sum_stored_band(std::size_t first, std::size_t count) {
    constexpr std::size_t kStretch = 2048;
    const std::size_t last_block = first + count - 1;
    const std::size_t i_first = pieces_of_block(plan_, first).first;
    const std::size_t i_last = pieces_of_block(plan_, last_block).last;
    const std::size_t stretches = (plan_.n + kStretch - 1) / kStretch;
    run_tasks(threads_, stretches, [&](std::size_t c) {
      const std::size_t begin = c * kStretch;
      const std::size_t end = std::min(begin + kStretch, plan_.n);
      for (std::size_t t = 0; t < count; ++t) {
        double *acc = sums_ + t * plan_.n;
        std::fill(acc + begin, acc + end, 0.0);
      }
      for (std::size_t i = i_first; i <= i_last; ++i) {
        const std::size_t lo = first > i ? first - i : 0;
        const std::size_t hi = std::min(last_block - i, plan_.pb - 1);
        for (std::size_t l = lo; l <= hi; ++l) {
          multiply_add(a_spectrum(i), b_spectrum(l), sums_ + (i + l - first) * plan_.n, begin, end);
        }
      }
    });
    finish_band(first, count);
  }

  // The same blocks with the spectra computed for this band: the pieces of
  // a a group at a time, each group with the window of b's pieces that
  // meets the band with one of the group's, which moves down as the groups
  // go up. The spectra of a step are computed at once, the threads shared
  // among them; the sums then go over the spectra a stretch at a time as
  // from the kept spectra (short enough for the cache to hold the stretches
  // of the step's sums and spectra), those of the sums zeroed by the first
  // step. Every block adds its products in the same order as from the kept
  // spectra, so the bits are the same. A carry of the previous band's blocks
  // still to be done runs on a thread of its own beside the first step's
  // spectra.
  void sum_band(std::size_t first, std::size_t count, std::function<void()> &carry) {
    // The stretches of a step's spectra and sums, within half a megabyte of
    // cache: 2048 doubles but for long bands and large groups.
    const std::size_t touched = spectrum_slots(plan_) + plan_.band;
    const std::size_t stretch = std::clamp<std::size_t>(std::bit_floor(65536 / touched), 64, 2048);
    const std::size_t last_block = first + count - 1;
    const std::size_t i_first = pieces_of_block(plan_, first).first;
    const std::size_t i_last = pieces_of_block(plan_, last_block).last;
    const auto lo_of = [&](std::size_t i) { return first > i ? first - i : 0; };
    const auto hi_of = [&](std::size_t i) { return std::min(last_block - i, plan_.pb - 1); };
    const std::size_t stretches = (plan_.n + stretch - 1) / stretch;
    // b's pieces held: [held_lo, held_hi], none at first.
    std::size_t held_lo = 1;
    std::size_t held_hi = 0;
    std::vector<std::size_t> jobs; // a's piece i as i, b's piece l as pa + l
    for (std::size_t i0 = i_first; i0 <= i_last; i0 += plan_.group) {
      const std::size_t i1 = std::min(i0 + plan_.group - 1, i_last);
      const std::size_t lo = lo_of(i1);
      const std::size_t hi = hi_of(i0);
      jobs.clear();
      for (std::size_t i = i0; i <= i1; ++i) {
        jobs.push_back(i);
      }
      for (std::size_t l = lo; l <= hi; ++l) {
        if (held_lo > held_hi || l < held_lo || l > held_hi) {
          jobs.push_back(plan_.pa + l);
        }
      }
      held_lo = lo;
      held_hi = hi;
      // The limbs of one piece at a time over all the threads, so that the
      // digits of only one are read at once (those of operands in files are
      // then given back), then the transforms at once.
      const auto spectra = [&](unsigned threads) {
        for (const std::size_t s : jobs) {
          if (s < plan_.pa) {
            piece_limbs<K>(a_, plan_.la, plan_, s, slot(a_slot(s)), threads);
          } else {
            piece_limbs<K>(b_, plan_.lb, plan_, s - plan_.pa, slot(b_slot(s - plan_.pa)), threads);
          }
        }
        const std::size_t parallel = std::min<std::size_t>(jobs.size(), threads);
        const unsigned inner = static_cast<unsigned>(std::max<std::size_t>(threads / parallel, 1));
        run_tasks(static_cast<unsigned>(parallel), jobs.size(), [&](std::size_t job) {
          const std::size_t s = jobs[job];
          limbs_to_spectrum(plan_, slot(s < plan_.pa ? a_slot(s) : b_slot(s - plan_.pa)), inner);
        });
      };
      if (carry) {
        run_both(carry, [&] { spectra(std::max(threads_, 2u) - 1); });
        carry = nullptr;
      } else {
        spectra(threads_);
      }
      const bool zero = i0 == i_first;
      run_tasks(threads_, stretches, [&](std::size_t c) {
        const std::size_t begin = c * stretch;
        const std::size_t end = std::min(begin + stretch, plan_.n);
        if (zero) {
          for (std::size_t t = 0; t < count; ++t) {
            double *acc = sums_ + t * plan_.n;
            std::fill(acc + begin, acc + end, 0.0);
          }
        }
        for (std::size_t i = i0; i <= i1; ++i) {
          for (std::size_t l = lo_of(i); l <= hi_of(i); ++l) {
            multiply_add(a_spectrum(i), b_spectrum(l), sums_ + (i + l - first) * plan_.n, begin,
                         end);
          }
        }
      });
    }
    finish_band(first, count);
  }

  // The band's blocks back to their coefficients, at once over the threads.
  void finish_band(std::size_t first, std::size_t count) {
    const std::size_t parallel = std::min<std::size_t>(count, threads_);
    const unsigned inner = static_cast<unsigned>(std::max<std::size_t>(threads_ / parallel, 1));
    run_tasks(static_cast<unsigned>(parallel), count, [&](std::size_t t) {
      reports_[t] = finish_block(plan_, first + t, sums_ + t * plan_.n, inner);
    });
  }

  std::string_view a_;
  std::string_view b_;
  BlockPlan plan_;
  unsigned threads_;
  Progress *progress_;
  double *spectra_ = nullptr;
  double *sums_ = nullptr;
  std::vector<RoundingReport> reports_;
};

} // namespace

int block_limb_digits(std::size_t a_digits, std::size_t b_digits) {
  for (const BlockRule &rule : kBlockTable) {
    if (limb_count(std::min(a_digits, b_digits), rule.digits) <= rule.max_limbs) {
      return rule.digits;
    }
  }
  return kBlockTable[std::size(kBlockTable) - 1].digits;
}

BlockPlan block_plan(std::size_t a_digits, std::size_t b_digits, bool square, int k,
                     std::size_t piece, unsigned threads) {
  BlockPlan p;
  p.k = k;
  p.la = std::max<std::size_t>(limb_count(a_digits, k), 1);
  p.lb = std::max<std::size_t>(limb_count(b_digits, k), 1);
  p.square = square;
  if (piece == 0) {
    piece =
        std::clamp<std::size_t>(std::bit_ceil((std::max(p.la, p.lb) + 3) / 4), 2, kBlockPieceLimbs);
  }
  p.piece = piece;
  p.n = 2 * piece;
  p.pa = (p.la + piece - 1) / piece;
  p.pb = (p.lb + piece - 1) / piece;
  p.stored = true;
  p.band = std::clamp<std::size_t>(threads, 1, p.blocks());
  return p;
}

BlockPlan banded(BlockPlan plan, std::size_t band, std::size_t group) {
  plan.stored = false;
  plan.band = std::clamp<std::size_t>(band, 1, plan.blocks());
  plan.group = std::clamp<std::size_t>(group, 1, plan.pa);
  return plan;
}

std::size_t block_peak_bytes(const BlockPlan &plan) {
  const std::size_t doubles = (spectrum_slots(plan) + plan.band) * plan.n;
  const std::size_t digits = (plan.la + plan.lb) * static_cast<std::size_t>(plan.k);
  return doubles * sizeof(double) + digits + plan.piece * sizeof(std::int64_t);
}

namespace {

// The widest band, up to `most`, whose plan fits the budget (0: none), by
// bisection: the peak grows with the band.
std::size_t widest_band(const BlockPlan &plan, std::size_t most, std::size_t budget) {
  std::size_t lo = 0;
  std::size_t hi = most;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    BlockPlan p = plan;
    p.band = mid;
    if (block_peak_bytes(p) <= budget) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

} // namespace

BlockPlan fitting_plan(BlockPlan plan, std::size_t budget) {
  // Every spectrum kept, with fewer blocks at once than threads if need be;
  // otherwise bands, recomputing the spectra.
  if (const std::size_t band = widest_band(plan, plan.band, budget); band != 0) {
    plan.band = band;
    return plan;
  }
  plan.stored = false;
  plan.band = widest_band(plan, plan.blocks(), budget);
  return plan;
}

namespace {

// The forward transforms of pieces that a plan computes: each piece once
// with every spectrum kept; in bands, for each band, the pieces of a that
// meet it and the window of b's that meets them.
double forward_transforms(const BlockPlan &plan) {
  if (plan.stored) {
    return static_cast<double>(plan.square ? plan.pa : plan.pa + plan.pb);
  }
  const std::size_t bands = (plan.blocks() + plan.band - 1) / plan.band;
  if (bands > 4096) {
    // Far too many to count one by one, and far too slow to be chosen but
    // for want of another: about every pair of pieces once per band.
    const double pa = static_cast<double>(plan.pa);
    const double pb = static_cast<double>(plan.pb);
    return 2 * pa * pb / static_cast<double>(plan.band) + pa + pb;
  }
  double count = 0;
  for (std::size_t first = 0; first < plan.blocks(); first += plan.band) {
    const std::size_t last = std::min(first + plan.band, plan.blocks()) - 1;
    const PieceRange a = {pieces_of_block(plan, first).first, pieces_of_block(plan, last).last};
    const std::size_t b_lo = first > a.last ? first - a.last : 0;
    const std::size_t b_hi = std::min(last - a.first, plan.pb - 1);
    count += static_cast<double>(a.last - a.first + 1) + static_cast<double>(b_hi - b_lo + 1);
  }
  return count;
}

// How much faster `jobs` transforms at once go on `threads` threads than on
// one: the engine's threaded transform gains about a fifth of a thread for
// each thread beyond the first, separate transforms on threads of their own
// nearly a thread each, up to about 0.6 of the threads in all, where the
// memory limits them (tools/budget_times.sh shows the effect).
double transform_speedup(std::size_t jobs, unsigned threads) {
  const double t = static_cast<double>(threads);
  const double j = std::min(static_cast<double>(std::max<std::size_t>(jobs, 1)), t);
  return std::max(1.0, std::min(j * (1 + 0.2 * (t / j - 1)), 0.6 * t));
}

// The time a plan takes on `threads` threads, in seconds, roughly: its
// transforms (with the limbs and the untangling or the rounding), the
// forward ones in steps of the group's pieces and the new ones of the
// window (all pieces at once with every spectrum kept), the backward ones a
// band at a time; and the products of spectra, which go at the speed of
// memory: in bands, a step of a group of G pieces reads and writes the
// band's B sums, reads the window and the group, and adds G B products. The
// figures are those of one core of an AVX-512 machine of 2026; the memory's
// bandwidth lets the threads speed up the products of spectra far less than
// the transforms. Only the comparison of plans counts.
double estimated_seconds(const BlockPlan &plan, unsigned threads) {
  constexpr double kTransformNs = 0.45; // per double and level of the transform
  constexpr double kLinearNs = 3.0;     // per double: limbs and untangling or rounding
  constexpr double kByteNs = 0.04;      // per byte of the products' memory traffic
  const double n = static_cast<double>(plan.n);
  const double per_transform = n * (kTransformNs * std::log2(n) + kLinearNs);
  const std::size_t forward_jobs = plan.stored ? plan.pa + plan.pb : 2 * plan.group;
  const double transforms =
      forward_transforms(plan) / transform_speedup(forward_jobs, threads) +
      static_cast<double>(plan.blocks()) / transform_speedup(plan.band, threads);
  const double band = static_cast<double>(plan.band);
  const double group = static_cast<double>(plan.group);
  const double bytes_per_product =
      plan.stored ? 16 + 16 / band : 16 * (3 * band + 2 * group - 1) / (group * band);
  const double pairs = static_cast<double>(plan.pa) * static_cast<double>(plan.pb);
  const double products = pairs * static_cast<double>(plan.piece) * bytes_per_product * kByteNs;
  return 1e-9 *
         (transforms * per_transform + products / std::min(static_cast<double>(threads), 4.0));
}

} // namespace

BlockPlan choose_block_plan(std::size_t a_digits, std::size_t b_digits, bool square, int k,
                            const MultiplyOptions &options, std::size_t budget) {
  const BlockPlan whole = block_plan(a_digits, b_digits, square, k, options.block_piece_limbs, 1);
  const unsigned threads = threads_for(whole.n * whole.blocks(), options.threads);
  if (options.block_band != 0) {
    // Bands asked for: of that many blocks, two pieces of a at a time from
    // bands of two blocks.
    const BlockPlan plan = block_plan(a_digits, b_digits, square, k, whole.piece, threads);
    return banded(plan, options.block_band, options.block_band >= 2 ? 2 : 1);
  }
  // Pieces from the one asked for, or from the longest allowed (a quarter of
  // the longer operand's limbs at most, and no longer than the shorter one,
  // so that the transforms stay within the lengths of the whole product's
  // table for the same largest coefficient) down to block_plan()'s own
  // choice, and for each the plans that fit: every spectrum kept, or bands
  // of the widest band for groups of 1 to 16 pieces. The fastest by estimate
  // wins, among those that keep every spectrum if any does. Shorter pieces
  // would sum more products in step: at 3 digits and 2^26 limbs, pieces of
  // 2^18 limbs come to 0.056 (doc/roundoff.md).
  const std::size_t shortest = whole.piece;
  std::size_t piece = whole.piece;
  if (options.block_piece_limbs == 0) {
    piece = std::clamp<std::size_t>(std::bit_ceil((std::max(whole.la, whole.lb) + 3) / 4), 2,
                                    kBlockMaxPieceLimbs);
    piece = std::max(std::min(piece, std::bit_ceil(std::min(whole.la, whole.lb))), whole.piece);
  }
  BlockPlan best;
  best.band = 0;
  double best_seconds = 0;
  // Every spectrum kept wherever that fits: it transforms each piece once,
  // which bands can at best equal.
  const auto consider = [&](const BlockPlan &plan) {
    if (plan.band == 0 || (best.band != 0 && best.stored && !plan.stored)) {
      return;
    }
    const double seconds = estimated_seconds(plan, threads);
    if (best.band == 0 || (plan.stored && !best.stored) || seconds < best_seconds) {
      best = plan;
      best_seconds = seconds;
    }
  };
  for (; piece >= shortest; piece /= 2) {
    const BlockPlan kept = block_plan(a_digits, b_digits, square, k, piece, threads);
    if (BlockPlan plan = kept; (plan.band = widest_band(kept, kept.band, budget)) != 0) {
      consider(plan);
    }
    for (std::size_t group = 1; group <= std::min<std::size_t>(16, kept.pa); ++group) {
      BlockPlan plan = banded(kept, 1, group);
      plan.band = widest_band(plan, plan.blocks(), budget);
      consider(plan);
    }
  }
  if (best.band == 0) {
    // Nothing fits: the plan of the shortest piece, band 0.
    best = banded(block_plan(a_digits, b_digits, square, k, shortest, threads), 1);
    best.band = 0;
  }
  return best;
}

DigitSizes blocks_sizes(const DigitCheck &check, const MultiplyOptions &options,
                        std::size_t budget) {
  const std::string_view a = check.a();
  const std::string_view b = check.b();
  const bool square = a == b;
  const unsigned requested = options.threads;
  const auto plan_at = [a, b, square, options, budget](int k) {
    return choose_block_plan(a.size(), b.size(), square, k, options, budget);
  };
  return {[plan_at](int k) { return k <= kBlockTable[0].digits ? plan_at(k).n : 0; },
          [&check, plan_at, requested, a, b, progress = options.progress](
              int k, std::size_t, ProductResult &record, std::string &message) {
            const BlockPlan plan = plan_at(k);
            if (plan.band == 0) {
              message = "not enough memory for even one block of " + sizes(a.size(), b.size());
              return Outcome::out_of_memory;
            }
            const unsigned threads = threads_for(plan.n * plan.blocks(), requested);
            Outcome outcome = Outcome::failed;
            // Blocks start at the table's sizes and fall back from there.
            switch (k) {
            case 1:
              outcome = BlockProduct<1>(check, plan, threads, progress).run(record, message);
              break;
            case 2:
              outcome = BlockProduct<2>(check, plan, threads, progress).run(record, message);
              break;
            case 3:
              outcome = BlockProduct<3>(check, plan, threads, progress).run(record, message);
              break;
            default:
              outcome = BlockProduct<4>(check, plan, threads, progress).run(record, message);
              break;
            }
            if (outcome == Outcome::ok && !check.passes(record.digits)) {
              outcome = Outcome::failed;
            }
            return outcome;
          }};
}

} // namespace fftmul
