#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE__) && defined(__x86_64__)
#include <immintrin.h>
#endif

/// The harmony delegate's arithmetic on lanes of four floats: one lane for each voice, so that one pass of
/// vector arithmetic advances every voice, and the logarithm and exponential of HarmonyDelegate::fastLn and
/// fastExp lane by lane with the same results. Any thread; nothing here has state.
namespace DSP::AutoHarmonize::HarmonyLanes {

// 2^23 / ln 2 and the exponent bias, slightly lowered so that the two approximations invert each other.
inline constexpr float kLogScale = 12102203.0f;
inline constexpr float kLogOffset = 1065292800.0f;
// The bit pattern of +infinity.
inline constexpr float kInfinityBits = 2139095040.0f;

using Lanes = float __attribute__((vector_size(16)));
using IntLanes = int32_t __attribute__((vector_size(16)));
inline constexpr unsigned kLaneWidth = 4;

inline Lanes splat(float x) noexcept { return Lanes{x, x, x, x}; }

/// int64_t(std::nearbyint(x)): the conversion instruction rounds in the current mode as nearbyint does,
/// without a library call per voice and sample.
inline int64_t roundToSample(float x) noexcept
{
#if defined(__SSE__) && defined(__x86_64__)
    return _mm_cvtss_si64(_mm_set_ss(x));
#else
    return int64_t(std::nearbyint(x));
#endif
}

/// `fastExp` on four lanes, with the same results: the clamps replace its two early returns.
inline Lanes fastExpLanes(Lanes y) noexcept
{
    const Lanes zero = splat(0.0f);
    const Lanes infinity = splat(kInfinityBits);
    Lanes bits = y * splat(kLogScale) + splat(kLogOffset);
    bits = bits > zero ? bits : zero;
    bits = bits >= infinity ? infinity : bits;
    return reinterpret_cast<Lanes>(__builtin_convertvector(bits, IntLanes));
}

/// `fastLn` on four lanes, with the same results.
inline Lanes fastLnLanes(Lanes x) noexcept
{
    return (__builtin_convertvector(reinterpret_cast<IntLanes>(x), Lanes) - splat(kLogOffset)) / splat(kLogScale);
}

} // namespace DSP::AutoHarmonize::HarmonyLanes
