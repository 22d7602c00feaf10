#pragma once

#include "dsp/blocks/MultichannelBufferView.h"

#include <cstdint>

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

} // namespace DSP
