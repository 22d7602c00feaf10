/*
 * Feeds a processor fixed-size blocks while the host delivers varying numbers of frames. Begin
 * queues the host's input, repeated calls of Next hand out whole blocks until it returns false,
 * and End delivers the results and keeps the rest for the next round. With block size 0 the queues
 * are bypassed and the host's own buffers are handed out once per round.
 */
#include "dsp/framework/BlockAdapter.h"

#include <algorithm>
#include <cstring>

namespace DSP {

BlockAdapter::BlockAdapter(unsigned inputs, unsigned outputs, unsigned blockSize)
    : inputQueues_(inputs)
    , outputQueues_(outputs)
    , outputBlocks_(outputs)
{
    if (blockSize != 0)
        SetBlockSize(blockSize);
}

void BlockAdapter::ReserveQueues()
{
    if (blockSize_ == 0)
        return;
    const std::size_t inputCapacity = blockCapacity_ + hostFrameCapacity_;
    for (auto& queue : inputQueues_)
        queue.reserve(inputCapacity);
    // Queued output plus what one host block produces, before the read part is dropped.
    for (auto& queue : outputQueues_)
        queue.reserve(2 * (blockCapacity_ + hostFrameCapacity_));
    for (auto& block : outputBlocks_)
        block.reserve(inputCapacity);
}

void BlockAdapter::Reserve(unsigned hostFrames, unsigned blockSize)
{
    if (hostFrames <= hostFrameCapacity_ && blockSize <= blockCapacity_)
        return;
    hostFrameCapacity_ = std::max(hostFrameCapacity_, hostFrames);
    blockCapacity_ = std::max(blockCapacity_, blockSize);
    ReserveQueues();
}

void BlockAdapter::SetBlockSize(unsigned blockSize)
{
    blockSize_ = blockSize;
    Reserve(hostFrameCapacity_, blockSize);
    // Reserve returns early when the recorded capacities are already large enough, even if they
    // were recorded while the block size was 0 and no queue was reserved. This call covers that
    // case.
    ReserveQueues();
    // Reset does nothing while clean_ is set, so the flag is cleared to force the queues into the
    // state for the new size.
    clean_ = false;
    Reset();
}

void BlockAdapter::Begin(unsigned hostFrames, float* const* inputs, float* const* outputs)
{
    hostFrames_ = hostFrames;
    hostInputs_ = inputs;
    hostOutputs_ = outputs;
    inBlock_ = true;
    clean_ = false;
    consumed_ = 0;
    handedOut_ = false;

    inputCount_ = UsedChannels(static_cast<unsigned>(inputQueues_.size()), inputs);
    outputCount_ = UsedChannels(static_cast<unsigned>(outputQueues_.size()), outputs != nullptr ? outputs : inputs);

    if (blockSize_ == 0)
        return;
    for (unsigned c = 0; c < inputCount_; ++c) {
        auto& queue = inputQueues_[c];
        queue.insert(queue.end(), inputs[c], inputs[c] + hostFrames);
    }
}

bool BlockAdapter::Next(unsigned& frames, float** inputs, float** outputs)
{
    if (blockSize_ == 0) {
        if (handedOut_ || !inBlock_) {
            frames = 0;
            for (unsigned c = 0; c < inputCount_; ++c)
                inputs[c] = nullptr;
            if (outputs != nullptr)
                for (unsigned c = 0; c < outputCount_; ++c)
                    outputs[c] = nullptr;
            return false;
        }
        handedOut_ = true;
        frames = hostFrames_;
        for (unsigned c = 0; c < inputCount_; ++c)
            inputs[c] = hostInputs_[c];
        if (outputs != nullptr && hostOutputs_ != nullptr)
            for (unsigned c = 0; c < outputCount_; ++c)
                outputs[c] = hostOutputs_[c];
        consumed_ = hostFrames_;
        return true;
    }

    const unsigned queued = inputCount_ != 0 ? static_cast<unsigned>(inputQueues_[0].size()) : 0;
    // With blocks of 64 and 100 queued frames, the first call hands out 64; the second would need
    // 128, so the last 36 wait for the next host block.
    if (queued < consumed_ + blockSize_) {
        frames = 0;
        return false;
    }
    frames = blockSize_;
    for (unsigned c = 0; c < inputCount_; ++c)
        inputs[c] = inputQueues_[c].data() + consumed_;
    if (outputs != nullptr && hostOutputs_ != nullptr) {
        for (unsigned c = 0; c < outputCount_; ++c) {
            auto& block = outputBlocks_[c];
            // This has to grow within the reserved capacity: a reallocation would invalidate the
            // pointers handed out for earlier blocks of the same round.
            block.resize(block.size() + blockSize_);
            outputs[c] = block.data() + block.size() - blockSize_;
        }
    }
    consumed_ += blockSize_;
    return true;
}

void BlockAdapter::End(bool deliver)
{
    if (blockSize_ != 0 && inBlock_) {
        const bool separate = hostOutputs_ != nullptr;
        float* const* destination = separate ? hostOutputs_ : hostInputs_;
        const unsigned processed = consumed_;
        for (unsigned c = 0; c < outputCount_; ++c) {
            auto& queue = outputQueues_[c];
            // In place, the results were written over the input queue, so they are read from there
            // and must be saved before that queue is trimmed below.
            const float* fresh
                = separate ? outputBlocks_[c].data() : (c < inputQueues_.size() ? inputQueues_[c].data() : nullptr);
            const unsigned waiting = static_cast<unsigned>(queue.size()) - readPosition_;
            // Older output goes first. With blocks of 64 the queue starts with 63 zeros: a host
            // block of 100 takes those and 37 of the 64 fresh frames, leaving 27. Together with
            // the 36 input frames still waiting that makes 63 again.
            const unsigned fromQueue = std::min(waiting, hostFrames_);
            const unsigned fromFresh = std::min(hostFrames_ - fromQueue, processed);
            // Without delivery only the copying is skipped; the queues still move on, so later
            // output keeps its timing.
            if (deliver && destination != nullptr && destination[c] != nullptr) {
                std::memcpy(destination[c], queue.data() + readPosition_, fromQueue * sizeof(float));
                if (fresh != nullptr)
                    std::memcpy(destination[c] + fromQueue, fresh, fromFresh * sizeof(float));
            }
            // What the host did not take waits for the next block, oldest first.
            queue.erase(queue.begin(), queue.begin() + readPosition_ + fromQueue);
            if (fresh != nullptr)
                queue.insert(queue.end(), fresh + fromFresh, fresh + processed);
        }
        readPosition_ = 0;
        for (auto& block : outputBlocks_)
            block.clear();
        for (unsigned c = 0; c < inputCount_; ++c) {
            auto& queue = inputQueues_[c];
            queue.erase(queue.begin(), queue.begin() + processed);
        }
    }
    inBlock_ = false;
    inputCount_ = 0;
    outputCount_ = 0;
    hostInputs_ = nullptr;
    hostOutputs_ = nullptr;
    hostFrames_ = 0;
    consumed_ = 0;
    handedOut_ = false;
}

void BlockAdapter::Reset()
{
    if (clean_)
        return;
    if (blockSize_ != 0) {
        if (inBlock_) {
            // Between Begin and End the queued frames are silenced but their number is kept, since
            // End counts on it to fill the host's buffer.
            for (auto& queue : outputQueues_)
                std::fill(queue.begin() + readPosition_, queue.end(), 0.0f);
        } else {
            for (auto& queue : inputQueues_)
                queue.clear();
            // Up to blockSize_ - 1 input frames can be waiting for a full block, and this many
            // zeros cover the shortfall in output. A block size of 1 adds no delay.
            for (auto& queue : outputQueues_)
                queue.assign(blockSize_ - 1, 0.0f);
            readPosition_ = 0;
            consumed_ = 0;
        }
    }
    clean_ = true;
}

} // namespace DSP
