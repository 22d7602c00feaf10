#pragma once

#include "dsp/blocks/MultichannelBufferView.h"

#include <array>
#include <cstdint>
#include <span>

namespace DSP {

class ProcessingMemoryPool;

/// A block of `channels` float runs taken from the scratch memory, laid out as the channel pointers
/// followed by the samples, and given back when it goes out of scope. Audio thread.
class ScratchChannels {
public:
    ScratchChannels(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero = true);
    ~ScratchChannels();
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
    ScratchFloats(ProcessingMemoryPool& pool, uint32_t count, uint32_t extraBytes = 0, bool zero = true);
    ~ScratchFloats();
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
    ~ScratchRuns();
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
