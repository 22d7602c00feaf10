#pragma once

// NoiseOscillator's rendering, which the bank's voices inline. Included only by the synthesizer's own
// source files.

#include "dsp/blocks/NoiseGenerator.h"
#include "dsp/voice/modes/NoiseOscillator.h"

namespace DSP {

[[gnu::always_inline]] inline void NoiseOscillator::render(
    float* out, uint32_t frames, const float* lfo, const float* frequency, const SynthBankSettings& settings) noexcept
{
    if (pendingDraws_ != 0)
        drawPending();
    if (settings.noiseMode != static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush))
        generator_->Generate(frames, out);
    else
        renderCrushed(out, frames, lfo, frequency, settings);
}

} // namespace DSP
