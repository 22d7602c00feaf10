#pragma once

#include "dsp/blocks/MultichannelBuffer.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace DSP {

/// Framing options in their packed form: word 0 holds the block length (low half) and the lead-in
/// (high half), word 1 the look-ahead tail (low half) and the start-empty flag (bit 32). An invalid
/// record counts as all zeros.
struct FrameQueueOptions {
    uint64_t words[2] = {0, 0};
    bool valid = false;

    static FrameQueueOptions Make(uint32_t block, uint32_t lead, uint32_t tail, bool startEmpty) noexcept
    {
        return {{uint64_t(block) | (uint64_t(lead) << 32), uint64_t(tail) | (uint64_t(startEmpty) << 32)}, true};
    }
    uint32_t Block() const noexcept { return valid ? uint32_t(words[0]) : 0; }
    uint32_t Lead() const noexcept { return valid ? uint32_t(words[0] >> 32) : 0; }
    uint32_t Tail() const noexcept { return valid ? uint32_t(words[1]) : 0; }
    bool StartEmpty() const noexcept { return valid && ((words[1] >> 32) & 1u) != 0; }
};

/// Where a processor asks for a new frame size, picked up when it next reconfigures.
struct FrameSizeRequest {
    uint32_t size = 0;
    bool pending = false;
};

/// The buffers and counters of a frame-based processor: samples collect in the input buffer until a
/// frame is complete; results leave through the output buffer; frames advance by one hop. The
/// processors run the collecting and output loops themselves. Init and Configure allocate; Reset does
/// not. One thread.
class FrameQueue {
public:
    /// A range of sample indices the processors maintain; {1, 0} is empty.
    struct Range {
        uint32_t first = 1;
        uint32_t end = 0;
    };

    /// Builds both buffers (the output with the input's channel count unless one is given), then configures.
    void Init(int32_t inputChannels, uint32_t frameSize, std::optional<int32_t> outputChannels = std::nullopt,
        FrameQueueOptions options = {});
    /// Stores the framing, sizes both buffers to the capacity and clears them.
    void Configure(uint32_t frameSize, FrameQueueOptions options = {});
    /// Back to the first frame, sizes kept.
    void Reset() noexcept;
    void Free() noexcept;

    /// Asks the attached request record for a frame size of n, unless it would not fit or changes nothing.
    void RequestFrameSize(uint32_t n) noexcept;
    void AttachRequest(FrameSizeRequest* request) noexcept { request_ = request; }

    /// Latency in samples that framing with these options adds.
    static uint32_t Latency(uint64_t word0, uint64_t word1) noexcept;

    uint32_t Capacity() const noexcept { return block + lead + tail; }
    /// Where collecting starts after a configuration or reset.
    uint32_t StartPosition() const noexcept { return startEmpty ? 0 : lead; }

    MultichannelBuffer<float>* GetInput() const noexcept { return input_.get(); }
    MultichannelBuffer<float>* GetOutput() const noexcept { return output_.get(); }

    /// Samples collected in the input buffer.
    uint32_t position = 0;
    Range valid;
    /// Hop: samples consumed per frame.
    uint32_t frameSize = 0;
    /// Frame length.
    uint32_t block = 0;
    uint32_t lead = 0;
    uint32_t tail = 0;
    bool startEmpty = false;

private:
    std::unique_ptr<MultichannelBuffer<float>> input_;
    std::unique_ptr<MultichannelBuffer<float>> output_;
    FrameSizeRequest* request_ = nullptr;
};

} // namespace DSP
