// Fixed reorderings of 8 and 16 points, the last step of the transforms of 16
// and 32 doubles. The kernels before them leave the forward transform in
// bit-reversed order; the plain routines bring it into natural order, and the
// _negated routines put the forward value of frequency (-k) mod N at position
// k, which is the backward transform at k.
//
// Every routine is a fixed sequence of point moves: both doubles of a point
// move together and unchanged, a swap or cycle keeps in locals only the point
// whose place it overwrites first, and points that stay are never touched.
#include "fft/reorder/reorder.h"

namespace fft_internal {

// Position k receives point br(k): swaps 1 <-> 4 and 3 <-> 6; 0, 2, 5 and 7 stay.
void fft_bitrev8(double *a) {
  // 1 <-> 4
  const double p1r = a[2];
  const double p1i = a[3];
  a[2] = a[8];
  a[3] = a[9];
  a[8] = p1r;
  a[9] = p1i;
  // 3 <-> 6
  const double p3r = a[6];
  const double p3i = a[7];
  a[6] = a[12];
  a[7] = a[13];
  a[12] = p3r;
  a[13] = p3i;
}

// Position k receives point br((-k) mod 8): two cycles, an arrow p <- q
// meaning that position p receives the point from position q; only point 0
// stays.
void fft_bitrev8_negated(double *a) {
  // 1 <- 7 <- 4 <- 1
  const double p1r = a[2];
  const double p1i = a[3];
  a[2] = a[14];
  a[3] = a[15];
  a[14] = a[8];
  a[15] = a[9];
  a[8] = p1r;
  a[9] = p1i;
  // 2 <- 3 <- 5 <- 6 <- 2
  const double p2r = a[4];
  const double p2i = a[5];
  a[4] = a[6];
  a[5] = a[7];
  a[6] = a[10];
  a[7] = a[11];
  a[10] = a[12];
  a[11] = a[13];
  a[12] = p2r;
  a[13] = p2i;
}

// Position k receives point br(k): six swaps; 0, 6, 9 and 15 stay.
void fft_bitrev16(double *a) {
  // 1 <-> 8
  const double p1r = a[2];
  const double p1i = a[3];
  a[2] = a[16];
  a[3] = a[17];
  a[16] = p1r;
  a[17] = p1i;
  // 2 <-> 4
  const double p2r = a[4];
  const double p2i = a[5];
  a[4] = a[8];
  a[5] = a[9];
  a[8] = p2r;
  a[9] = p2i;
  // 3 <-> 12
  const double p3r = a[6];
  const double p3i = a[7];
  a[6] = a[24];
  a[7] = a[25];
  a[24] = p3r;
  a[25] = p3i;
  // 5 <-> 10
  const double p5r = a[10];
  const double p5i = a[11];
  a[10] = a[20];
  a[11] = a[21];
  a[20] = p5r;
  a[21] = p5i;
  // 7 <-> 14
  const double p7r = a[14];
  const double p7i = a[15];
  a[14] = a[28];
  a[15] = a[29];
  a[28] = p7r;
  a[29] = p7i;
  // 11 <-> 13
  const double p11r = a[22];
  const double p11i = a[23];
  a[22] = a[26];
  a[23] = a[27];
  a[26] = p11r;
  a[27] = p11i;
}

// Position k receives point br((-k) mod 16): two cycles (p <- q as above);
// only point 0 stays.
void fft_bitrev16_negated(double *a) {
  // 1 <- 15 <- 8 <- 1
  const double p1r = a[2];
  const double p1i = a[3];
  a[2] = a[30];
  a[3] = a[31];
  a[30] = a[16];
  a[31] = a[17];
  a[16] = p1r;
  a[17] = p1i;
  // 2 <- 7 <- 9 <- 14 <- 4 <- 3 <- 11 <- 10 <- 6 <- 5 <- 13 <- 12 <- 2
  const double p2r = a[4];
  const double p2i = a[5];
  a[4] = a[14];
  a[5] = a[15];
  a[14] = a[18];
  a[15] = a[19];
  a[18] = a[28];
  a[19] = a[29];
  a[28] = a[8];
  a[29] = a[9];
  a[8] = a[6];
  a[9] = a[7];
  a[6] = a[22];
  a[7] = a[23];
  a[22] = a[20];
  a[23] = a[21];
  a[20] = a[12];
  a[21] = a[13];
  a[12] = a[10];
  a[13] = a[11];
  a[10] = a[26];
  a[11] = a[27];
  a[26] = a[24];
  a[27] = a[25];
  a[24] = p2r;
  a[25] = p2i;
}

} // namespace fft_internal
