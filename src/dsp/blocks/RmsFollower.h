#pragma once

#include "dsp/blocks/RunningAverages.h"

#include <memory>

namespace DSP {

/// Follows a signal's RMS level sample by sample, scaled so that a full-scale sine reads 1.
/// Processing thread only, after Configure.
class RmsFollower {
public:
    RmsFollower() : average_(std::make_unique<RunningExp<float>>()) {}

    /// The mean square is averaged over twice the given time.
    void Configure(float sampleRate, float seconds) noexcept
    {
        average_->timeConstant = 2.0f * seconds;
        average_->initial = 0.0f;
        average_->coefficient = TimeConstantCoefficient(2.0f * seconds, sampleRate);
        average_->value = 0.0f;
    }
    float Process(float x) noexcept
    {
        RunningExp<float>& m = *average_;
        m.value = m.value + (x * x - m.value) * m.coefficient;
        output_ = std::sqrt(m.value) * kSineCrest;
        return output_;
    }
    void Reset() noexcept
    {
        output_ = 0.0f;
        average_->value = average_->initial;
    }
    float GetOutput() const noexcept { return output_; }

private:
    static constexpr float kSineCrest = 1.41421354f;

    std::unique_ptr<RunningExp<float>> average_;
    float output_ = 0.0f;
};

} // namespace DSP
