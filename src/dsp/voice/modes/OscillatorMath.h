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

namespace detail {

/// Where a phase's binade lets a fixed step be taken in whole numbers: in units of the binade's
/// spacing the phase is `at`, from 2^23 to 2^24 - 1, and each step adds `increment`, for at most `fits`
/// steps before the binade ends. False where the step lies exactly halfway between two multiples (the
/// rounding then follows each phase's last bit), or the phase or step lies outside the range where
/// this holds: from 2^-60, far above the subnormals that a flush-to-zero mode would change, up to 1 for
/// the phase and 2^-6 for the step, above which a step leaves every binade within a few steps anyway.
struct BinadeRun {
    uint32_t exponent = 0;
    uint32_t at = 0;
    uint32_t increment = 0;
    uint32_t fits = 0;
};

inline bool FindBinadeRun(float phase, float step, uint32_t count, BinadeRun& run) noexcept
{
    constexpr uint32_t kLowestExponent = 67;
    constexpr uint32_t kHighestStepExponent = 121;
    constexpr uint32_t kTopMultiple = 0xFFFFFF; // 2^24 - 1: the largest multiple of a binade's spacing in it
    const auto stepBits = std::bit_cast<uint32_t>(step);
    const uint32_t stepExponent = stepBits >> 23;
    const auto bits = std::bit_cast<uint32_t>(phase);
    const uint32_t exponent = bits >> 23;
    if (stepExponent < kLowestExponent || stepExponent >= kHighestStepExponent || exponent < kLowestExponent
        || exponent >= 127 || exponent < stepExponent)
        return false;
    const uint32_t stepMultiple = (stepBits & 0x7FFFFFu) | 0x800000u;
    const uint32_t shift = exponent - stepExponent;
    uint32_t increment = stepMultiple;
    if (shift >= 32) {
        increment = 0;
    } else if (shift != 0) {
        const uint32_t rest = stepMultiple & ((1u << shift) - 1u);
        const uint32_t half = 1u << (shift - 1);
        if (rest == half)
            return false;
        increment = (stepMultiple >> shift) + (rest > half ? 1u : 0u);
    }
    run.exponent = exponent;
    run.at = (bits & 0x7FFFFFu) | 0x800000u;
    run.increment = increment;
    run.fits = increment == 0 ? count : (kTopMultiple - run.at) / increment;
    return true;
}

/// The phase `steps` steps along a run, which holds them.
inline float RunPhase(const BinadeRun& run, uint32_t steps) noexcept
{
    return std::bit_cast<float>((run.exponent << 23) | ((run.at + steps * run.increment) & 0x7FFFFFu));
}

} // namespace detail

/// What `count` rounds of `phase += step; WrapPhase(phase)` leave, bit for bit, and in `wraps` how many
/// of them wrapped. While the phase stays inside one binade below 1, adding the same step rounds to the
/// same multiple of that binade's spacing every time (see detail::FindBinadeRun for where it does not):
/// such a stretch is one multiplication in whole numbers. The step that leaves a binade, every wrap,
/// and the steps where that does not hold are taken one by one, as the loop takes them.
inline float StepPhase(float phase, float step, uint32_t count, uint32_t& wraps) noexcept
{
    wraps = 0;
    while (count != 0) {
        detail::BinadeRun run;
        if (detail::FindBinadeRun(phase, step, count, run)) {
            const uint32_t taken = std::min(run.fits, count);
            if (taken != 0) {
                phase = detail::RunPhase(run, taken);
                count -= taken;
                if (count == 0)
                    break;
            }
        }
        phase += step;
        if (WrapPhase(phase))
            ++wraps;
        --count;
    }
    return phase;
}

/// `phase += step; WrapPhase(phase)` for each of `count` frames, each frame's phase into out[i], bit for
/// bit, with the stretches inside one binade worked out in whole numbers as StepPhase does, each phase
/// from the run's start and not from the one before. With `stopAtWrap` it stops at the first step that
/// wraps: that step's phase is left in `phase` and not written. Returns the phases written.
inline uint32_t RunPhases(float& phase, float step, uint32_t count, float* out, bool stopAtWrap) noexcept
{
    uint32_t i = 0;
    while (i < count) {
        detail::BinadeRun run;
        if (detail::FindBinadeRun(phase, step, count - i, run)) {
            const uint32_t taken = std::min(run.fits, count - i);
            const uint32_t base = (run.exponent << 23);
            uint32_t multiple = run.at;
            for (uint32_t j = 0; j < taken; ++j) {
                multiple += run.increment;
                out[i + j] = std::bit_cast<float>(base | (multiple & 0x7FFFFFu));
            }
            if (taken != 0) {
                i += taken;
                phase = out[i - 1];
                if (i == count)
                    break;
            }
        }
        phase += step;
        if (WrapPhase(phase) && stopAtWrap)
            return i;
        out[i++] = phase;
    }
    return count;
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
