/*
 * Sets up the framing state and the two sample buffers that frame processors work on. Init makes
 * the buffers and hands over to Configure, which stores the framing, resizes and ends in Reset.
 * That order matters, because the capacity and the start position are computed from the stored
 * fields.
 */
#include "dsp/blocks/FrameQueue.h"

namespace DSP {

void FrameQueue::Init(
    int32_t inputChannels, uint32_t frameSizeSamples, std::optional<int32_t> outputChannels, FrameQueueOptions options)
{
    position = 0;
    input_ = std::make_unique<MultichannelBuffer<float>>(inputChannels);
    output_ = std::make_unique<MultichannelBuffer<float>>(outputChannels.value_or(inputChannels));
    request_ = nullptr;
    Configure(frameSizeSamples, options);
}

void FrameQueue::Configure(uint32_t frameSizeSamples, FrameQueueOptions options)
{
    frameSize = frameSizeSamples;
    // A block of 0 means frames as long as the hop, so they do not overlap.
    block = options.Block() ? options.Block() : frameSizeSamples;
    lead = options.Lead();
    tail = options.Tail();
    startEmpty = options.StartEmpty();
    if (input_)
        input_->resize(Capacity());
    if (output_)
        output_->resize(Capacity());
    Reset();
}

void FrameQueue::Reset() noexcept
{
    position = StartPosition();
    if (input_)
        input_->Zero();
    if (output_)
        output_->Zero();
    valid = {};
}

void FrameQueue::Free() noexcept
{
    input_.reset();
    output_.reset();
}

void FrameQueue::RequestFrameSize(uint32_t n) noexcept
{
    if (!request_ || !input_ || n > input_->GetNumFrames() || n == frameSize)
        return;
    *request_ = {n, true};
}

uint32_t FrameQueue::Latency(uint64_t word0, uint64_t word1) noexcept
{
    const FrameQueueOptions options{{word0, word1}, true};
    // Block 512, tail 64 and lead 128 give 704 when starting empty, otherwise 576, since the lead
    // then counts as already collected.
    return options.Block() + options.Tail() + (options.StartEmpty() ? options.Lead() : 0u);
}

} // namespace DSP
