#pragma once

#include <vector>

namespace DSP {

/// Sits between the host's blocks and the blocks an element processes, one per lane. With block
/// size 0 it passes the host block through as pointers. With a fixed block size B it queues the
/// host input and hands out blocks of exactly B frames; the output then lags the input by B - 1
/// samples and every host block is still served in full.
///
/// Audio thread only between `Begin` and `End`; `Reserve` and `SetBlockSize` run while nothing is
/// processed, and size the queues so that the block path does not allocate.
class BlockAdapter {
public:
    BlockAdapter(unsigned inputs, unsigned outputs, unsigned blockSize = 0);

    /// `outputs` is null when the block is processed in place.
    void Begin(unsigned hostFrames, float* const* inputs, float* const* outputs);
    /// Hands out the next chunk: its frame count, and the channel pointers copied into the
    /// caller's arrays. False once the host block is used up.
    bool Next(unsigned& frames, float** inputs, float** outputs);
    /// Finishes the host block; `deliver` false leaves the host buffers as they are.
    void End(bool deliver);

    /// With block size 0 the host block passes through as pointers: `PassThrough` and `EndPassThrough`
    /// then hand out what `Begin`, `Next` and `End` would, inline and without the queue bookkeeping.
    bool PassesThrough() const { return blockSize_ == 0; }
    /// The whole host block as one chunk: its pointers copied into the caller's arrays (`outputs` only
    /// when both are given), one channel of a stereo pair whose second is missing.
    void PassThrough(float* const* hostInputs, float* const* hostOutputs, float** inputs, float** outputs)
    {
        clean_ = false;
        inputCount_ = UsedChannels(static_cast<unsigned>(inputQueues_.size()), hostInputs);
        outputCount_ = UsedChannels(
            static_cast<unsigned>(outputQueues_.size()), hostOutputs != nullptr ? hostOutputs : hostInputs);
        for (unsigned c = 0; c < inputCount_; ++c)
            inputs[c] = hostInputs[c];
        if (outputs != nullptr && hostOutputs != nullptr)
            for (unsigned c = 0; c < outputCount_; ++c)
                outputs[c] = hostOutputs[c];
    }
    /// Clears the pointers that `PassThrough` handed out.
    void EndPassThrough(float** inputs, float** outputs)
    {
        for (unsigned c = 0; c < inputCount_; ++c)
            inputs[c] = nullptr;
        if (outputs != nullptr)
            for (unsigned c = 0; c < outputCount_; ++c)
                outputs[c] = nullptr;
        inputCount_ = 0;
        outputCount_ = 0;
    }
    void Reset();
    /// Makes the next `Reset` act even on a clean adapter.
    void MarkDirty() { clean_ = false; }
    void SetBlockSize(unsigned blockSize);
    /// Grows the buffers when either size exceeds what they hold.
    void Reserve(unsigned hostFrames, unsigned blockSize);

    unsigned GetBlockSize() const { return blockSize_; }
    unsigned GetHostFrameCapacity() const { return hostFrameCapacity_; }
    unsigned GetBlockCapacity() const { return blockCapacity_; }
    unsigned GetNumInputs() const { return static_cast<unsigned>(inputQueues_.size()); }
    unsigned GetNumOutputs() const { return static_cast<unsigned>(outputQueues_.size()); }
    bool IsClean() const { return clean_; }

private:
    void ReserveQueues();
    /// A stereo side given no second channel runs as mono.
    static unsigned UsedChannels(unsigned channels, float* const* pointers)
    {
        return channels == 2 && pointers != nullptr && pointers[1] == nullptr ? 1 : channels;
    }

    unsigned blockSize_ = 0;
    unsigned hostFrameCapacity_ = 0;
    unsigned blockCapacity_ = 0;
    bool clean_ = true;
    std::vector<std::vector<float>> inputQueues_;
    std::vector<std::vector<float>> outputQueues_;
    std::vector<std::vector<float>> outputBlocks_;
    unsigned readPosition_ = 0;
    bool inBlock_ = false;
    float* const* hostInputs_ = nullptr;
    float* const* hostOutputs_ = nullptr;
    unsigned inputCount_ = 0;
    unsigned outputCount_ = 0;
    unsigned hostFrames_ = 0;
    unsigned consumed_ = 0;
    bool handedOut_ = false;
};

} // namespace DSP
