// Radix-4 decimation-in-frequency stages with run-time twiddle factors.
#ifndef FFT_STAGES_STAGES_H
#define FFT_STAGES_STAGES_H

namespace fft_internal {

// Plain block of n doubles (n >= 32) -> quarters plain, odd, plain, plain.
void fft_stage(int n, double *a);
// fft_stage applied to the conjugate of the block.
void fft_stage_first_conj(int n, double *a);
// Odd block of n doubles (n >= 32) -> quarters plain, odd, plain, odd.
void fft_stage_odd(int n, double *a);

// The plain stage in parts, for callers that spread one stage over threads.
//
// The stage's butterflies come in segments of its twiddle generator: segment r
// serves the front indices j = 64·r + 1 to 64·r + 64 (segment 0 also j = 0;
// the last segment ends with N/8 - 1 and the middle index N/8) together with
// their mirrors q - j, and starts from fresh platform values at its anchor
// 64·r. Segments share no data and no running factor, so the parts of a
// stage, run in any order or at once on disjoint segments, give the bits of
// the whole stage. A block of n doubles has fft_stage_segments(n) segments:
// one up to 1024 doubles, n/1024 above.
//
// fft_stage_part runs the segments first/64 to (first + count)/64 - 1, cut at
// the last one; first and count are multiples of 64, counted in front indices.
// Each part calls the platform's cosine and sine at θ for its constants and
// at the anchor of each of its segments but the first segment of the stage,
// always the cosine first.
int fft_stage_segments(int n);
void fft_stage_part(int n, double *a, int first, int count);
// The same for fft_stage_first_conj and fft_stage_odd.
void fft_stage_first_conj_part(int n, double *a, int first, int count);
void fft_stage_odd_part(int n, double *a, int first, int count);

// A block's stage and its four quarters' stages in one pass over memory, in
// ranges of the quarters' segments (stage_pair.h has how), for blocks of
// n >= 2^14 doubles. The form is the block's stage: fft_stage,
// fft_stage_first_conj or fft_stage_odd; the quarters take theirs by their
// kinds (tree.h). Cut [0, fft_stage_segments(n / 4)) into ranges; run
// fft_stage_pair_cut at every cut between two ranges, then
// fft_stage_pair_part on every range: each call in any order or at once on
// different threads, but every cut before any range, gives the bits of the
// block's stage followed by its quarters' stages.
enum class stage_form { plain, plain_conj, odd };
void fft_stage_pair_cut(stage_form form, int n, double *a, int cut);
void fft_stage_pair_part(stage_form form, int n, double *a, int first, int end);

} // namespace fft_internal

#endif
