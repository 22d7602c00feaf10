/*
 * Sends process blocks to an instance as a host would and checks what its elements, transform and
 * element host saw. The amp test element is the main probe: it logs the frame count and first
 * sample pointer of its blocks, and its onBlock hook runs in the middle of a block, where state
 * that ends with the block can still be read. Hooks capture locals by reference, so a test
 * replaces or clears them before those locals go. One test also swaps the shared clock and puts
 * the normal one back before its own is destroyed.
 */
#include "InstanceDriver.h"
#include "base/Time.h"
#include "platform/RunLoop.h"
#include "support/AllocationCounter.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <thread>
#include <xmmintrin.h>

using InstanceTest::Instance;

// The 20000 frames fall into 8192 + 8192 + 3616, so each call adds three entries to the amp's log,
// and the two calls together bring the running sample count to 40000.
TEST(BlockProcessing, ALongHostBlockRunsAsSubBlocksOfAtMost8192WithoutAllocating)
{
    Instance instance;
    std::vector<std::vector<float>> buffers(2, std::vector<float>(20000));
    std::vector<float*> pointers{buffers[0].data(), buffers[1].data()};
    TessalyTimeInfo time{};
    time.tempo = 120.0;
    time.samplePosition = 1000.0;
    time.samplePositionValid = 1;
    TessalyProcessBlock block{};
    block.frames = 20000;
    block.channels = pointers.data();
    block.timeInfo = &time;

    instance.call(TESSALY_OP_PROCESS, 0, &block); // first block: lazily made things settle
    // Read after the settling block, so that entries before to before + 2 belong to the measured
    // one.
    const std::size_t before = instance.set().amp()->getBlockCount();
    {
        // Buffers, pointers and the block record are built earlier, so that their own allocations
        // stay out of the count.
        TestSupport::AllocationCounter counter;
        EXPECT_EQ(instance.call(TESSALY_OP_PROCESS, 0, &block), TESSALY_OK);
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(counter.releases(), 0u);
    }
    auto* amp = instance.set().amp();
    ASSERT_EQ(amp->getBlockCount(), before + 3);
    const unsigned expected[] = {8192, 8192, 3616};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(amp->getBlockFrames(before + i), expected[i]);
        // Sub-blocks start at samples 0, 8192 and 16384 of the host's own buffer: the element is
        // given pointers into that memory, not a copy of it.
        EXPECT_EQ(amp->getFirstSampleSeen(before + i), buffers[0].data() + 8192 * i);
    }
    // The running count is that of the frames processed since the last settle.
    EXPECT_EQ(instance.plugin().getSampleCount(), 40000u);
    EXPECT_TRUE(instance.plugin().getElementHost().IsNotProcessingThread()) << "outside a block";
}

// Going from a wide layout to a narrow one is the telling step: after the four-channel round, the
// mono round must find entry 0 set and all the others null, with no pointer left from before.
TEST(BlockProcessing, TheTransformSeesTheHostsChannelsAndNothingPastThemWhateverTheLayoutWas)
{
    Instance instance;
    // The unchecked cast relies on the driver having given the instance a TestTransform.
    auto& transform = static_cast<TestSupport::TestTransform&>(*instance.plugin().getTransform());
    transform.recordChannelTable = true;
    std::vector<std::vector<float>> buffers(4, std::vector<float>(96));
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    // Each round: the layout configured, then two blocks; the second block starts 64 frames in.
    // Layout 12 is four discrete channels.
    for (auto [config, count] : {std::pair<std::uint32_t, std::uint32_t>{TESSALY_CHANNELS_STEREO, 2},
             {TESSALY_CHANNELS_MONO, 1}, {TESSALY_CHANNELS_STEREO, 2}, {12, 4}, {TESSALY_CHANNELS_MONO, 1}}) {
        instance.configure(48000.0f, config);
        // Offset 64 plus 32 frames ends exactly at the buffers' 96 samples. The shifted second
        // block shows that the table is refilled for each block, since kept pointers would be 64
        // samples behind.
        for (std::uint32_t offset : {0u, 64u}) {
            // Holds exactly as many pointers as the layout has channels, like a host that supplies
            // nothing beyond them.
            std::vector<float*> channels;
            for (std::uint32_t c = 0; c < count; ++c)
                channels.push_back(pointers[c] + offset);
            TessalyProcessBlock block{};
            block.frames = 32;
            block.channels = channels.data();
            ASSERT_EQ(instance.call(TESSALY_OP_PROCESS, 0, &block), TESSALY_OK);
            for (std::uint32_t c = 0; c < transform.lastChannelTable.size(); ++c)
                EXPECT_EQ(transform.lastChannelTable[c], c < count ? channels[c] : nullptr)
                    << count << " channels, entry " << c << ", offset " << offset;
        }
    }
}

TEST(BlockProcessing, ElementsSeeTheBlockAndAFrameCountOfZeroReachesNothing)
{
    Instance instance;
    std::vector<std::vector<float>> buffers(2);
    instance.setParam(0, 0.5f); // "Amp Gain"
    // The vectors start out empty and are sized by this call, which is why sample 63 can be read
    // afterwards. An input of 1.0 at gain 0.5 gives 0.5.
    instance.processOnes(buffers, 64);
    EXPECT_FLOAT_EQ(buffers[1][63], 0.5f);

    const std::size_t blocks = instance.set().amp()->getBlockCount();
    // Zeroed throughout, so the channel pointer is null as well; the call must succeed without
    // following it.
    TessalyProcessBlock empty{};
    EXPECT_EQ(instance.call(TESSALY_OP_PROCESS, 0, &empty), TESSALY_OK);
    EXPECT_EQ(instance.set().amp()->getBlockCount(), blocks);
    EXPECT_TRUE(instance.plugin().getElementHost().IsAudioRunning());

    // Deactivation makes audio count as stopped at once.
    TessalyActivateBlock inactive{0, 0};
    instance.call(TESSALY_OP_ACTIVATE, 0, &inactive);
    EXPECT_FALSE(instance.plugin().getElementHost().IsAudioRunning());
}

TEST(BlockProcessing, AudioCountsAsRunningForTwoAndAHalfSecondsAfterABlockAtAnyClockReading)
{
    // Readings where 32 bits of milliseconds would wrap inside the window, or would already have wrapped.
    for (const long long startMs : {4294967296LL - 1000, 4294967296LL * 3 + 5, 1LL << 41}) {
        // Declared before the instance, so it is destroyed after it.
        TestSupport::ManualClock clock;
        // Subtracting the clock's present reading makes it land exactly on startMs. Cut to 32
        // bits, the second start would read 5 and the third 0, while the first passes the wrap
        // 1000 ms after the block.
        clock.advance(std::chrono::milliseconds(startMs) - clock.now());
        Util::Time::OverrideClock(&clock);
        Instance instance;
        std::vector<std::vector<float>> buffers(2);
        instance.processOnes(buffers, 64);
        long long elapsedMs = 0;
        for (const auto& [atMs, running] :
            {std::pair{1LL, true}, {1200LL, true}, {2499LL, true}, {2501LL, false}, {100000LL, false}}) {
            // The table gives times since the block, so the clock moves by the differences: 1,
            // 1199, 1299, 2 and 97499 ms. The looks at 2499 and 2501 close in on the limit from
            // both sides.
            clock.advanceMilliseconds(atMs - elapsedMs);
            elapsedMs = atMs;
            EXPECT_EQ(instance.plugin().getElementHost().IsAudioRunning(), running)
                << atMs << " ms after a block at " << startMs;
        }
        // Must come before the end of the round, when the clock object that the override points to
        // is destroyed.
        Util::Time::OverrideClock(nullptr);
    }
}

TEST(BlockProcessing, SideBusesAreCheckedAndCutAsTheHostGivesThem)
{
    Instance instance;
    std::vector<float> a(100, 0.0f), b(100, 0.0f);
    float* stereo[2] = {a.data(), b.data()};
    float* secondMissing[2] = {a.data(), nullptr};
    float* firstMissing[2] = {nullptr, b.data()};
    float* many[30];
    std::fill(std::begin(many), std::end(many), a.data());
    std::vector<std::vector<float>> main(2, std::vector<float>(100, 1.0f));
    float* mainPointers[2] = {main[0].data(), main[1].data()};

    // One side bus as the host describes it, with the channel count the plugin should report and
    // whether entry 0 of its table should be the first buffer.
    struct Case {
        float** bus;
        std::uint32_t count;
        std::uint32_t expectedChannels;
        bool expectFirst;
    };
    const Case cases[] = {
        {stereo, 2, 2, true}, {secondMissing, 2, 1, true}, // taken as mono on its first channel
        {firstMissing, 2, 2, false}, // no pointers, and the host's count
        {many, 30, 24, true}, // never more than 24 channels are taken
    };
    for (const Case& c : cases) {
        // Copied out of the block by the hook. Its counts stay valid afterwards, but its pointer
        // may then only be compared with null, so the first entry is saved separately.
        Plugin::BusView seen{};
        const float* first = nullptr;
        Plugin& plugin = instance.plugin();
        // The view's tables live only as long as the block, so what it shows is read inside the block.
        instance.set().amp()->onBlock = [&](unsigned) {
            seen = plugin.getChannelBufferView(0);
            first = seen.pointers ? seen.pointers[0] : nullptr;
        };
        TessalyProcessBlock block{};
        block.frames = 100;
        block.channels = mainPointers;
        block.sideBusCount = 40; // more than the table holds
        // Bus 0 is the one filled in; the zeroed block leaves the other entries without pointers
        // or channels.
        block.sideBuses[0] = c.bus;
        block.sideBusChannels[0] = c.count;
        EXPECT_EQ(instance.call(TESSALY_OP_PROCESS, 0, &block), TESSALY_OK);
        EXPECT_EQ(seen.channels, c.expectedChannels);
        EXPECT_EQ(seen.frames, 100u);
        // Holds for the bus with a missing first channel too: there the table exists and its first
        // entry is null.
        ASSERT_NE(seen.pointers, nullptr);
        EXPECT_EQ(first, c.expectFirst ? a.data() : nullptr);
        EXPECT_EQ(plugin.getChannelBufferView(0).pointers, nullptr) << "the bus view ends with the block";
    }
    // The last hook still refers to locals of the finished loop round, so it must not run again.
    instance.set().amp()->onBlock = nullptr;
}

TEST(BlockProcessing, DenormalsAreFlushedInsideABlockAndAnExceptionRestoresEverythingAndFailsTheBlock)
{
    Instance instance;
    constexpr unsigned kFlushBits = 0x8040; // flush-to-zero and denormals-are-zero
    // The whole control register is kept, so the later comparison also notices a change to bits
    // other than the two flush bits.
    const unsigned outside = _mm_getcsr();
    unsigned inside = 0;
    instance.set().amp()->onBlock = [&](unsigned) {
        // Read before the throw, which ends the hook.
        inside = _mm_getcsr();
        throw std::runtime_error("element failed");
    };
    std::vector<std::vector<float>> buffers(2, std::vector<float>(64, 1.0f));
    std::vector<float*> pointers{buffers[0].data(), buffers[1].data()};
    TessalyProcessBlock block{};
    block.frames = 64;
    block.channels = pointers.data();
    block.blockFlag1 = 1;
    // The exception stops at the entry: one that reached the host would end its process.
    EXPECT_EQ(instance.call(TESSALY_OP_PROCESS, 0, &block), TESSALY_FAILED);
    instance.set().amp()->onBlock = nullptr;
    // Both bits have to be set; one alone fails the comparison.
    EXPECT_EQ(inside & kFlushBits, kFlushBits);
    EXPECT_EQ(_mm_getcsr(), outside);
    EXPECT_TRUE(instance.plugin().getElementHost().IsNotProcessingThread());
    EXPECT_FALSE(instance.plugin().getElementHost().GetBlockFlagA());
    // The processing section was released on the way out: another thread can take it.
    std::thread([&] {
        // TryLock returns at once, so a section left locked fails the test instead of hanging it.
        // The assertion then leaves the lambda before Unlock, which must not be called by a thread
        // that holds nothing.
        ASSERT_TRUE(instance.plugin().getElementHost().GetProcessingLock()->TryLock());
        instance.plugin().getElementHost().GetProcessingLock()->Unlock();
    }).join();
}

TEST(BlockProcessing, TheHostPositionAdvancesBySubBlockWhileTheHostRecordStaysAsItCame)
{
    Instance instance;
    std::array<std::int64_t, 4> positions{};
    std::size_t seen = 0;
    Plugin& plugin = instance.plugin();
    instance.set().amp()->onBlock = [&](unsigned) {
        // An unknown position is recorded as -1, which matches none of the expected values. The
        // bound protects the array, while its fourth slot lets one sub-block too many show up in
        // the count.
        if (seen < positions.size())
            positions[seen++] = plugin.getElementHost().GetSamplePosition().ValueOr(-1);
    };
    // At 120 beats a minute and 48 kHz, sample 30000 lies 6000 into the second beat, leaving 18000
    // to the next one at 48000. Measured from the last sub-block, at 46384, it would be 1616
    // instead.
    TessalyTimeInfo time{};
    time.tempo = 120.0;
    time.samplePosition = 30000.0;
    time.samplePositionValid = 1;
    std::vector<std::vector<float>> buffers(2);
    instance.processOnes(buffers, 20000, &time);
    instance.set().amp()->onBlock = nullptr;
    ASSERT_EQ(seen, 3u);
    EXPECT_EQ(positions[0], 30000);
    EXPECT_EQ(positions[1], 30000 + 8192);
    EXPECT_EQ(positions[2], 30000 + 16384);
    EXPECT_EQ(time.samplePosition, 30000.0) << "the host's record is never written";
    // Beats are measured from the block's start: 24000-sample beats at 48 kHz.
    EXPECT_EQ(plugin.getElementHost().GetSamplesToNextBeat(), checked_value<double>(18000.0));
    EXPECT_EQ(plugin.getElementHost().GetTempo(), checked_value<double>(120.0));
}
