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

/// What `count` rounds of `phase += step; WrapPhase(phase)` leave, bit for bit, and in `wraps` how many
/// of them wrapped. While the phase stays inside one binade below 1, adding the same step rounds to the
/// same multiple of that binade's spacing every time, unless the step lies exactly halfway between two
/// multiples (then the rounding follows each phase's last bit): such a stretch is one multiplication in
/// whole numbers. The step that leaves a binade, every wrap, and phases or steps outside the range
/// where this holds are taken one by one, as the loop takes them.
inline float StepPhase(float phase, float step, uint32_t count, uint32_t& wraps) noexcept
{
    // Exponent fields: 2^-60, far above the subnormals that a flush-to-zero mode would change, and 2^-6,
    // above which a step leaves every binade within a few steps anyway.
    constexpr uint32_t kLowestExponent = 67;
    constexpr uint32_t kHighestStepExponent = 121;
    constexpr uint32_t kTopMultiple = 0xFFFFFF; // 2^24 - 1: the largest multiple of a binade's spacing in it
    wraps = 0;
    const auto stepBits = std::bit_cast<uint32_t>(step);
    const uint32_t stepExponent = stepBits >> 23;
    const uint32_t stepMultiple = (stepBits & 0x7FFFFFu) | 0x800000u;
    const bool runs = stepExponent >= kLowestExponent && stepExponent < kHighestStepExponent;
    while (count != 0) {
        const auto bits = std::bit_cast<uint32_t>(phase);
        const uint32_t exponent = bits >> 23;
        // A positive phase from 2^-60 up to below 1, whose binade holds a step that rounds without a tie:
        // in units of the binade's spacing the phase is a whole number from 2^23 to 2^24 - 1, and the
        // step the multiple the sum rounds to.
        if (runs && exponent >= kLowestExponent && exponent < 127 && exponent >= stepExponent) {
            const uint32_t shift = exponent - stepExponent;
            uint32_t increment = stepMultiple;
            bool tie = false;
            if (shift >= 32) {
                increment = 0;
            } else if (shift != 0) {
                const uint32_t rest = stepMultiple & ((1u << shift) - 1u);
                const uint32_t half = 1u << (shift - 1);
                increment = (stepMultiple >> shift) + (rest > half ? 1u : 0u);
                tie = rest == half;
            }
            const uint32_t at = (bits & 0x7FFFFFu) | 0x800000u;
            if (!tie) {
                const uint32_t fits = increment == 0 ? count : (kTopMultiple - at) / increment;
                const uint32_t taken = std::min(fits, count);
                if (taken != 0) {
                    phase = std::bit_cast<float>((exponent << 23) | ((at + taken * increment) & 0x7FFFFFu));
                    count -= taken;
                    if (count == 0)
                        break;
                }
            }
        }
        phase += step;
        if (WrapPhase(phase))
            ++wraps;
        --count;
    }
    return phase;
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
