#pragma once

#include "dsp/blocks/RunningAverages.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace DSP {

/// Follows a signal's RMS level sample by sample, scaled so that a full-scale sine reads 1.
/// Processing thread only, after Configure.
class RmsFollower {
public:
    RmsFollower()
        : average_(std::make_unique<RunningExp<float>>())
    {
    }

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
    /// `Process` of each of `n` samples of two followers side by side, levels into `levelsA` and
    /// `levelsB`; a null `xa` reads as silence. Each follower waits on its own last mean square, and side
    /// by side those waits overlap; the mean squares stay in registers for the run, where a sample at a
    /// time they went through memory between samples.
    static void ProcessTwo(RmsFollower& a, const float* xa, float* levelsA, RmsFollower& b, const float* xb,
        float* levelsB, uint32_t n) noexcept
    {
        if (n == 0)
            return;
        RunningExp<float>& ma = *a.average_;
        RunningExp<float>& mb = *b.average_;
        const float coefficientA = ma.coefficient;
        const float coefficientB = mb.coefficient;
        float valueA = ma.value;
        float valueB = mb.value;
        for (uint32_t i = 0; i < n; ++i) {
            const float x = xa ? xa[i] : 0.0f;
            valueA = valueA + (x * x - valueA) * coefficientA;
            valueB = valueB + (xb[i] * xb[i] - valueB) * coefficientB;
            levelsA[i] = std::sqrt(valueA) * kSineCrest;
            levelsB[i] = std::sqrt(valueB) * kSineCrest;
        }
        ma.value = valueA;
        mb.value = valueB;
        a.output_ = levelsA[n - 1];
        b.output_ = levelsB[n - 1];
    }
    /// `Process` of each of `n` samples, where only the last level is wanted.
    void Advance(uint32_t n, const float* x) noexcept
    {
        if (n == 0)
            return;
        RunningExp<float>& m = *average_;
        float value = m.value;
        for (uint32_t i = 0; i < n; ++i)
            value = value + (x[i] * x[i] - value) * m.coefficient;
        m.value = value;
        output_ = std::sqrt(value) * kSineCrest;
    }
    /// Takes the mean square that `Advance` over a run would reach, worked out elsewhere step by step as
    /// m = m + (x * x - m) * GetCoefficient() from `GetMeanSquare`.
    void AdvanceTo(float meanSquare) noexcept
    {
        average_->value = meanSquare;
        output_ = std::sqrt(meanSquare) * kSineCrest;
    }
    /// The mean square it has reached.
    float GetMeanSquare() const noexcept { return average_->value; }
    /// The share of the way to each new square that a sample moves the mean square.
    float GetCoefficient() const noexcept { return average_->coefficient; }
    /// Puts back a mean square read with `GetMeanSquare`, with the level it gives.
    void RestoreMeanSquare(float value, float output) noexcept
    {
        average_->value = value;
        output_ = output;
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
