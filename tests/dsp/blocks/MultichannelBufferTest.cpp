/*
 * Checks how a buffer of several channels lays out, grows and shrinks its storage, and what a view
 * reports when channels, frames or the buffer itself are gone. Channels lie one after another, a
 * capacity apart, so growing moves the start of each channel but the first, and the record table
 * has to follow. The first test tags each sample with its channel and frame, so one copied to the
 * wrong place shows up. The view tests start from plain pointers and end with views that outlive
 * their buffer.
 */
#include "dsp/blocks/MultichannelBuffer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Channel 1, frame 1 gets 100 * 2 + 1 = 201. Values stay distinct across channels for up to 100
// frames each.
void fill(DSP::MultichannelBuffer<float>& buffer)
{
    for (int32_t c = 0; c < buffer.GetNumChannels(); ++c)
        for (uint32_t f = 0; f < buffer.GetNumFrames(); ++f)
            buffer.GetChannel(c)[f] = float(100 * (c + 1) + f);
}

TEST(MultichannelBuffer, GrowingKeepsEachChannelsSamplesAtItsNewStart)
{
    DSP::MultichannelBuffer<float> buffer(2, 4);
    EXPECT_EQ(buffer.GetChannel(1) - buffer.GetStorage(), 4);
    fill(buffer);

    buffer.resize(8);
    EXPECT_EQ(buffer.GetChannel(1) - buffer.GetStorage(), 8);
    for (int32_t c = 0; c < 2; ++c) {
        for (uint32_t f = 0; f < 4; ++f)
            EXPECT_EQ(buffer.GetChannel(c)[f], float(100 * (c + 1) + f));
        for (uint32_t f = 4; f < 8; ++f)
            EXPECT_EQ(buffer.GetChannel(c)[f], 0.0f);
        EXPECT_EQ(buffer.GetRecords()[c].frames, 8u);
        EXPECT_EQ(buffer.GetRecords()[c].data, buffer.GetChannel(c));
    }

    // Channel spacing follows the capacity of 8, not the frame count, so this pointer must survive
    // the shrink to 2 frames.
    const float* channel1 = buffer.GetChannel(1);
    TestSupport::AllocationCounter counter;
    buffer.resize(2);
    buffer.reserve(5);
    EXPECT_EQ(counter.allocations(), 0u) << "shrinking and reserving within the capacity";
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    EXPECT_EQ(buffer.GetChannel(1), channel1);
    EXPECT_EQ(buffer.GetChannel(1)[1], 201.0f);
    EXPECT_EQ(buffer.GetRecords()[1].frames, 2u);
}

TEST(MultichannelBuffer, ZeroChannelsAndEmptyBuffersHaveConsistentTables)
{
    DSP::MultichannelBuffer<float> none(0, 16);
    EXPECT_EQ(none.GetNumFrames(), 16u);
    EXPECT_EQ(none.GetView().GetNumChannels(), 0u);

    DSP::MultichannelBuffer<float> empty(3);
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_EQ(empty.GetChannel(2), nullptr);
    empty.resize(4);
    // Two channels of 4 frames come before channel 2, hence 8.
    EXPECT_EQ(empty.GetChannel(2) - empty.GetStorage(), 8);
}

TEST(MultichannelBufferView, RecordsBeyondItsChannelsAreEmpty)
{
    float left[4] = {}, right[4] = {};
    float* pointers[] = {left, right};
    const DSP::MultichannelBufferView<float> view(2, 4, pointers);
    EXPECT_EQ(view.GetNumChannels(), 2u);
    EXPECT_EQ(view.GetChannel(1), right);
    for (uint32_t c = 2; c < 24; ++c) {
        EXPECT_EQ(view.GetRecord(c).data, nullptr);
        EXPECT_EQ(view.GetRecord(c).frames, 0u);
        EXPECT_EQ(view.GetChannelPointers()[c], nullptr);
    }
    const DSP::MultichannelBufferView<float> noFrames(2, 0, pointers);
    EXPECT_EQ(noFrames.GetChannel(0), nullptr) << "a channel without frames has no data";
}

TEST(MultichannelBufferView, ViewsReadAsEmptyOnceTheirBufferIsGone)
{
    // The optional lets the buffer be destroyed while the views on it are still in scope.
    std::optional<DSP::MultichannelBuffer<float>> buffer(std::in_place, 2, 16);
    DSP::MultichannelBufferView<float> first = buffer->GetView();
    DSP::MultichannelBufferView<const float> second = buffer->GetConstView();
    DSP::MultichannelBufferView<float> copy = first;
    std::optional<DSP::MultichannelBufferView<float>> shortLived(buffer->GetView());
    shortLived.reset(); // a view leaving early takes itself out of the list
    ASSERT_NE(first.GetChannel(1), nullptr);
    EXPECT_EQ(second.GetChannel(1), buffer->GetChannel(1));

    buffer.reset();
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(first.GetChannel(c), nullptr);
        EXPECT_EQ(second.GetChannel(c), nullptr);
        EXPECT_EQ(copy.GetChannel(c), nullptr);
        EXPECT_EQ(first.GetChannelPointers()[c], nullptr);
    }
    // The frame count outlives the samples, so a reader must test the data pointer, not the count,
    // before touching a channel.
    EXPECT_EQ(first.GetNumFrames(), 16u);
    EXPECT_EQ(first.GetRecord(0).frames, 16u);
}

} // namespace
