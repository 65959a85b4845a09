// Prints the accuracy of the transform engine at every length from 4 to 2^20
// doubles, both directions, against the long-double oracle: the seeded random
// data and the measure of the test suite's accuracy test, which asserts at
// most 6 error units at every length.
//
//   engine_accuracy [LOG2MAX]   (default 20)
//
// Columns: the length in doubles, the direction, the largest error of an
// output point, that error over the largest output and over |x|_2, and in
// error units (eps sqrt(log2 N) |x|_2).
#include <cstdio>
#include <cstdlib>

#include "tests/support/engine_support.h"

int main(int argc, char **argv) {
  const int log2_max = argc > 1 ? std::atoi(argv[1]) : 20;
  if (log2_max < 2 || log2_max > 30) {
    std::fprintf(stderr, "usage: %s [LOG2MAX], 2 to 30\n", argv[0]);
    return 2;
  }
  std::printf("%9s %9s %12s %12s %12s %12s\n", "n", "direction", "max err", "err/max|X|",
              "err/|x|_2", "err units");
  for (int b = 2; b <= log2_max; ++b) {
    const int n = 1 << b;
    for (const test_support::TransformAccuracy &row :
         test_support::transform_accuracy(n, 300 + static_cast<unsigned>(n))) {
      if (!row.guards_intact || row.any_nan) {
        std::fprintf(stderr, "%d doubles, direction %d: a guard changed or a NaN came out\n", n,
                     row.direction);
        return 1;
      }
      std::printf("%9d %9d %12.3Le %12.3Le %12.3Le %12.3Lf\n", n, row.direction, row.max_error,
                  row.max_error / row.max_output, row.max_error / row.input_norm,
                  row.max_error / row.unit);
    }
  }
  return 0;
}
