#pragma once

#include "dsp/meter/ElementResults.h"
#include "dsp/meter/MeterResultDelegate.h"

#include <cstdint>

// Streams that any element can publish over itself: traces and sampled values, one point every so
// many frames, and the per-channel extremes of chunks of its audio. The publishing calls belong to
// the element's block processing on the audio thread.

namespace DSP::Meter {

using TraceStream = MeterResultDelegate<TraceResult>;
using SingleValueStream = MeterResultDelegate<SingleValueResult>;
using MinMaxStream = MeterResultDelegate<AudioStreamer::MinMaxResult>;

/// Publishes `valueAt(i)` at every frame i of the block on which a point falls; each point stands for the
/// frames up to the next one. Works for trace and sampled-value streams alike; the channel is left unset.
template <class Stream, class ValueAt>
void PublishPoints(Stream& stream, std::uint32_t frames, const ValueAt& valueAt) noexcept
{
    const std::uint32_t interval = stream.productionInterval.load(std::memory_order_relaxed);
    stream.publishPerFrame(frames, [&](auto& result, std::uint32_t frame) {
        result.value = valueAt(frame);
        result.sampleFrames = interval;
    });
}

/// Publishes `values[i]` at every frame i of the block on which a point falls.
void PublishTrace(TraceStream& stream, std::uint32_t frames, const float* values) noexcept;
/// The same for a sampled value.
void PublishSingleValue(SingleValueStream& stream, std::uint32_t frames, const float* values) noexcept;

namespace AudioStreamer {

/// Cuts each block into chunks of a fixed length (the last one shorter, never spanning two blocks)
/// and publishes the extremes of every channel per chunk. Configure on the UI thread before the
/// stream gets its first subscriber; `publish` on the audio thread.
class MinMaxStreamer {
public:
    /// Chunk length is the sample rate times the chunk time, rounded half away from zero.
    void configure(float sampleRate, float chunkMilliseconds, std::uint32_t channelCount);

    /// The stream's record configuration: both arrays sized to the metered channels.
    MinMaxStream::Configure recordConfiguration() const;

    void publish(MinMaxStream& stream, std::uint32_t frames, const float* const* channels) noexcept;

    std::uint32_t chunkFrames() const { return chunkFrames_; }
    std::uint32_t channelCount() const { return channelCount_; }

private:
    std::uint32_t chunkFrames_ = 1;
    std::uint32_t channelCount_ = 0;
};

} // namespace AudioStreamer

} // namespace DSP::Meter
