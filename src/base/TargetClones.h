#pragma once

/// Marks a hot function to be compiled twice, for the baseline x86-64 processor and for one with AVX2,
/// the loader choosing one when the module loads. AVX2 brings wider and three-operand vector
/// instructions but no fused multiply-add, and the build never contracts one (-ffp-contract=off), so
/// both copies round every operation alike and give the same results to the bit.
///
/// ThreadSanitizer builds take the baseline copy only: the loader runs the choosing function while it
/// relocates, before the sanitizer's runtime is set up, and the instrumented chooser crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TESSALY_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSALY_AVX2_CLONES
#endif
