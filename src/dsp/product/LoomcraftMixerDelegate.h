#pragma once

#include "dsp/product/BlockChannels.h"
#include "dsp/voice/VoiceMixerDelegate.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace DSP {

class ProcessingMemoryPool;

/// Takes the resynthesised lead and harmonizer voices from the pitch element at the end of its block,
/// instead of letting it sum them, so that the vocal element can route each voice on its own.
/// Audio thread only.
class LoomcraftMixerDelegate final : public Synapse::VoiceMixerDelegate {
public:
    explicit LoomcraftMixerDelegate(unsigned voices)
        : voiceCount_(voices)
        , written_(std::make_unique<bool[]>(voices))
    {
    }

    /// Copies each voice into the block's channel of the same index; a count or length other than the
    /// prepared block's copies nothing. The pitch element's own outputs are left as they are.
    void mix(unsigned frames, Buffers voices, Buffers outputs) noexcept override;
    /// `mix` of the written voices only: the channels of the others are left as they were, and each is
    /// marked as not written (see `VoiceWritten`).
    void mixWritten(unsigned frames, Buffers voices, const bool* written, Buffers outputs) noexcept override;
    void reset() noexcept override { }
    /// Every voice is asked about, so the correction's activity decides.
    bool voiceAudible(unsigned voice) noexcept override { return true; }
    void voicesAudible(unsigned count, bool* audible) noexcept override { std::fill_n(audible, count, true); }
    bool voicesAudibleHeldOverBlock() noexcept override { return true; }
    /// The prepared block's channels, for a count and length that `mix` would copy.
    float* const* voiceTargets(unsigned frames, unsigned count) noexcept override
    {
        return block_.Held() && count == voiceCount_ && frames == frames_ ? block_.Channels() : nullptr;
    }

    /// Gives the delegate its own memory for blocks of up to `maxFrames`, which then take no scratch.
    void ReserveBlocks(unsigned maxFrames) { block_.Reserve(voiceCount_, maxFrames); }
    void PrepareBlock(ProcessingMemoryPool& pool, unsigned frames);
    void ReleaseBlock() noexcept { block_.Release(); }
    /// Before the pitch element's block: forgets whether the voices were copied into the block.
    void AwaitVoices() noexcept { mixed_ = false; }
    /// After it: silences every voice, unless a copy since AwaitVoices wrote them all or marked them.
    void SilenceVoicesNotMixed() noexcept;
    /// False for a voice that the pitch element left silent in this block: its channel holds no sound of
    /// the block, to be taken as silence (or silenced with `SilenceVoice` before it is read).
    bool VoiceWritten(unsigned voice) const noexcept { return written_[voice]; }
    /// Zeroes a voice's channel in the block, which then counts as written.
    void SilenceVoice(unsigned voice) noexcept;
    /// Throws when no block is prepared.
    const BlockChannels& VoiceBlock() const;
    unsigned VoiceBlockBytes(unsigned frames) const noexcept { return ScratchChannels::Bytes(voiceCount_, frames); }
    unsigned GetVoiceCount() const noexcept { return voiceCount_; }

private:
    unsigned voiceCount_ = 1;
    BlockChannels block_;
    unsigned frames_ = 0;
    bool mixed_ = false;
    std::unique_ptr<bool[]> written_;
};

} // namespace DSP
