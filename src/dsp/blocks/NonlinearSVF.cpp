#include "dsp/blocks/NonlinearSVF.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP::Filter {

namespace {

constexpr double kSaturationGain = 0.05;
constexpr double kCubeLimit = 10000.0;
constexpr double kSaturationLimit = 500.0;

/// The band integrator's loss: a soft cubic that stops growing where it would overwhelm the signal.
double saturate(double v) noexcept
{
    const double cube = v * v * v;
    if (cube < -kCubeLimit)
        return -kSaturationLimit;
    if (cube > kCubeLimit)
        return kSaturationLimit;
    return kSaturationGain * cube;
}

} // namespace

void NonlinearSVF::Reset() noexcept { f_ = q_ = low_ = high_ = band_ = 0.0; }

float NonlinearSVF::Step(float x, double cutoffHz, double resonance) noexcept
{
    const double ratio = cutoffHz / sampleRate_;
    // Two passes per sample double the internal rate, so the coefficient uses half the ratio.
    const double e = ratio < 0.0 ? 0.0 : ratio > 0.5 ? 0.25 : ratio / 2.0;
    f_ = 2.0 * std::sin(std::numbers::pi * std::min(e, 0.25));
    q_ = std::min(2.0 * (1.0 - std::pow(0.8 * resonance + 0.2, 0.25)), std::min(2.0, 2.0 / f_ - 0.5 * f_));
    double out = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        const double bandBefore = band_;
        low_ += f_ * band_;
        high_ = x - q_ * band_ - low_;
        band_ = band_ + f_ * high_ - saturate(bandBefore);
        out += 0.5 * (low_ - high_);
    }
    return static_cast<float>(out);
}

void NonlinearSVF::Process(
    uint32_t count, const float* input, float* output, const float* cutoffHz, const float* resonance) noexcept
{
    for (uint32_t i = 0; i < count; ++i)
        output[i] = Step(input[i], cutoffHz[i], resonance[i]);
}

} // namespace DSP::Filter
