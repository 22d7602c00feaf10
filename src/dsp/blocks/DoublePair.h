#pragma once

#include <immintrin.h>

namespace DSP::Filter {

/// Two channels' doubles side by side in one register, the first channel in the low lane. Every
/// operation rounds each lane exactly as the same operation on a double does, so two filters run
/// together give the samples each would give alone; only the branches become selections. Always
/// inlined: the filters' AVX loops use them too.
struct DoublePair {
    __m128d v;
};

#define TESSALY_PAIR_OP [[gnu::always_inline]] inline DoublePair
TESSALY_PAIR_OP operator+(DoublePair a, DoublePair b) noexcept { return {_mm_add_pd(a.v, b.v)}; }
TESSALY_PAIR_OP operator-(DoublePair a, DoublePair b) noexcept { return {_mm_sub_pd(a.v, b.v)}; }
TESSALY_PAIR_OP operator*(DoublePair a, DoublePair b) noexcept { return {_mm_mul_pd(a.v, b.v)}; }
TESSALY_PAIR_OP operator/(DoublePair a, DoublePair b) noexcept { return {_mm_div_pd(a.v, b.v)}; }
TESSALY_PAIR_OP operator+(DoublePair a, double b) noexcept { return a + DoublePair{_mm_set1_pd(b)}; }
TESSALY_PAIR_OP operator-(DoublePair a, double b) noexcept { return a - DoublePair{_mm_set1_pd(b)}; }
TESSALY_PAIR_OP operator*(double a, DoublePair b) noexcept { return DoublePair{_mm_set1_pd(a)} * b; }
TESSALY_PAIR_OP operator*(DoublePair a, double b) noexcept { return a * DoublePair{_mm_set1_pd(b)}; }
TESSALY_PAIR_OP operator/(double a, DoublePair b) noexcept { return DoublePair{_mm_set1_pd(a)} / b; }
TESSALY_PAIR_OP operator/(DoublePair a, double b) noexcept { return a / DoublePair{_mm_set1_pd(b)}; }
TESSALY_PAIR_OP operator+(double a, DoublePair b) noexcept { return DoublePair{_mm_set1_pd(a)} + b; }
TESSALY_PAIR_OP operator-(double a, DoublePair b) noexcept { return DoublePair{_mm_set1_pd(a)} - b; }
TESSALY_PAIR_OP operator-(DoublePair a) noexcept { return {_mm_xor_pd(a.v, _mm_set1_pd(-0.0))}; }
TESSALY_PAIR_OP Sqrt(DoublePair a) noexcept { return {_mm_sqrt_pd(a.v)}; }
#undef TESSALY_PAIR_OP

} // namespace DSP::Filter
