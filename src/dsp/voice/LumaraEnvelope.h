#pragma once

#include "dsp/voice/EnvelopeFunctions.h"
#include "dsp/voice/PerSampleEG.h"

namespace DSP::Envelope {

/// The synthesizer voices' amplitude envelope: a linear attack, a decay towards the sustain level
/// and a linear release, produced sample by sample. Times set in milliseconds take effect at the
/// next note-on. Audio thread only.
class LumaraEnvelope {
public:
    /// `blockFrames` is the longest block the voice processes at once.
    LumaraEnvelope(unsigned blockFrames, float sampleRate);
    virtual ~LumaraEnvelope() = default;

    void setAttackMs(float ms) { attackSeconds_ = ms / 1000.0f; }
    void setReleaseMs(float ms) { releaseSeconds_ = ms / 1000.0f; }
    void noteOn();
    void noteOff() { gate_ = false; }
    /// Writes `count` envelope values (it overwrites, it does not multiply).
    void process(unsigned count, float* out) { eg_.processBlock(gate_, count, out); }
    /// Moves on as `process` would, writing nothing.
    void skip(unsigned count) { eg_.skipBlock(gate_, count); }
    /// Held in the attack, decay or sustain (see `PerSampleEG::holds`).
    bool holds() const noexcept { return eg_.holds(gate_); }
    bool isFinished() const { return eg_.isFinished(); }
    void reset();

    /// Whole samples for a time in seconds, halves away from zero.
    unsigned LengthSamples(float seconds) const;

private:
    float sampleRate_ = 48000.0f;
    bool gate_ = false;
    PerSampleEG eg_;
    // All three are linear (k = 0); the exponent is kept for curved shapes.
    EnvelopeFunctions::VariableExp<float> attackShape_{0.0f, 0.00360107421875f, 277.69492f};
    EnvelopeFunctions::VariableExp<float> decayShape_{0.0f, 0.00360107421875f, 277.69492f};
    EnvelopeFunctions::VariableExp<float> releaseShape_{0.0f, 0.00360107421875f, 277.69492f};
    float attackSeconds_ = 1.0f;
    float decaySeconds_ = 1000.0f;
    float releaseSeconds_ = 200.0f;
};

} // namespace DSP::Envelope
