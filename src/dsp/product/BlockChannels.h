#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace DSP {

class ProcessingMemoryPool;

/// A set of channels held for one block at a time: in memory of its own for blocks up to the length
/// reserved, else in scratch taken from the pool for that block. The vocal element readies several such
/// sets every block; taking and giving back one that fits touches no pool and allocates nothing.
/// `Reserve` allocates, before processing; the rest runs on the audio thread.
class BlockChannels {
public:
    /// Memory for `channels` channels of up to `maxFrames` each; without it every block takes scratch.
    void Reserve(uint32_t channels, uint32_t maxFrames);
    /// Readies `frames` frames of each of `channels` channels, zeroed when asked (else as the memory
    /// was left), in place of any block still held. Channel c starts c times `frames` after channel 0,
    /// so the channels from any one on are also one run.
    void Take(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero);
    void Release() noexcept;

    bool Held() const noexcept { return held_; }
    float* Channel(uint32_t c) const noexcept { return pointers_[c]; }
    float* const* Channels() const noexcept { return pointers_; }
    uint32_t Frames() const noexcept { return frames_; }
    MultichannelBufferView<float> View() const noexcept { return {channels_, frames_, pointers_}; }

private:
    std::vector<float> own_;
    std::vector<float*> ownPointers_;
    uint32_t ownChannels_ = 0;
    uint32_t ownFrames_ = 0;
    std::optional<ScratchChannels> scratch_;
    float* const* pointers_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t frames_ = 0;
    bool held_ = false;
};

} // namespace DSP
