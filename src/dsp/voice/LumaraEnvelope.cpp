/*
 * Converts stage times to whole sample counts for the per-sample generator, which one gate flag
 * drives.
 */
#include "dsp/voice/LumaraEnvelope.h"

#include <cmath>

namespace DSP::Envelope {

LumaraEnvelope::LumaraEnvelope(unsigned blockFrames, float sampleRate)
    : sampleRate_(sampleRate)
{
    eg_.setHoldLength(0.0f);
    eg_.setAttackShape(attackShape_);
    eg_.setDecayShape(decayShape_);
    eg_.setReleaseShape(releaseShape_);
}

unsigned LumaraEnvelope::LengthSamples(float seconds) const
{
    // For example, 0.005 s at 48000 Hz gives 240.
    return static_cast<unsigned>(std::lround(seconds * 1000.0f * 0.001f * sampleRate_));
}

void LumaraEnvelope::noteOn()
{
    gate_ = true;
    // Lengths are handed over only here, so a held note keeps its release time.
    eg_.setAttackLength(static_cast<float>(LengthSamples(attackSeconds_)));
    eg_.setDecayLength(static_cast<float>(LengthSamples(decaySeconds_)));
    eg_.setReleaseLength(static_cast<float>(LengthSamples(releaseSeconds_)));
}

void LumaraEnvelope::reset()
{
    // Left up, the gate would still read as held in the next block.
    gate_ = false;
    eg_.reset();
}

} // namespace DSP::Envelope
