#include "dsp/product/BlockChannels.h"

#include <cstddef>
#include <cstring>

namespace DSP {

void BlockChannels::Reserve(uint32_t channels, uint32_t maxFrames)
{
    Release();
    ownChannels_ = channels;
    ownFrames_ = maxFrames;
    own_.assign(static_cast<std::size_t>(channels) * maxFrames, 0.0f);
    ownPointers_.resize(channels);
    for (uint32_t c = 0; c < channels; ++c)
        ownPointers_[c] = own_.data() + static_cast<std::size_t>(c) * maxFrames;
}

void BlockChannels::Take(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero)
{
    Release();
    channels_ = channels;
    frames_ = frames;
    held_ = true;
    if (channels <= ownChannels_ && frames <= ownFrames_) {
        pointers_ = ownPointers_.data();
        if (zero)
            for (uint32_t c = 0; c < channels; ++c)
                std::memset(ownPointers_[c], 0, sizeof(float) * frames);
        return;
    }
    scratch_.emplace(pool, channels, frames, zero);
    pointers_ = scratch_->Channels();
}

void BlockChannels::Release() noexcept
{
    scratch_.reset();
    pointers_ = nullptr;
    held_ = false;
}

} // namespace DSP
