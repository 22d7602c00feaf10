#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/ProcessingPools.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace DSP {

// The blocks below are taken and given back dozens of times a block: they are inline, so that each is a
// bump of the scratch top where the caller stands.

/// A block of `channels` float runs taken from the scratch memory, laid out as the channel pointers
/// followed by the samples, and given back when it goes out of scope. Audio thread.
class ScratchChannels {
public:
    ScratchChannels(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero = true)
        : pool_(&pool)
        , channels_(channels)
        , frames_(frames)
    {
        memory_ = pool.AllocateScratch(Bytes(channels, frames));
        pointers_ = static_cast<float**>(memory_);
        float* samples = reinterpret_cast<float*>(pointers_ + channels);
        for (uint32_t c = 0; c < channels; ++c)
            pointers_[c] = samples + static_cast<std::size_t>(c) * frames;
        if (zero && channels > 0)
            std::memset(samples, 0, sizeof(float) * channels * frames);
    }
    ~ScratchChannels() { pool_->FreeScratch(memory_, Bytes(channels_, frames_)); }
    ScratchChannels(const ScratchChannels&) = delete;
    ScratchChannels& operator=(const ScratchChannels&) = delete;

    static uint32_t Bytes(uint32_t channels, uint32_t frames) noexcept { return (4 * frames + 8) * channels; }

    float* const* Channels() const noexcept { return pointers_; }
    float* Channel(uint32_t c) const noexcept { return pointers_[c]; }
    uint32_t Frames() const noexcept { return frames_; }
    /// A view is hundreds of bytes to build: for the frame count alone, ask `Frames`.
    MultichannelBufferView<float> View() const noexcept { return {channels_, frames_, pointers_}; }
    /// The same channels read-only, built from the pointers: converting a writable view copies all of
    /// its slots.
    MultichannelBufferView<const float> ConstView() const noexcept { return {channels_, frames_, pointers_}; }

private:
    ProcessingMemoryPool* pool_ = nullptr;
    void* memory_ = nullptr;
    float** pointers_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t frames_ = 0;
};

/// One run of floats from the scratch memory, given back when it goes out of scope. Audio thread.
class ScratchFloats {
public:
    ScratchFloats(ProcessingMemoryPool& pool, uint32_t count, uint32_t extraBytes = 0, bool zero = true)
        : pool_(&pool)
        , bytes_(4 * count + extraBytes)
    {
        data_ = static_cast<float*>(pool.AllocateScratch(bytes_));
        if (zero)
            std::memset(data_, 0, sizeof(float) * count);
    }
    ~ScratchFloats() { pool_->FreeScratch(data_, bytes_); }
    ScratchFloats(const ScratchFloats&) = delete;
    ScratchFloats& operator=(const ScratchFloats&) = delete;

    float* Data() const noexcept { return data_; }

private:
    ProcessingMemoryPool* pool_ = nullptr;
    float* data_ = nullptr;
    uint32_t bytes_ = 0;
};

/// Several runs of floats taken from the scratch memory in one call and given back in one, for a block
/// that needs many: each pool call is a virtual call and a lock re-entry. Run i lies where the i-th of as
/// many `ScratchFloats` taken in a row would have lain (each on a 16-byte boundary), so the memory a
/// block reads is the same either way. Audio thread.
class ScratchRuns {
public:
    static constexpr uint32_t kMaxRuns = 8;
    struct Run {
        uint32_t count = 0;
        uint32_t extraBytes = 0;
        bool zero = true;
    };

    /// At most kMaxRuns runs; further ones are left out (null).
    ScratchRuns(ProcessingMemoryPool& pool, std::span<const Run> runs);
    /// The bytes a run of `count` floats and `extraBytes` takes up, up to where the next run starts.
    static uint32_t RunBytes(uint32_t count, uint32_t extraBytes = 0) noexcept;
    ~ScratchRuns() { pool_->FreeScratch(memory_, bytes_); }
    ScratchRuns(const ScratchRuns&) = delete;
    ScratchRuns& operator=(const ScratchRuns&) = delete;

    float* Data(uint32_t run) const noexcept { return run < kMaxRuns ? data_[run] : nullptr; }

private:
    ProcessingMemoryPool* pool_ = nullptr;
    void* memory_ = nullptr;
    uint32_t bytes_ = 0;
    std::array<float*, kMaxRuns> data_{};
};

} // namespace DSP
