#include "dsp/blocks/EnvelopeFollower.h"

#include "dsp/blocks/TimeConstant.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DSP {
namespace {

/// Writes `value` over buffer[i ..] up to the first sample whose magnitude rises above it, as the loop below
/// finds one (|x| - value > 0), or up to `end`; returns its index, or end.
[[gnu::always_inline]] inline uint32_t holdUntilRise(float* buffer, uint32_t i, uint32_t end, float value) noexcept
{
#if defined(__SSE2__)
    const __m128 held = _mm_set1_ps(value), sign = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
    for (; i + 4 <= end; i += 4) {
        const __m128 d = _mm_sub_ps(_mm_andnot_ps(sign, _mm_loadu_ps(buffer + i)), held);
        if (_mm_movemask_ps(_mm_cmpgt_ps(d, zero)) != 0)
            break;
        _mm_storeu_ps(buffer + i, held);
    }
#endif
    for (; i < end && !(std::fabs(buffer[i]) - value > 0.0f); ++i)
        buffer[i] = value;
    return i;
}

} // namespace

void EnvelopeFollower::Configure(float sampleRate, float attackMs, float releaseMs, float holdMs) noexcept
{
    sampleRate_ = sampleRate;
    SetAttack(attackMs);
    SetRelease(releaseMs);
    SetHold(holdMs);
    value_ = 0.0f;
}

void EnvelopeFollower::SetAttack(float attackMs) noexcept
{
    attackMs_ = attackMs;
    attackCoefficient_ = TimeConstantCoefficientMs(attackMs, sampleRate_);
}

void EnvelopeFollower::SetRelease(float releaseMs) noexcept
{
    releaseMs_ = releaseMs;
    releaseCoefficient_ = TimeConstantCoefficientMs(releaseMs, sampleRate_);
}

void EnvelopeFollower::SetHold(float holdMs) noexcept
{
    holdMs_ = holdMs;
    const float samples = 0.001f * holdMs * sampleRate_;
    holdLength_ = samples > 0.0f ? static_cast<uint32_t>(std::lround(samples)) : 0u;
    holdCounter_ = holdLength_;
}

void EnvelopeFollower::Reset() noexcept
{
    value_ = 0.0f;
    holdCounter_ = holdLength_;
}

void EnvelopeFollower::Process(uint32_t frames, float* buffer) noexcept
{
    float value = value_;
    uint32_t counter = holdCounter_;
    for (uint32_t i = 0; i < frames; ++i) {
        if (counter != 0) {
            // Holding, as a voice's level mostly is between its new peaks: the samples that only count the
            // hold down are searched for the next rise and take the held value.
            const uint32_t end = i + std::min(counter, frames - i);
            const uint32_t at = holdUntilRise(buffer, i, end, value);
            counter -= at - i;
            i = at;
            if (i == frames)
                break;
        }
        const float d = std::fabs(buffer[i]) - value;
        if (d > 0.0f) {
            value += d * attackCoefficient_;
            counter = holdLength_;
        } else if (counter != 0) {
            --counter;
        } else {
            value += d * releaseCoefficient_;
        }
        buffer[i] = value;
    }
    value_ = value;
    holdCounter_ = counter;
}

} // namespace DSP
