#include "dsp/product/LoomcraftMixerDelegate.h"

#include "base/Exception.h"

#include <algorithm>

namespace DSP {

void LoomcraftMixerDelegate::mix(unsigned frames, Buffers voices, Buffers outputs) noexcept
{
    if (!block_.IsHeld() || block_.GetNumChannels() != voices.count || block_.GetNumFrames() != frames)
        return;
    for (uint32_t v = 0; v < voices.count; ++v)
        std::copy_n(voices.channels[v], frames, block_.Channel(v));
}

void LoomcraftMixerDelegate::PrepareBlock(ProcessingMemoryPool& pool, unsigned frames)
{
    block_.Release();
    block_ = PoolChannelBlock(pool, voiceCount_, frames);
}

const PoolChannelBlock& LoomcraftMixerDelegate::VoiceBlock() const
{
    if (!block_.IsHeld())
        TESSALY_THROW(Exception::Base, "Attempted to access the value of an uninitialized optional object.");
    return block_;
}

} // namespace DSP
