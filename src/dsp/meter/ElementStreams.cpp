/*
 * Feeds streams from block processing: sample arrays go through the shared point publisher, while
 * audio is cut into chunks whose per-channel extremes fill pooled records.
 */
#include "dsp/meter/ElementStreams.h"

#include <algorithm>
#include <cmath>

namespace DSP::Meter {

void PublishTrace(TraceStream& stream, std::uint32_t frames, const float* values) noexcept
{
    PublishPoints(stream, frames, [values](std::uint32_t frame) { return values[frame]; });
}

void PublishSingleValue(SingleValueStream& stream, std::uint32_t frames, const float* values) noexcept
{
    PublishPoints(stream, frames, [values](std::uint32_t frame) { return values[frame]; });
}

namespace AudioStreamer {

void MinMaxStreamer::configure(float sampleRate, float chunkMilliseconds, std::uint32_t channelCount)
{
    const float length = std::round(sampleRate * (chunkMilliseconds * 0.001f));
    // At 48000 Hz and 10 ms a chunk is 480 frames. The floor of 1 keeps the loop in publish
    // advancing, since a zero step would never end.
    chunkFrames_ = length >= 1.0f ? static_cast<std::uint32_t>(length) : 1u;
    channelCount_ = channelCount;
}

MinMaxStream::Configure MinMaxStreamer::recordConfiguration() const
{
    // Copied into the closure so that the returned function does not depend on the lifetime of
    // this object.
    const std::uint32_t channels = channelCount_;
    return [channels](MinMaxResult& result) {
        result.minima.assign(channels, 0.0f);
        result.maxima.assign(channels, 0.0f);
    };
}

void MinMaxStreamer::publish(MinMaxStream& stream, std::uint32_t frames, const float* const* channels) noexcept
{
    for (std::uint32_t start = 0; start < frames; start += chunkFrames_) {
        if (!stream.isPublishing(true) || !stream.advancePhase())
            return;
        MinMaxResult* result = stream.manager->takeFreeResult();
        // With no free record the rest of the block goes unpublished, not just this chunk.
        if (result == nullptr)
            return;
        // A block of 1000 frames with 480-frame chunks gives starts 0, 480 and 960, the last
        // record covering 40 frames.
        const std::uint32_t length = std::min(chunkFrames_, frames - start);
        // Records are sized when the pool is made; a record narrower than the element gets what fits.
        const std::size_t count = std::min<std::size_t>({channelCount_, result->minima.size(), result->maxima.size()});
        for (std::size_t c = 0; c < count; ++c) {
            const float* chunk = channels[c] + start;
            const auto [low, high] = std::minmax_element(chunk, chunk + length);
            result->minima[c] = *low;
            result->maxima[c] = *high;
        }
        result->sampleFrames = length;
        stream.manager->addFilledResult(result, checked_value<unsigned int>(start));
    }
}

} // namespace AudioStreamer

} // namespace DSP::Meter
