#include "dsp/blocks/NonlinearLadder.h"

#include <cmath>
#include <numbers>

namespace DSP::Filter {

namespace {

constexpr double kSaturationShape = 1.846248627;
constexpr double kTinyStep = 1e-240;
constexpr int kOversampling = 3;

} // namespace

double LadderSaturate(double g, double v) noexcept
{
    const double d = kSaturationShape - 2.0 * g;
    if (v >= 0.0) {
        const double c = v - g + 1.0;
        return 2.0 * v / (c + std::sqrt(c * c - 2.0 * d * v));
    }
    const double a = g + v - 1.0;
    return -2.0 * v / (a - std::sqrt(a * a + 2.0 * d * v));
}

NonlinearLadder::NonlinearLadder(float sampleRate)
    : k_(std::numbers::pi / sampleRate / kOversampling), upsampler_(std::make_unique<AllpassUpsampler3>()),
      downsampler_(std::make_unique<AllpassDownsampler3>())
{
}

NonlinearLadder::~NonlinearLadder() = default;

void NonlinearLadder::Reset() noexcept
{
    s1_ = s2_ = s3_ = s4_ = 0.0;
    upsampler_->Reset();
    downsampler_->Reset();
}

float NonlinearLadder::Step(Mode mode, float x, double cutoffHz, double resonance) noexcept
{
    double high[3];
    // The stuffed zeros cost a factor of 3 in level; the input makes up for it.
    upsampler_->Process(3.0 * x, high);
    const double g = cutoffHz * k_;
    const double d = 1.0 / (1.0 + g);
    const double e = g * d;
    const double e2 = e * e;
    const double feedback = -resonance * e2 * e2;
    const auto stage = [e](double in, double& s) {
        double v = (in - s) * e;
        if (std::abs(v) < kTinyStep)
            v = 0.0;
        const double y = s + v;
        s = y + v;
        return y;
    };
    double out[3];
    for (int i = 0; i < 3; ++i) {
        const double sum = d * (e * s3_ + e2 * s2_ + e2 * e * s1_ + s4_);
        const double u = LadderSaturate(feedback, high[i] - resonance * sum);
        const double y1 = stage(u, s1_);
        const double y2 = stage(y1, s2_);
        const double y3 = stage(y2, s3_);
        const double y4 = stage(y3, s4_);
        switch (mode) {
        case Mode::HighPass:
            out[i] = u - 4.0 * y1 + 6.0 * y2 - 4.0 * y3 + y4;
            break;
        case Mode::BandPass:
            out[i] = y2 - 2.0 * y3 + y4;
            break;
        default:
            out[i] = y4;
            break;
        }
    }
    return static_cast<float>(downsampler_->Process(out));
}

void NonlinearLadder::Process(uint32_t count, const float* input, float* output, const float* cutoffHz,
                              const float* resonance, Mode mode) noexcept
{
    for (uint32_t i = 0; i < count; ++i)
        output[i] = Step(mode, input[i], cutoffHz[i], resonance[i]);
}

} // namespace DSP::Filter
