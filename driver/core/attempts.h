// What every product strategy shares above the limb layer: the record of a
// product and its options, the checks that an attempt's product must pass,
// the failures, and the attempts at smaller and smaller digit sizes.
#ifndef DRIVER_CORE_ATTEMPTS_H
#define DRIVER_CORE_ATTEMPTS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "driver/core/digit_store.h"
#include "driver/core/limbs.h"
#include "driver/core/progress.h"
#include "driver/core/verify.h"

namespace fftmul {

enum class ProductStatus {
  ok,
  too_large, // the product needs a longer transform than the engine serves
  // The working arrays could not be allocated, or no strategy's estimated
  // peak fits the memory budget (refused before any work, the message naming
  // the least budget that would do).
  out_of_memory,
  unverified, // no digit size gave a product that passed every check
  // The temporary file for the product's digits could not be made, mapped
  // or given room.
  storage_failed,
};

struct ProductResult {
  ProductStatus status = ProductStatus::ok;
  bool negative = false; // never set for a zero product
  // Most significant first, no leading zeros; "0" for zero. In memory, or in
  // a temporary file when the product does not fit the budget beside its
  // working arrays.
  DigitStore digits;
  std::string message; // one line describing the failure when status != ok
  // How the product is computed and why, in one line (the program's
  // --verbose); empty for a product refused up front.
  std::string plan;
  // How the product was found, for measurements; the command line does not
  // use them. They describe the last attempt: the one that gave the digits,
  // or the last one tried when status != ok. A zero operand makes no attempt
  // and leaves them at 0.
  int attempts = 0;                  // convolutions computed, retries included
  int limb_digits = 0;               // decimal digits per limb
  std::size_t transform_doubles = 0; // length of the transform, in doubles
  // The largest distance of a convolution value to its nearest integer; 0 when
  // the attempt ran out of memory before its convolution.
  double max_rounding_distance = 0;
};

// A check of a product's digits against the operands' digits (magnitudes,
// most significant first, no leading zeros); true accepts the product.
using ProductCheck = bool (*)(std::string_view a, std::string_view b, std::string_view product);

struct MultiplyOptions {
  // Decimal digits per limb; 0 chooses by length. A fixed size that fails
  // verification still falls back to smaller sizes.
  int limb_digits = 0;
  // The smallest digit size that the retries fall back to (at least 1); a
  // product that fails its checks at every size from the start down to this
  // one ends unverified.
  int min_limb_digits = 1;
  // The check that an attempt's product must pass after its round-off checks,
  // in place of the residue check; null keeps the residue check, which the
  // program uses. Tests hand in others to show each check refusing a wrong
  // product on its own.
  ProductCheck check = nullptr;
  // Threads for the product (the program's --threads): 0 chooses, using
  // available_threads() for products long enough to gain from them and one
  // thread for short ones; 1 or more uses that many at most (see
  // threads_for()). The product's digits are the same for every number of
  // threads.
  unsigned threads = 0;
  // Transforms of this many doubles and more (0: the default, 2^24) compute
  // the product as a cyclic and a negacyclic convolution of half the length,
  // which needs three arrays of half the length instead of two of the whole;
  // tests lower it to reach that path with short operands.
  std::size_t halves_from_doubles = 0;
  // The bytes the whole process may take for the product, the operands'
  // digits included; 0 is default_memory_budget() (memory.h). The fastest
  // strategy whose estimated peak fits is taken.
  std::size_t memory_budget = 0;
  // Products of two long operands in blocks (blocks.h) even when another
  // strategy fits, at limb_digits (up to 4) when it is set; tests set it
  // with a small piece size to reach many blocks with short operands.
  bool blocks = false;
  // Limbs per piece of the blocks, a power of two from 2 up; 0 chooses.
  std::size_t block_piece_limbs = 0;
  // Blocks summed at once from spectra computed again for each band; 0
  // keeps every spectrum when the budget allows.
  std::size_t block_band = 0;
  // Where the strategies report their work as it advances (the program's
  // progress bar); null reports nothing.
  Progress *progress = nullptr;
  // The product's digits in a temporary file (digit_store.h) even when the
  // budget holds them, for the strategies that can write them there (all
  // but the whole product); tests set it to reach that path with short
  // operands.
  bool digits_in_file = false;
};

// The most threads a product uses, whatever it is asked for.
inline constexpr unsigned kMaxProductThreads = 4096;

// The threads that a product of this transform length (in doubles) uses for
// `requested` threads, as MultiplyOptions::threads says: 0 chooses; otherwise
// at most `requested`, kMaxProductThreads, and one for each 4096 doubles.
unsigned threads_for(std::size_t transform_doubles, unsigned requested);

// A value further than this from the nearest integer fails the product. A
// coefficient rounds right while its error is below 1/2, but an error past
// 1/2 shows as a distance below 1/2, so the largest distance seen must stay
// well clear of it: at half of 1/2, the errors of the worst coefficients are
// within a factor of 2 of going wrong unseen, and the product is computed
// again with smaller digits. The digit table keeps the measured worst case at
// a quarter of this.
inline constexpr double kMaxRoundingDistance = 0.25;

// Whether rounded coefficients pass the round-off checks: every distance to
// the nearest integer within kMaxRoundingDistance (a NaN fails), every
// magnitude below 2^53, and nothing beyond the coefficients.
bool round_off_passes(const RoundingReport &report);

// The check of an attempt's digits against the operands a and b (magnitudes
// without leading zeros), the same for every attempt of a product: the
// residue check, with the operands' residues computed once, over threads, or
// the check handed in instead.
class DigitCheck {
public:
  DigitCheck(std::string_view a, std::string_view b, ProductCheck instead, unsigned threads);

  std::string_view a() const {
    return a_;
  }
  std::string_view b() const {
    return b_;
  }
  ProductCheck replacement() const {
    return replacement_;
  }
  // The threads the check, and the product it checks, may use.
  unsigned threads() const {
    return threads_;
  }

  // Whether the product's digits pass.
  bool passes(std::string_view product) const;

private:
  std::string_view a_;
  std::string_view b_;
  ProductCheck replacement_;
  unsigned threads_;
  Residues ra_{};
  Residues rb_{};
};

// How an attempt at one digit size ends.
enum class Outcome {
  ok,            // the digits passed every check
  failed,        // a check failed: smaller digits may pass
  out_of_memory, // the product ends: the memory is not there
  unverified,    // the product ends: a part of it failed at every size
};

// "operands of A and B digits", for messages.
std::string sizes(std::size_t a_digits, std::size_t b_digits);

// The message of a product that no digit size from `first` down to `last`
// verified.
std::string unverified_message(int first, int last, std::size_t a_digits, std::size_t b_digits);

// A failed product with no attempt made.
ProductResult failure(ProductStatus status, std::string message);

// A failed product that keeps the record of the attempts made, without digits.
ProductResult failed_after(ProductResult record, ProductStatus status, std::string message);

// A product computed at one digit size after another: `length(k)` is the
// transform length, in doubles, of the attempt at k digits (0 when there is
// none, and then none at smaller sizes either), and `attempt(k, n, record,
// message)` computes the product at k digits into record.digits, or sets the
// message when it ends the product.
struct DigitSizes {
  std::function<std::size_t(int k)> length;
  std::function<Outcome(int k, std::size_t n, ProductResult &record, std::string &message)> attempt;
};

// The attempts at k = first, first - 1, ... down to last, until one is ok or
// one ends the product. Each is counted in the record, whose digit size and
// transform length are the attempt's and whose largest rounding distance
// starts at 0 for it. `a_digits` and `b_digits` are the product's, for the
// messages. The attempts write into `digits` (a store made by in_file() keeps
// them in its file).
ProductResult run_attempts(int first, int last, std::size_t a_digits, std::size_t b_digits,
                           const DigitSizes &sizes_of, DigitStore digits = {});

} // namespace fftmul

#endif
