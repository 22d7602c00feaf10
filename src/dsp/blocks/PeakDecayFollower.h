#pragma once

#include <cstdint>

namespace DSP {

/// The instantaneous peak over several channels, decaying exponentially between peaks; one output value
/// per frame. Until SetDecay the output is the plain peak. Processing thread only.
class PeakDecayFollower {
public:
    explicit PeakDecayFollower(uint32_t channels)
        : channels_(channels)
    {
    }

    /// The value falls to `level` of itself in `seconds`; a level above 1 keeps the previous decay.
    void SetDecay(float sampleRate, float seconds, float level) noexcept;
    void Process(uint32_t frames, const float* const* inputs, float* output) noexcept;
    void Reset() noexcept { value_ = 0.0f; }

    float GetValue() const noexcept { return value_; }
    float GetDecay() const noexcept { return decay_; }

private:
    uint32_t channels_ = 0;
    float value_ = 0.0f;
    float decay_ = 0.0f;
};

} // namespace DSP
