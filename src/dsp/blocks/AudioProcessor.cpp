/*
 * Stores a processor's settings and grows it through the virtual Configure, so a derived class's
 * override also runs on growth.
 */
#include "dsp/blocks/AudioProcessor.h"

namespace DSP {

void AudioProcessor::Configure(int32_t channelCount, int32_t sampleRate, int32_t maxBlockSize)
{
    channelCount_ = channelCount;
    sampleRate_ = sampleRate;
    maxBlockSize_ = maxBlockSize;
}

void AudioProcessor::Grow(uint32_t frames) { Configure(channelCount_, sampleRate_, int32_t(frames)); }

void AudioProcessor::EnsureBlockSize(uint32_t frames)
{
    // Widened to 64 bits so that signed and unsigned values compare correctly.
    if (int64_t(frames) > int64_t(maxBlockSize_))
        Grow(frames);
}

} // namespace DSP
