#pragma once

#include "dsp/voice/GranularSynth.h"

#include <vector>

namespace DSP::Synapse {

/// Shifts pitch by reading the input at the pitch ratio with two heads per voice: whenever the active
/// head comes too close to the newest input, or falls too far behind it, it jumps by one detected period
/// and the old head is crossfaded out. Formants move with the pitch. Audio thread only.
class GranularSynthPSOLA final : public GranularSynth {
public:
    static constexpr uint32_t kOutputRingLength = 16384;

    GranularSynthPSOLA(std::span<const float> inputRing, uint32_t voices, uint32_t minLag, uint32_t maxLag);

    void setLagRange(uint32_t minLag, uint32_t maxLag) override;
    void tick(uint32_t readPosition) noexcept override;
    void render(uint32_t frames, float* const* voiceBuffers) noexcept override;
    void setPeriod(float periodSamples) noexcept override;
    void setClarity(float) noexcept override { }
    void setVoiceGain(uint32_t voice, float gain) noexcept override { voices_[voice].gain = gain; }
    void setVoiceActive(uint32_t voice, bool active) noexcept override { voices_[voice].active = active; }
    void setVoicesActive(uint32_t count, const bool* active) noexcept override
    {
        for (uint32_t k = 0; k < count; ++k)
            voices_[k].active = active[k];
    }
    void setVoicePitchRatio(uint32_t voice, float ratio) noexcept override { voices_[voice].pitchRatio = ratio; }
    float getVoicePitchRatio(uint32_t voice) const noexcept override { return voices_[voice].pitchRatio; }
    void setVoiceDelay(uint32_t voice, float delay) noexcept override { voices_[voice].delay = delay; }
    float getVoiceDelay(uint32_t voice) const noexcept override { return voices_[voice].delay; }
    void reset() noexcept override;

    uint32_t getPeriod() const noexcept { return period_; }
    uint32_t getCrossfadeLength() const noexcept { return uint32_t(crossfade_.size()); }
    /// The active head of a voice, as a position in the input ring.
    float getHead(uint32_t voice) const noexcept { return voices_[voice].head; }

private:
    struct Voice {
        std::vector<float> output;
        float gain = 1;
        float pitchRatio = 1;
        float delay = 0;
        bool active = false;
        float fadeStart = 0; // A: where the current crossfade began
        float head = 0; // B: the head being played
        float oldHead = 0; // C: the head being faded out
    };

    float crossfadeWeight(float offset) const noexcept;
    float distanceTo(float head, uint32_t o) const noexcept;
    float wrap(float position) const noexcept;

    std::vector<Voice> voices_;
    uint32_t period_ = 0;
    std::vector<float> crossfade_;
    uint32_t writeIndex_ = 0;
    uint32_t readIndex_ = 0;
    bool firstTick_ = true;
};

} // namespace DSP::Synapse
