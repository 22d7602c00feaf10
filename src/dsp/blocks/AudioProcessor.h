#pragma once

#include <cstdint>

namespace DSP {

/// Base of block processors configured with a channel count, a sample rate and a largest block size.
/// A processing call with more frames than that grows the processor first (allocating, on the calling
/// thread): callers configure with the largest block they will send.
class AudioProcessor {
public:
    virtual ~AudioProcessor() = default;

    virtual void Configure(int32_t channelCount, int32_t sampleRate, int32_t maxBlockSize);
    /// outputs null means in place.
    virtual void Process(float* const* inputs, uint32_t frames, float* const* outputs) = 0;
    virtual void Reset() { }
    /// Configures again with the same channels and rate and a larger block size.
    virtual void Grow(uint32_t frames);

    /// Grows when frames exceeds the block size; every processing operation starts with it.
    void EnsureBlockSize(uint32_t frames);

    int32_t GetMaxBlockSize() const noexcept { return maxBlockSize_; }
    int32_t GetChannelCount() const noexcept { return channelCount_; }
    int32_t GetSampleRate() const noexcept { return sampleRate_; }
    int32_t GetLatency() const noexcept { return latency_; }

protected:
    int32_t maxBlockSize_ = 0;
    int32_t channelCount_ = 0;
    int32_t sampleRate_ = 0;
    int32_t latency_ = 0;
};

} // namespace DSP
