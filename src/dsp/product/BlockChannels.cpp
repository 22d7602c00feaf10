#include "dsp/product/BlockChannels.h"

#include <cstddef>
#include <cstring>

namespace DSP {

void BlockChannels::Reserve(uint32_t channels, uint32_t maxFrames)
{
    Release();
    ownChannels_ = channels;
    ownFrames_ = maxFrames;
    laidOutFrames_ = kNotLaidOut;
    own_.assign(static_cast<std::size_t>(channels) * maxFrames, 0.0f);
    ownPointers_.assign(channels, nullptr);
}

void BlockChannels::takeOther(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero)
{
    Release();
    channels_ = channels;
    frames_ = frames;
    held_ = true;
    if (channels <= ownChannels_ && frames != 0 && frames <= ownFrames_) {
        // Laid out as scratch lays out its channels, one after another.
        for (uint32_t c = 0; c < ownChannels_; ++c)
            ownPointers_[c] = own_.data() + static_cast<std::size_t>(c) * frames;
        laidOutFrames_ = frames;
        pointers_ = ownPointers_.data();
        if (zero)
            clearOwn();
        return;
    }
    scratch_.emplace(pool, channels, frames, zero);
    pointers_ = scratch_->Channels();
}

void BlockChannels::clearOwn() noexcept { std::memset(own_.data(), 0, sizeof(float) * channels_ * frames_); }

} // namespace DSP
