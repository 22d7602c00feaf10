#include "dsp/voice/modes/SynthLFO.h"

#include "base/Random.h"
#include "dsp/voice/Wavetable.h"
#include "dsp/voice/modes/OscillatorMath.h"

#include <algorithm>
#include <cmath>

namespace DSP {

namespace {
// Draws from 0 to 9 are scaled by a tenth, so held values lie between 0 and 0.9.
constexpr float kDrawHigh = 9.0f;
constexpr float kDrawScale = 0.1f;
constexpr double kSmoothSeconds = 0.01;

// As the oscillators do: a phase more than a cycle ahead (an absurd rate) is folded back at once.
using OscillatorMath::WrapPhase;
} // namespace

SynthLFO::SynthLFO(float sampleRate)
    : sampleRate_(sampleRate)
    , random_(std::make_shared<Util::Random>(0.0f, kDrawHigh))
{
    heldValue_ = draw();
    smoother_ = std::make_shared<Smoother>();
    smoother_->SetCoefficient(static_cast<float>(1.0 - std::exp(-1.0 / (kSmoothSeconds * sampleRate))));
}

SynthLFO::~SynthLFO() = default;
SynthLFO::SynthLFO(SynthLFO&&) noexcept = default;
SynthLFO& SynthLFO::operator=(SynthLFO&&) noexcept = default;

float SynthLFO::draw() noexcept { return random_->NextFloat() * kDrawScale; }

void SynthLFO::Render(float* buffer, uint32_t frames, uint32_t mode, float frequencyHz) noexcept
{
    if (mode == static_cast<uint32_t>(Mode::SampleAndHold)
        || mode == static_cast<uint32_t>(Mode::SmoothSampleAndHold)) {
        const float step = 2.0f * frequencyHz / sampleRate_;
        for (uint32_t i = 0; i < frames; ++i) {
            phase_ += step;
            if (WrapPhase(phase_))
                heldValue_ = draw();
            buffer[i] = heldValue_;
        }
        if (mode == static_cast<uint32_t>(Mode::SmoothSampleAndHold)) {
            const float seconds = 1.0f / (2.0f * frequencyHz);
            const float coefficient = seconds > 0.0f && std::isfinite(seconds)
                ? static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(seconds) * sampleRate_)))
                : 1.0f;
            smoother_->SetCoefficient(coefficient);
            for (uint32_t i = 0; i < frames; ++i)
                buffer[i] = smoother_->Step(buffer[i]);
        }
        return;
    }
    // Reading the table through a plain pointer keeps reference counting out of the loop.
    const Instrument::Wavetable* table = wavetable_.get();
    if (!table)
        return;
    const float step = frequencyHz / sampleRate_;
    const double length = table->length();
    for (uint32_t i = 0; i < frames; ++i) {
        phase_ += step;
        WrapPhase(phase_);
        const float value = (table->sampleAt(0, static_cast<double>(phase_) * length, 0.0) + 1.0f) * 0.5f;
        buffer[i] = std::clamp(value, 0.0f, 1.0f);
    }
}

void SynthLFO::Advance(float* buffer, uint32_t frames, uint32_t mode, float frequencyHz) noexcept
{
    if (mode != static_cast<uint32_t>(Mode::Wavetable)) {
        Render(buffer, frames, mode, frequencyHz);
        return;
    }
    if (!wavetable_)
        return;
    const float step = frequencyHz / sampleRate_;
    // Frame by frame as a render moves it, the stretches that round alike taken at once.
    uint32_t wraps = 0;
    phase_ = OscillatorMath::StepPhase(phase_, step, frames, wraps);
}

void SynthLFO::Reset() noexcept
{
    phase_ = 0.0f;
    smoother_->Settle();
}

void SynthLFO::SetWavetable(std::shared_ptr<Instrument::Wavetable> table) noexcept { wavetable_ = std::move(table); }

} // namespace DSP
