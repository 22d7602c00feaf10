#pragma once

#include "dsp/voice/modes/SynthBankSettings.h"

#include <cstdint>
#include <memory>

namespace DSP {

class NoiseGenerator;

/// White noise or a sample and hold of it ("crush") whose rate follows the LFO and the voice pitch.
class NoiseOscillator {
public:
    explicit NoiseOscillator(float sampleRate);
    ~NoiseOscillator();
    NoiseOscillator(NoiseOscillator&&) noexcept;
    NoiseOscillator& operator=(NoiseOscillator&&) noexcept;

    void Reset() noexcept;
    /// Overwrites `out`.
    void Render(float* out, uint32_t frames, const float* lfo, const float* frequency,
        const SynthBankSettings& settings) noexcept;
    /// Takes on `other`'s place in the sequence and its held value and phase, allocating nothing.
    void CopyStateFrom(const NoiseOscillator& other) noexcept;

private:
    friend class SynthBank;
    friend class SynthBankVoice;
    // Render, inlined into the voices: white noise is one call to the generator.
    inline void render(float* out, uint32_t frames, const float* lfo, const float* frequency,
        const SynthBankSettings& settings) noexcept;
    void renderCrushed(float* out, uint32_t frames, const float* lfo, const float* frequency,
        const SynthBankSettings& settings) noexcept;
    /// What a block of white noise that nobody hears takes of the sequence: its draws are counted and
    /// made, unkept, before the next block that uses the generator or once kPendingDraws are due.
    void skip(uint32_t frames) noexcept
    {
        pendingDraws_ += frames;
        if (pendingDraws_ >= kPendingDraws)
            drawPending();
    }
    void drawPending() noexcept;

    static constexpr uint32_t kPendingDraws = 256;
    uint32_t pendingDraws_ = 0;

    float heldValue_ = 0.0f;
    float phase_ = 0.0f;
    float samplePeriod_ = 1.0f / 44100.0f;
    std::shared_ptr<NoiseGenerator> generator_;
};

} // namespace DSP
