/* A C program linked statically against the engine's static library (libfftmul-fft.a) with -lm
 * -pthread and nothing else: it calls every function of fft.h, and runs the threaded transform
 * where its threads cannot be had (an address-space limit too tight for a thread's stack), with far
 * more threads than the work, from two threads at once and in a child after fork. Every threaded
 * result must have the bits of fft_complex. Prints the first failure and exits 1. */
#define _GNU_SOURCE
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fft/fft.h"

enum { kN = 1 << 20 }; /* doubles: long enough for threads */

static double input[kN];
static double expected[kN];

static int failures;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "static C program: %s\n", what);
    ++failures;
  }
}

/* fft_complex_threads on a copy of the input gives the bits of fft_complex. */
static int threaded_matches(double *scratch, int threads) {
  memcpy(scratch, input, sizeof input);
  fft_complex_threads(kN, 1, scratch, threads);
  return memcmp(scratch, expected, sizeof expected) == 0;
}

static void *threaded_on_a_thread(void *result) {
  double *scratch = malloc(sizeof input);
  *(int *)result = scratch != NULL && threaded_matches(scratch, 8);
  free(scratch);
  return NULL;
}

/* The address space in use now, in bytes. */
static size_t address_space(void) {
  FILE *f = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f != NULL) {
    if (fscanf(f, "%lu", &pages) != 1) {
      pages = 0;
    }
    fclose(f);
  }
  return (size_t)pages * (size_t)sysconf(_SC_PAGESIZE);
}

int main(void) {
  check(strcmp(fft_version(), FFT_VERSION_STRING) == 0, "fft_version is not the header's");

  /* The 4-point transform of (1, 0, 0, 0) is all ones; 6 doubles are refused. */
  double four[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  fft_complex(8, 1, four);
  check(four[0] == 1 && four[2] == 1 && four[4] == 1 && four[6] == 1 && four[7] == 0,
        "fft_complex of a unit impulse");
  check(fft_complex_checked(8, -1, four) == 0 && four[0] == 4 && four[2] == 0,
        "fft_complex_checked backward");
  check(fft_complex_checked(6, 1, four) == -1, "fft_complex_checked served 6 doubles");

  /* Real values 1, 2, 3, 4: spectrum 10, -2 - 2i, -2 (positive exponent: the
   * conjugate of the usual -2 + 2i), and back to 4 times the values. */
  const double values[4] = {1, 2, 3, 4};
  double spectrum[6];
  double back[4];
  check(fft_real_forward(4, values, spectrum) == 0 && spectrum[0] == 10 && spectrum[2] == -2 &&
            spectrum[3] == -2 && spectrum[4] == -2,
        "fft_real_forward");
  check(fft_real_backward(4, spectrum, back) == 0 && back[0] == 4 && back[3] == 16,
        "fft_real_backward");

  /* The same through the transforms of either sign. */
  check(fft_real_to_complex(4, FFT_FORWARD, values, spectrum, 2) == 0 && spectrum[3] == -2,
        "fft_real_to_complex forward");
  check(fft_complex_to_real(4, FFT_BACKWARD, spectrum, back, 2) == 0 && back[0] == 4 &&
            back[3] == 16,
        "fft_complex_to_real backward");
  check(fft_real_to_complex(4, FFT_BACKWARD, values, spectrum, 2) == 0 && spectrum[3] == 2,
        "fft_real_to_complex backward");

  /* Unit impulses: two 2-point transforms in a batch, a 2 x 2 and a
   * 2 x 2 x 2 transform, each all ones; a real 2 x 4 transform there and
   * back, 8 times the impulse. */
  double batch[8] = {1, 0, 0, 0, 1, 0, 0, 0};
  check(fft_complex_many(4, 2, 2, 4, FFT_FORWARD, batch, NULL, 0, 2) == 0 && batch[2] == 1 &&
            batch[6] == 1,
        "fft_complex_many");
  double work[8];
  double grid[16] = {1};
  check(fft_complex_2d(2, 4, FFT_FORWARD, grid, work, 8, 2) == 0 && grid[0] == 1 && grid[2] == 1 &&
            grid[4] == 1 && grid[6] == 1,
        "fft_complex_2d");
  double cube[16] = {1};
  int ones = fft_complex_3d(2, 2, 4, FFT_BACKWARD, cube, work, 8, 2) == 0;
  for (int k = 0; k < 16; k += 2) {
    ones = ones && cube[k] == 1 && cube[k + 1] == 0;
  }
  check(ones, "fft_complex_3d");
  double real_grid[12] = {1};
  int spread = fft_real_to_complex_2d(2, 4, FFT_FORWARD, real_grid, work, 8, 2) == 0;
  for (int k = 0; k < 12; k += 2) {
    spread = spread && real_grid[k] == 1 && real_grid[k + 1] == 0;
  }
  check(spread, "fft_real_to_complex_2d");
  check(fft_complex_to_real_2d(2, 4, FFT_BACKWARD, real_grid, work, 8, 2) == 0 &&
            real_grid[0] == 8 && real_grid[1] == 0 && real_grid[6] == 0,
        "fft_complex_to_real_2d");

  unsigned long long seed = 88172645463325252ull;
  for (int i = 0; i < kN; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    input[i] = (double)(seed >> 11) / 9007199254740992.0 - 0.5;
  }
  memcpy(expected, input, sizeof input);
  fft_complex(kN, 1, expected);
  double *scratch = malloc(sizeof input);
  if (scratch == NULL) {
    fprintf(stderr, "static C program: no memory for the test\n");
    return 1;
  }

  /* Before any worker exists, under a limit that leaves no room for a
   * thread's stack: the calling thread does all the work. */
  struct rlimit old;
  check(getrlimit(RLIMIT_AS, &old) == 0, "getrlimit");
  struct rlimit tight = old;
  tight.rlim_cur = address_space() + (64 << 10);
  check(setrlimit(RLIMIT_AS, &tight) == 0, "setrlimit");
  check(threaded_matches(scratch, 8), "threaded transform under an address-space limit");
  check(setrlimit(RLIMIT_AS, &old) == 0, "setrlimit back");

  check(fft_complex_threads_checked(6, 1, scratch, 8) == -1,
        "fft_complex_threads_checked served 6 doubles");
  memcpy(scratch, input, sizeof input);
  check(fft_complex_threads_checked(kN, 1, scratch, 8) == 0 &&
            memcmp(scratch, expected, sizeof expected) == 0,
        "fft_complex_threads_checked");

  const int counts[] = {2, 8, 4096, INT_MAX};
  for (size_t c = 0; c < sizeof counts / sizeof counts[0]; ++c) {
    char what[64];
    snprintf(what, sizeof what, "threaded transform on %d threads", counts[c]);
    check(threaded_matches(scratch, counts[c]), what);
  }

  /* Two callers at once. */
  pthread_t other;
  int other_ok = 0;
  if (pthread_create(&other, NULL, threaded_on_a_thread, &other_ok) == 0) {
    check(threaded_matches(scratch, 8), "threaded transform beside another caller");
    pthread_join(other, NULL);
    check(other_ok, "threaded transform of the other caller");
  }

  /* A child after fork, with the parent's workers started. */
  const pid_t child = fork();
  if (child == 0) {
    _exit(threaded_matches(scratch, 8) && threaded_matches(scratch, 3) ? 0 : 1);
  }
  int status = 0;
  check(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0,
        "threaded transform in a child after fork");
  check(threaded_matches(scratch, 8), "threaded transform in the parent after fork");

  free(scratch);
  return failures == 0 ? 0 : 1;
}
