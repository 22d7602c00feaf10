#pragma once

#include "dsp/blocks/MultichannelBufferView.h"

#include <cstdint>

namespace DSP {

class ProcessingMemoryPool;

/// One multichannel block of scratch memory from the host's pool, laid out as the channel pointers
/// followed by the channels' samples: (4 * frames + 8) * channels bytes. The block goes back to the
/// pool when the holder is released, destroyed or assigned over, so holders must be released in the
/// reverse order of taking. Audio thread only.
class PoolChannelBlock {
public:
    PoolChannelBlock() = default;
    /// Takes the block; a failing pool throws and nothing is held.
    PoolChannelBlock(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames);
    ~PoolChannelBlock() { Release(); }
    PoolChannelBlock(PoolChannelBlock&& other) noexcept { *this = static_cast<PoolChannelBlock&&>(other); }
    /// Releases what this holder has before taking over the other's block.
    PoolChannelBlock& operator=(PoolChannelBlock&& other) noexcept;
    PoolChannelBlock(const PoolChannelBlock&) = delete;
    PoolChannelBlock& operator=(const PoolChannelBlock&) = delete;

    static uint32_t BytesFor(uint32_t channels, uint32_t frames) noexcept { return (4 * frames + 8) * channels; }

    void Release() noexcept;
    bool IsHeld() const noexcept { return block_ != nullptr; }
    uint32_t GetNumChannels() const noexcept { return channels_; }
    uint32_t GetNumFrames() const noexcept { return frames_; }
    float* Channel(uint32_t c) const noexcept { return channelPointers()[c]; }
    MultichannelBufferView<float> View() const noexcept;
    /// The first `frames` frames of every channel.
    MultichannelBufferView<float> View(uint32_t frames) const noexcept;

private:
    float* const* channelPointers() const noexcept { return static_cast<float* const*>(block_); }

    ProcessingMemoryPool* pool_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t frames_ = 0;
    uint32_t bytes_ = 0;
    void* block_ = nullptr;
};

} // namespace DSP
