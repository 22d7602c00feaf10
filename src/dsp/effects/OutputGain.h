#pragma once

#include "dsp/framework/ElementDispatcher.h"

namespace DSP::LoomcraftElements {

/// Applies the product's output gain, in decibels, to every channel, gliding towards each new value
/// with a one-pole smoother. Values that arrive before the first block take effect at once, so a
/// restored gain never fades in.
///
/// Threads: the "Gain" setter and `processInPlace` run on the audio thread.
class OutputGain final : public ElementDispatcher {
public:
    static constexpr unsigned kGain = 0;
    static constexpr float kGlideSeconds = 0.05f;

    OutputGain(ElementHost* host, float sampleRate, ChannelConfig config);
    ~OutputGain() override;

    float GetCurrentGain() const { return currentGain_; }
    float GetTargetGain() const { return targetGain_; }

    /// The linear gain for a level in dB; exactly 0 below -400 dB.
    static float LinearGain(float db);

protected:
    void processInPlace(unsigned int frames, float* const* channels) override;

private:
    void SetGain(float db);

    float gainDb_ = 0.0f;
    float targetGain_ = 0.0f;
    float currentGain_ = 0.0f;
    float smoothingCoefficient_ = 1.0f;
    bool jumpOnSet_ = true;
};

} // namespace DSP::LoomcraftElements
