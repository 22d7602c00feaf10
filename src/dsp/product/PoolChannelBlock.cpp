/*
 * Carves a multichannel buffer out of one scratch block: the constructor fills the pointer table
 * at its front, and the views read through that table. The samples are not cleared here. A view
 * owns nothing, so it must not be used once the holder has released the block.
 */
#include "dsp/product/PoolChannelBlock.h"

#include "dsp/blocks/ProcessingPools.h"

namespace DSP {

PoolChannelBlock::PoolChannelBlock(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames)
    : pool_(&pool), channels_(channels), frames_(frames), bytes_(BytesFor(channels, frames))
{
    block_ = pool.AllocateScratch(bytes_);
    auto** pointers = static_cast<float**>(block_);
    // With 8-byte pointers, 2 channels of 64 frames take 16 bytes of pointers and 512 of samples,
    // 528 in all.
    auto* samples = reinterpret_cast<float*>(pointers + channels);
    for (uint32_t c = 0; c < channels; ++c)
        pointers[c] = samples + static_cast<std::size_t>(c) * frames;
}

PoolChannelBlock& PoolChannelBlock::operator=(PoolChannelBlock&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    pool_ = other.pool_;
    channels_ = other.channels_;
    frames_ = other.frames_;
    bytes_ = other.bytes_;
    block_ = other.block_;
    other.block_ = nullptr;
    other.pool_ = nullptr;
    return *this;
}

void PoolChannelBlock::Release() noexcept
{
    if (block_ && pool_)
        pool_->FreeScratch(block_, bytes_);
    block_ = nullptr;
    pool_ = nullptr;
}

MultichannelBufferView<float> PoolChannelBlock::View() const noexcept { return View(frames_); }

MultichannelBufferView<float> PoolChannelBlock::View(uint32_t frames) const noexcept
{
    if (!block_)
        return {};
    // A request beyond the block is cut: 100 frames of a 64-frame block give 64.
    return MultichannelBufferView<float>(channels_, frames < frames_ ? frames : frames_, channelPointers());
}

} // namespace DSP
