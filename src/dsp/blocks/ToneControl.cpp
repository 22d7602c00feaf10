#include "dsp/blocks/ToneControl.h"

#include "dsp/blocks/BiquadDesign.h"

#include <cmath>
#include <numbers>

namespace DSP::Filter {

namespace {

constexpr double kLowShelfHz = 200.0;
constexpr double kHighShelfHz = 4000.0;
constexpr float kNepersPerDecibel = 0.115129255f; // ln 10 / 20
constexpr float kFlushLevel = 1e-10f;

/// A rational stand-in for tan, cheap enough to evaluate on every sample.
double tanApprox(double w) noexcept
{
    const double w2 = w * w;
    const double w3 = w2 * w;
    return (0.06984410699721913 * w3 + 0.26028726871465285 * w2 - 1.570761257796212 * w) /
           (0.5874359341671258 * w2 + 0.26140984646484844 * w - 1.5707963267948966 - 0.07463401635898298 * w3);
}

/// Square root of a shelf's linear gain.
float shelfRoot(float gainDb) noexcept
{
    const float halfGain = 0.5f * gainDb;
    return halfGain < -400.0f ? 0.0f : std::exp(halfGain * kNepersPerDecibel);
}

/// The shelf's damping. The slope-1 Q goes through a single-precision reciprocal and back, which
/// leaves 0.7071 rather than the 1/Q of the textbook form.
float shelfDamping(float gainDb) noexcept
{
    const auto q = static_cast<float>(BiquadDesign::ShelfSlopeToQ(1.0, gainDb));
    const float inverse = 1.0f / q;
    return 1.0f / inverse;
}

struct SvfOutputs {
    double hp;
    double bp;
    double lp;
};

SvfOutputs svfStep(double x, double g, double k, double& ic1, double& ic2) noexcept
{
    const double hp = (x - (g + k) * ic1 - ic2) / (1.0 + g * (g + k));
    const double bp = g * hp + ic1;
    ic1 = 2.0 * g * hp + ic1;
    const double lp = g * bp + ic2;
    ic2 = 2.0 * g * bp + ic2;
    return {hp, bp, lp};
}

} // namespace

ToneControl::ToneControl(float sampleRate)
    : sampleRate_(sampleRate), lowShelf_(std::make_unique<Stage>()), highShelf_(std::make_unique<Stage>())
{
    for (Stage* stage : {lowShelf_.get(), highShelf_.get()}) {
        stage->piOverRate = std::numbers::pi / sampleRate_;
        stage->state.Resize(1);
    }
}

ToneControl::~ToneControl() = default;

void ToneControl::Reset() noexcept
{
    lowShelf_->state.Zero();
    highShelf_->state.Zero();
}

void ToneControl::updateCoefficients(float tone) noexcept
{
    const float t = tone / 100.0f;
    const float lowGainDb = 3.0f - 6.0f * t;
    const float highGainDb = 20.0f * t - 10.0f;

    const float lowRoot = shelfRoot(lowGainDb);
    coefficients_.lowK = shelfDamping(lowGainDb);
    coefficients_.lowG = tanApprox(kLowShelfHz * lowShelf_->piOverRate) / lowRoot;
    coefficients_.lowA = static_cast<double>(lowRoot) * lowRoot;

    const float highRoot = shelfRoot(highGainDb);
    coefficients_.highK = shelfDamping(highGainDb);
    coefficients_.highG = tanApprox(kHighShelfHz * highShelf_->piOverRate) * highRoot;
    coefficients_.highA = static_cast<double>(highRoot) * highRoot;
    coefficientsTone_ = tone;
}

float ToneControl::Process(float x, float tone) noexcept
{
    if (!(tone == coefficientsTone_))
        updateCoefficients(tone);
    const Coefficients& c = coefficients_;

    const auto low = svfStep(x, c.lowG, c.lowK, lowShelf_->state.first[0], lowShelf_->state.second[0]);
    float y = static_cast<float>(low.hp + c.lowK * c.lowA * low.bp + c.lowA * c.lowA * low.lp);
    if (std::abs(y) < kFlushLevel)
        y = 0.0f;

    const auto high = svfStep(y, c.highG, c.highK, highShelf_->state.first[0], highShelf_->state.second[0]);
    double z = c.highA * c.highA * high.hp + c.highA * c.highK * high.bp + high.lp;
    if (std::abs(z) < kFlushLevel)
        z = 0.0;
    return static_cast<float>(z);
}

} // namespace DSP::Filter
