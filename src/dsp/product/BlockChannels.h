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
    void Take(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero)
    {
        // Inline, as the element takes several sets every block, nearly always of the same length.
        if (channels <= ownChannels_ && frames == laidOutFrames_ && !scratch_) {
            channels_ = channels;
            frames_ = frames;
            pointers_ = ownPointers_.data();
            held_ = true;
            if (zero)
                clearOwn();
            return;
        }
        takeOther(pool, channels, frames, zero);
    }
    void Release() noexcept
    {
        if (scratch_)
            scratch_.reset();
        pointers_ = nullptr;
        held_ = false;
    }

    bool Held() const noexcept { return held_; }
    float* Channel(uint32_t c) const noexcept { return pointers_[c]; }
    float* const* Channels() const noexcept { return pointers_; }
    uint32_t Frames() const noexcept { return frames_; }
    uint32_t Count() const noexcept { return channels_; }
    MultichannelBufferView<float> View() const noexcept { return {channels_, frames_, pointers_}; }

private:
    /// Take for a block in scratch, or in the own memory laid out for another length.
    // Cold, so that each inline `Take` keeps only its usual path among the lines a block runs.
    [[gnu::cold]] void takeOther(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero);
    void clearOwn() noexcept;

    std::vector<float> own_;
    std::vector<float*> ownPointers_;
    uint32_t ownChannels_ = 0;
    uint32_t ownFrames_ = 0;
    /// The block length the own channels' pointers are laid out for; none before the first.
    static constexpr uint32_t kNotLaidOut = ~0u;
    uint32_t laidOutFrames_ = kNotLaidOut;
    std::optional<ScratchChannels> scratch_;
    float* const* pointers_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t frames_ = 0;
    bool held_ = false;
};

} // namespace DSP
