#pragma once

#include "base/String.h"

#include <cstdint>
#include <vector>

namespace Instrument {

/// A plain multichannel float buffer, channel after channel, zero until data is set. Built on the
/// UI thread; immutable once shared.
class Sample {
public:
    Sample(std::uint64_t frames, unsigned channels, float sampleRate);

    /// Takes frames x channels interleaved values.
    void setInterleavedData(const float* interleaved);
    /// Copies `frames` values from each of the given channel pointers.
    void setChannelData(const float* const* channels);

    std::uint64_t getFrameCount() const { return frames_; }
    unsigned getChannelCount() const { return channels_; }
    float getSampleRate() const { return sampleRate_; }
    bool isLoaded() const { return loaded_; }
    const String& getName() const { return name_; }
    void setName(const String& name) { name_ = name; }

    const float* channel(unsigned index) const { return channelPointers_[index]; }
    float* channel(unsigned index) { return channelPointers_[index]; }

private:
    std::uint64_t frames_ = 0;
    unsigned channels_ = 0;
    float sampleRate_ = 0.0f;
    bool loaded_ = false;
    String name_;
    std::vector<float> data_;
    std::vector<float*> channelPointers_;
};

} // namespace Instrument
