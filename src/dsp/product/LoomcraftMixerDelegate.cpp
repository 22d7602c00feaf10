/*
 * Gathers separately rendered voices into one block with a channel per voice, for reading after
 * the pitch element has run. PrepareBlock comes first; then AwaitVoices, a mix call and
 * SilenceVoicesNotMixed follow for each run. `mixed_` records whether a copy took place, and
 * `written_` which channels may be read as they are.
 */
#include "dsp/product/LoomcraftMixerDelegate.h"

#include "base/Exception.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <algorithm>
#include <cstring>

namespace DSP {

void LoomcraftMixerDelegate::mix(unsigned frames, Buffers voices, Buffers outputs) noexcept
{
    // A mismatch leaves `mixed_` unset, so SilenceVoicesNotMixed later clears the block and no
    // stale samples are heard.
    if (!block_.Held() || voiceCount_ != voices.count || frames_ != frames)
        return;
    // Voices rendered into the block are already in place; rendered through the block's own table of
    // channels, every one of them is.
    if (voices.channels != block_.Channels())
        for (uint32_t v = 0; v < voices.count; ++v)
            if (voices.channels[v] != block_.Channel(v))
                std::copy_n(voices.channels[v], frames, block_.Channel(v));
    // This form carries no per-voice flags, so each voice counts as written, replacing marks from
    // an earlier block.
    std::fill_n(written_.get(), voiceCount_, true);
    mixed_ = true;
}

void LoomcraftMixerDelegate::mixWritten(unsigned frames, Buffers voices, const bool* written, Buffers) noexcept
{
    if (!block_.Held() || voiceCount_ != voices.count || frames_ != frames)
        return;
    for (uint32_t v = 0; v < voices.count; ++v) {
        written_[v] = written[v];
        if (written[v] && voices.channels[v] != block_.Channel(v))
            std::copy_n(voices.channels[v], frames, block_.Channel(v));
    }
    mixed_ = true;
}

void LoomcraftMixerDelegate::SilenceVoicesNotMixed() noexcept
{
    if (!block_.Held() || mixed_)
        return;
    for (unsigned v = 0; v < voiceCount_; ++v)
        std::memset(block_.Channel(v), 0, sizeof(float) * block_.Frames());
    // Zeroed channels count as written, which makes a later SilenceVoice on them return at once.
    std::fill_n(written_.get(), voiceCount_, true);
}

void LoomcraftMixerDelegate::SilenceVoice(unsigned voice) noexcept
{
    if (!block_.Held() || written_[voice])
        return;
    std::memset(block_.Channel(voice), 0, sizeof(float) * block_.Frames());
    written_[voice] = true;
}

void LoomcraftMixerDelegate::PrepareBlock(ProcessingMemoryPool& pool, unsigned frames)
{
    block_.Take(pool, voiceCount_, frames, false);
    frames_ = frames;
    // Samples copied into an earlier block do not count for the one just taken.
    mixed_ = false;
}

const BlockChannels& LoomcraftMixerDelegate::VoiceBlock() const
{
    if (!block_.Held())
        TESSALY_THROW(Exception::Base, "Attempted to access the value of an uninitialized optional object.");
    return block_;
}

} // namespace DSP
