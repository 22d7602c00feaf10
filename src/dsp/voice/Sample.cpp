/*
 * Fills one zeroed block from interleaved or per-channel input, both setters writing through
 * channel pointers fixed at construction.
 */
#include "dsp/voice/Sample.h"

#include "dsp/blocks/Vector.h"

#include <algorithm>

namespace Instrument {

Sample::Sample(std::uint64_t frames, unsigned channels, float sampleRate)
    : frames_(frames)
    , channels_(channels)
    , sampleRate_(sampleRate)
    , data_(static_cast<std::size_t>(frames * channels), 0.0f)
{
    // With 2 channels of 100 frames the pointers start at 0 and 100; reallocating data_ later
    // would leave them dangling.
    for (unsigned c = 0; c < channels; ++c)
        channelPointers_.push_back(data_.data() + c * frames);
}

void Sample::setInterleavedData(const float* interleaved)
{
    IPP::Deinterleave(channels_, static_cast<std::uint32_t>(frames_), interleaved, channelPointers_.data());
    loaded_ = true;
}

void Sample::setChannelData(const float* const* channels)
{
    // Each source must hold at least frames_ values.
    for (unsigned c = 0; c < channels_; ++c)
        std::copy(channels[c], channels[c] + frames_, channelPointers_[c]);
    loaded_ = true;
}

} // namespace Instrument
