#pragma once

#include "dsp/meter/ResultBase.h"

#include <vector>

// Records of the streams that ordinary elements publish: traces, sampled values and the extremes of
// chunks of audio.

namespace DSP::Meter {

/// One point of a trace.
class TraceResult : public ResultBase {
public:
    static constexpr std::uint32_t kByteSize = 48;

    std::uint32_t getByteSize() const override { return kByteSize; }

    float value = 0.0f;
    /// The spacing of the trace's points in frames.
    std::uint32_t sampleFrames = 0;
};

/// One sampled value, optionally of one channel.
class SingleValueResult : public ResultBase {
public:
    static constexpr std::uint32_t kByteSize = 56;

    std::uint32_t getByteSize() const override { return kByteSize; }
    /// "Time" (once stamped), "Value", "Sample Frames" and, for a valid channel, "Channel".
    Util::Dictionary toDictionary() const override;

    float value = 0.0f;
    std::uint32_t sampleFrames = 0;
    checked_value<unsigned int> channel;
};

namespace AudioStreamer {

/// The smallest and largest sample of each channel over one chunk of audio. The stream's
/// configuration sizes both arrays to the metered channel count before the record is used.
class MinMaxResult : public ResultBase {
public:
    static constexpr std::uint32_t kFixedBytes = 116;

    std::uint32_t getByteSize() const override
    {
        return kFixedBytes + 4u * static_cast<std::uint32_t>(minima.size() + maxima.size());
    }

    std::vector<float> minima;
    std::vector<float> maxima;
    std::uint32_t sampleFrames = 0;
};

} // namespace AudioStreamer

} // namespace DSP::Meter
