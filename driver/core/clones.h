// The attribute of the multiplier's vector loops that are compiled for AVX2
// as well as for the baseline, the copy chosen by the processor's features
// when the program is loaded (an ifunc).
#ifndef DRIVER_CORE_CLONES_H
#define DRIVER_CORE_CLONES_H

// ThreadSanitizer instruments an ifunc's resolver, which the loader runs
// before the sanitizer's run time is set up, and the program then faults
// before main: its builds keep the baseline copy alone (the same values:
// the copies do the same operations, only in other registers).
#if defined(__SANITIZE_THREAD__)
#define FFTMUL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FFTMUL_THREAD_SANITIZER 1
#endif
#endif

#ifdef FFTMUL_THREAD_SANITIZER
#define FFTMUL_AVX2_CLONES
#else
#define FFTMUL_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

#endif
