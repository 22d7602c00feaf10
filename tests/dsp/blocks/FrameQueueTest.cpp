/*
 * Feeds a DSP::FrameQueue sample by sample count and checks when its buffer fills, where it
 * restarts and what latency results. frameCompletions plays the processor: it writes at position
 * and, once the buffer is full, moves position back by one frame. The tests set up a queue first,
 * because capacity and start position follow from Init and Configure.
 */
#include "dsp/blocks/FrameQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

/// The framing loop of a frame-based processor: returns after how many new samples each frame completed.
std::vector<uint32_t> frameCompletions(DSP::FrameQueue& queue, uint32_t samples)
{
    std::vector<uint32_t> completions;
    const uint32_t capacity = queue.Capacity();
    float* in = queue.GetInput()->GetChannel(0);
    for (uint32_t fed = 0; fed < samples;) {
        // Stops at the end of the feed or of the buffer, whichever is nearer. A frameSize of 0
        // would leave k at 0 and the loop without an end.
        const uint32_t k = std::min(samples - fed, capacity - queue.position);
        std::fill_n(in + queue.position, k, 1.0f);
        fed += k;
        if (queue.position + k < capacity) {
            queue.position += k;
        } else {
            completions.push_back(fed);
            // Makes room for one frame of new samples: capacity 176 and frameSize 64 give position
            // 112.
            queue.position = capacity - queue.frameSize;
        }
    }
    return completions;
}

} // namespace

TEST(FrameQueue, FramesWithoutOptionsConsumeAWholeBuffer)
{
    DSP::FrameQueue queue;
    queue.Init(3, 1024, 2);
    queue.Configure(256);
    EXPECT_EQ(queue.GetInput()->GetNumChannels(), 3);
    EXPECT_EQ(queue.GetOutput()->GetNumChannels(), 2);
    EXPECT_EQ(queue.Capacity(), 256u);
    EXPECT_EQ(queue.GetInput()->GetNumFrames(), 256u);
    EXPECT_EQ(queue.position, 0u);
    // A first above end marks the valid range as empty.
    EXPECT_GT(queue.valid.first, queue.valid.end);
    EXPECT_EQ(frameCompletions(queue, 1024), (std::vector<uint32_t>{256, 512, 768, 1024}));
}

TEST(FrameQueue, LeadAndTailShapeTheFirstFrameAndTheLatency)
{
    // block 128, lead 32, tail 16: capacity 176; collecting starts at the lead unless starting empty.
    DSP::FrameQueue queue;
    const auto options = DSP::FrameQueueOptions::Make(128, 32, 16, false);
    queue.Init(1, 64, std::nullopt, options);
    EXPECT_EQ(queue.Capacity(), 176u);
    EXPECT_EQ(queue.position, 32u);
    // The first frame needs 176 - 32 = 144 samples and later ones 64 each; the last 28 of the 300
    // complete nothing.
    EXPECT_EQ(frameCompletions(queue, 300), (std::vector<uint32_t>{144, 208, 272}));

    queue.GetInput()->GetChannel(0)[5] = 3.0f;
    queue.valid = {0, 10};
    queue.Reset();
    EXPECT_EQ(queue.position, 32u);
    EXPECT_EQ(queue.GetInput()->GetChannel(0)[5], 0.0f);
    EXPECT_GT(queue.valid.first, queue.valid.end);

    const auto empty = DSP::FrameQueueOptions::Make(128, 32, 16, true);
    queue.Configure(64, empty);
    EXPECT_EQ(queue.position, 0u);
    // Latency is the capacity less the start position: 176 - 32 here, the full 176 when starting
    // empty.
    EXPECT_EQ(DSP::FrameQueue::Latency(options.words[0], options.words[1]), 144u);
    EXPECT_EQ(DSP::FrameQueue::Latency(empty.words[0], empty.words[1]), 176u);
    EXPECT_EQ(DSP::FrameQueue::Latency(0, 0), 0u);
}

TEST(FrameQueue, FrameSizeRequestsMustFitAndChangeSomething)
{
    DSP::FrameQueue queue;
    queue.Init(1, 512);
    queue.RequestFrameSize(256); // nothing attached: ignored
    DSP::FrameSizeRequest request;
    queue.AttachRequest(&request);
    // 1024 exceeds the 512 given to Init, and 512 is already the current size.
    for (uint32_t ignored : {1024u, 512u}) {
        queue.RequestFrameSize(ignored);
        EXPECT_FALSE(request.pending) << ignored;
    }
    queue.RequestFrameSize(256);
    EXPECT_TRUE(request.pending);
    EXPECT_EQ(request.size, 256u);
}
