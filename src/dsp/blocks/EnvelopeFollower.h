#pragma once

#include <cstdint>

namespace DSP {

/// A peak follower that rises with the attack time, holds a new peak for the hold time and then falls
/// with the release time. Times in milliseconds. Processing thread only, after Configure.
class EnvelopeFollower {
public:
    void Configure(float sampleRate, float attackMs, float releaseMs, float holdMs) noexcept;
    void SetAttack(float attackMs) noexcept;
    void SetRelease(float releaseMs) noexcept;
    /// Restarts the hold counter.
    void SetHold(float holdMs) noexcept;
    void Reset() noexcept;
    /// Replaces each sample of `buffer` by the envelope.
    void Process(uint32_t frames, float* buffer) noexcept;

    float GetValue() const noexcept { return value_; }
    uint32_t GetHoldLength() const noexcept { return holdLength_; }

private:
    float sampleRate_ = 44100.0f;
    float attackMs_ = 0.0f;
    float attackCoefficient_ = 1.0f;
    float releaseMs_ = 0.0f;
    float releaseCoefficient_ = 1.0f;
    float holdMs_ = 0.0f;
    float value_ = 0.0f;
    uint32_t holdLength_ = 0;
    uint32_t holdCounter_ = 0;
};

} // namespace DSP
