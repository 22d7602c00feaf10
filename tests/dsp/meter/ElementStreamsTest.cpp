/*
 * Tests how trace points and min/max chunks travel from audio blocks to subscribers. A
 * subscription puts free records at the audio side's disposal; blocks fill them, a shuttle
 * collects the filled ones, and the UI side delivers them to a collector. A stream therefore needs
 * a subscriber, a first shuttle pass and a round of UI commands before its results can be checked.
 * Frame numbers serve as the signal, so a received value tells where it was taken.
 */
#include "MeterTestElements.h"

#include <gtest/gtest.h>

using namespace DSP::Meter;
using MeterTest::Collector;
using MeterTest::FrameCounter;
using MeterTest::StreamElement;
using TestSupport::TestElementHost;

namespace {

/// Brings the shuttle back down, lets it collect everything filled so far and delivers that.
void flush(DSP::ElementImpl& element, FrameCounter& blocks)
{
    element.ProcessUICommands();
    // A block of zero frames gives the shuttle its pass without advancing the frame counter or
    // adding points.
    blocks.run(0);
    element.ProcessUICommands();
}

/// Runs blocks of the given lengths and returns the frames of every delivered trace point.
std::vector<float> tracedFrames(StreamElement& element, FrameCounter& blocks, std::initializer_list<unsigned> lengths)
{
    // The collector has to exist before the blocks run, since it sees only what is delivered
    // during its lifetime.
    Collector<TraceResult> views(element.trace);
    for (unsigned frames : lengths)
        blocks.run(frames);
    flush(element, blocks);
    std::vector<float> frames;
    for (const TraceResult& result : views.received)
        frames.push_back(result.value);
    return frames;
}

struct Streams : ::testing::Test {
    Streams()
    {
        host.SetAudioRunning(true);
        element.trace.productionInterval = 50;
        element.ProcessUICommands();
    }
    void subscribe()
    {
        // The order matters: the subscription comes first, an empty block then lets the shuttle
        // start, and the UI side finally handles what came back. Frame 0 is still unused
        // afterwards.
        sentry = MeterSubscriberSentry::Create(&element.trace);
        blocks.run(0); // the shuttle's first pass
        element.ProcessUICommands();
    }
    TestElementHost host;
    StreamElement element{&host};
    FrameCounter blocks{host, element};
    // Declared last so that it is destroyed first, while the element whose stream it points to
    // still exists.
    std::shared_ptr<MeterSubscriberSentry> sentry;
};

} // namespace

TEST_F(Streams, PointsFallOnEveryMultipleOfTheIntervalAcrossBlocks)
{
    subscribe();
    // Blocks start at 0, 64 and 128, so the points at 50, 100 and 150 fall inside them. The phase
    // must carry over from block to block, or each block would start with a point of its own.
    EXPECT_EQ(tracedFrames(element, blocks, {64, 64, 64}), (std::vector<float>{0, 50, 100, 150}));
    element.trace.productionInterval = 500;
    // Clearing the phase makes the next frame, 192, a point. The 17 blocks cover 17 * 64 = 1088
    // frames, which leaves room for offsets 0, 500 and 1000 but not 1500.
    element.trace.productionPhase = 0;
    const float start = 192;
    std::vector<float> expected;
    for (float f : {0.0f, 500.0f, 1000.0f})
        expected.push_back(start + f);
    EXPECT_EQ(
        tracedFrames(element, blocks, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64}), expected);
}

TEST_F(Streams, ADisabledOrUnheardStreamDoesNotCountItsFrames)
{
    blocks.run(64); // nobody listens
    EXPECT_EQ(element.trace.productionPhase, 0u);
    subscribe();
    element.trace.enabled = false;
    blocks.run(64);
    EXPECT_EQ(element.trace.productionPhase, 0u);
    element.trace.enabled = true;
    // The 128 frames before this block left the phase at 0, so the first point falls on frame 128
    // and the second on 178. The next, 228, lies beyond the block's end at 192.
    EXPECT_EQ(tracedFrames(element, blocks, {64}), (std::vector<float>{128, 178}));
}

TEST_F(Streams, AnEmptyFreeListLosesOnlyThatPoint)
{
    subscribe();
    auto& freeList = element.trace.manager->freeList;
    // The records taken out are remembered here, because the free list is the only thing edited
    // and they must be put back later.
    std::vector<TraceResult*> held(freeList.begin() + 1, freeList.end());
    freeList.erase(freeList.begin() + 1, freeList.end()); // one record left
    Collector<TraceResult> views(element.trace);
    blocks.run(128); // frames 0, 50, 100: only the first finds a record
    freeList.insert(freeList.end(), held.begin(), held.end());
    // The phase went on counting through the lost points at 50 and 100, so this block resumes at
    // 150 instead of repeating them.
    blocks.run(128);
    flush(element, blocks);
    std::vector<float> frames;
    for (const TraceResult& result : views.received)
        frames.push_back(result.value);
    EXPECT_EQ(frames, (std::vector<float>{0, 150, 200, 250}));
}

TEST(MinMaxStream, CutsBlocksIntoChunksThatNeverSpanTwoBlocks)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    StreamElement element(&host, 2, 100.0f / 48.0f); // 100 frames at 48 kHz
    ASSERT_EQ(element.streamer.chunkFrames(), 100u);
    FrameCounter blocks(host, element, 2);
    Collector<AudioStreamer::MinMaxResult> views(*element.minMax);
    auto sentry = MeterSubscriberSentry::Create(element.minMax.get());
    EXPECT_FALSE(element.minMax->started.load()) << "audio running: the shuttle waits for a block";

    auto fillSecondChannel = [&] {
        auto& second = blocks.buffers()[1];
        second.resize(256);
        // The ramp restarts every 100 frames, in step with the chunks, so each chunk runs from 0
        // down to -(length - 1).
        for (unsigned i = 0; i < 256; ++i)
            second[i] = -static_cast<float>(i % 100);
    };
    fillSecondChannel();
    // 256 frames split into 100, 100 and 56. The last chunk ends with the block instead of waiting
    // for 44 more frames.
    blocks.run(256);
    flush(element, blocks);
    ASSERT_EQ(views.received.size(), 3u);
    const unsigned expectedFrames[] = {100, 100, 56};
    for (unsigned i = 0; i < 3; ++i) {
        const auto& r = views.received[i];
        EXPECT_EQ(r.sampleFrames, expectedFrames[i]);
        EXPECT_EQ(r.time, 100 * i);
        // The first channel holds the frame number, so the third chunk must span 200 to 255.
        EXPECT_EQ(r.minima[0], 100.0f * i);
        EXPECT_EQ(r.maxima[0], 100.0f * i + expectedFrames[i] - 1);
        EXPECT_EQ(r.minima[1], -(expectedFrames[i] - 1.0f));
        EXPECT_EQ(r.maxima[1], 0.0f);
    }
}

TEST(MinMaxStream, PublishesNothingBeforeTheShuttlesFirstPass)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    StreamElement element(&host, 1, 1.0f);
    auto sentry = MeterSubscriberSentry::Create(element.minMax.get());
    // Lists installed by hand, as if the setup command had run but not the shuttle.
    auto& manager = *element.minMax->manager;
    for (std::uint32_t i = 0; i < manager.poolSize; ++i)
        manager.freeList.push_back(&manager.pool[i]);
    std::vector<float> audio(128, 0.25f);
    float* channels[] = {audio.data()};
    DSP::Meter::AudioStreamer::MinMaxStreamer& streamer = element.streamer;
    // Free records are available, so only the shuttle's outstanding first pass can hold the stream
    // back. The phase stays at 0 as well, which means these frames are not counted.
    streamer.publish(*element.minMax, 128, channels);
    EXPECT_TRUE(manager.filledList.empty());
    EXPECT_EQ(element.minMax->productionPhase, 0u);
}
