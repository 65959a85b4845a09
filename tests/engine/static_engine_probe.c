/* A shared object of someone else's that links the static engine: it calls
 * the engine through its public functions and must export only its own name
 * and those the engine declares public, none of the engine's internals. */
#include "fft/fft.h"

int static_engine_probe(double *a) {
  return fft_complex_checked(8, 1, a);
}
