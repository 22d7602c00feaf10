#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace DSP::OscillatorMath {

/// Brings a phase that has passed 1 back into (0, 1]; true when it wrapped. A phase more than a cycle
/// ahead only comes from a broken pitch signal or an absurd rate, and an infinite one would never come
/// back by steps.
inline bool WrapPhase(float& phase) noexcept
{
    if (!(phase > 1.0f))
        return false;
    phase -= 1.0f;
    if (phase > 1.0f)
        phase = std::isfinite(phase) ? phase - std::ceil(phase - 1.0f) : 0.0f;
    return true;
}

// Cheap exp and log on the float bit pattern: plenty for pitch modulation.
constexpr float kBitsPerNat = 12102203.0f;
constexpr float kBitsOfOne = 1065292800.0f;

inline float FastExp(float y) noexcept
{
    const float bits = y * kBitsPerNat + kBitsOfOne;
    return std::bit_cast<float>(static_cast<int32_t>(std::clamp(bits, 0.0f, 2139095039.0f)));
}

inline float FastLog(float x) noexcept
{
    return (static_cast<float>(std::bit_cast<int32_t>(x)) - kBitsOfOne) / kBitsPerNat;
}

} // namespace DSP::OscillatorMath
