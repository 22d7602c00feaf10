#include "dsp/blocks/EnvelopeFollower.h"

#include "dsp/blocks/TimeConstant.h"

#include <cmath>

namespace DSP {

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
