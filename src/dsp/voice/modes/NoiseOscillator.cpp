#include "dsp/voice/modes/NoiseOscillator.h"

#include "dsp/blocks/NoiseGenerator.h"
#include "dsp/voice/modes/NoiseOscillatorInline.h"
#include "dsp/voice/modes/OscillatorMath.h"
#include "dsp/voice/modes/WavetableOscillator.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace DSP {

namespace {

constexpr float kSilent = WavetableOscillator::kSilentGain;
constexpr uint32_t kNoiseSeed = 12345;
constexpr float kCrushMinHz = 50.0f;
constexpr float kCrushMaxHz = 7999.0f;

using OscillatorMath::WrapPhase;

} // namespace

NoiseOscillator::NoiseOscillator(float sampleRate)
    : samplePeriod_(1.0f / sampleRate)
    , generator_(std::make_shared<NoiseGenerator>(NoiseGenerator::Type::Gaussian, kNoiseSeed))
{
    heldValue_ = generator_->Next();
}

NoiseOscillator::~NoiseOscillator() = default;

void NoiseOscillator::CopyStateFrom(const NoiseOscillator& other) noexcept
{
    generator_->CopyStateFrom(*other.generator_);
    pendingDraws_ = other.pendingDraws_;
    heldValue_ = other.heldValue_;
    phase_ = other.phase_;
}

NoiseOscillator::NoiseOscillator(NoiseOscillator&&) noexcept = default;
NoiseOscillator& NoiseOscillator::operator=(NoiseOscillator&&) noexcept = default;

void NoiseOscillator::Reset() noexcept
{
    phase_ = 0.0f;
    generator_->Reset();
}

void NoiseOscillator::Render(
    float* out, uint32_t frames, const float* lfo, const float* frequency, const SynthBankSettings& settings) noexcept
{
    render(out, frames, lfo, frequency, settings);
}

void NoiseOscillator::drawPending() noexcept
{
    generator_->Skip(pendingDraws_);
    pendingDraws_ = 0;
}

void NoiseOscillator::renderCrushed(
    float* out, uint32_t frames, const float* lfo, const float* frequency, const SynthBankSettings& settings) noexcept
{
    float crush = settings.noiseCrushFrequencyHz;
    const float amount = settings.noiseLfoAmount;
    const float follow = settings.noiseVoiceFollow;
    // The LFO's values are finite and never negative, so with no LFO amount its term is a zero that
    // leaves the (positive) base rate as it is: the logarithm is then skipped.
    const bool lfoMoves = amount != 0.0f;
    // The phase and the held value live in locals: as members, every store into `out` (which the
    // compiler cannot tell apart from them) sent them through memory and back each frame.
    const float period = samplePeriod_;
    float phase = phase_;
    float held = heldValue_;
    for (uint32_t k = 0; k < frames; ++k) {
        const float g = lfoMoves ? std::log(1.0f + 1.7182819f * lfo[k]) : 0.0f;
        const float base = follow < kSilent ? crush : crush * std::pow(frequency[k] / 440.0f, follow);
        phase += ((50.0f + 7950.0f * g) * amount + base) * 2.0f * period;
        if (WrapPhase(phase))
            held = generator_->Next();
        out[k] = held;
        crush = std::clamp(crush, kCrushMinHz, kCrushMaxHz);
    }
    phase_ = phase;
    heldValue_ = held;
}

} // namespace DSP
