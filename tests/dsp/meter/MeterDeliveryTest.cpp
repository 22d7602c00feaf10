/*
 * Checks how meter records travel from the audio thread to the UI thread and back. While an
 * element processes a block it fills records from a fixed pool; a shuttle command takes the filled
 * ones along at the start of a later block, and draining the UI commands hands them to
 * resultsSignal. The records return to the free list with the shuttle's next trip. Pool and
 * shuttle come with the first MeterSubscriberSentry, so the tests subscribe first and then
 * alternate blocks with ProcessUICommands. The cases cover pool sizes, order, stalls,
 * resubscription, time stamps, destruction order, allocations and real concurrency.
 */
#include "MeterTestElements.h"

#include "dsp/meter/LevelResults.h"
#include "dsp/meter/SpectrumMeterResult.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace DSP::Meter;
using MeterTest::Collector;
using MeterTest::FrameCounter;
using MeterTest::StreamElement;
using TestSupport::TestElementHost;

namespace {

// A stream has no pool until somebody subscribes, so a sentry is made just to have the size worked
// out. It is declared after the stream and therefore ends before it, and the size is read while
// both are alive.
template <class R>
std::uint32_t poolSizeOf(DSP::ElementImpl& element, typename MeterResultDelegate<R>::Configure configure = {})
{
    MeterResultDelegate<R> stream(&element, "Probe", std::move(configure));
    auto sentry = MeterSubscriberSentry::Create(&stream);
    return stream.manager->poolSize;
}

// The members are built in declaration order and destroyed in reverse: the element needs the host,
// and the frame counter keeps references to both. Reordering them would leave an element outliving
// its host.
struct Fixture : ::testing::Test {
    // With audio running, posted commands wait for a block or a UI drain instead of running at
    // once on the posting thread. The tests count on this to step the shuttle by hand.
    Fixture() { host.SetAudioRunning(true); }
    TestElementHost host;
    StreamElement element{&host};
    FrameCounter blocks{host, element};
};

} // namespace

// The pool size is 512000 bytes divided by a record's byte size, rounded down and capped at 4096.
// A 112-byte loudness history record would allow 4571, so the cap applies; a 176-byte surround
// record gives 2909, which stays below it.
TEST(MeterPool, HoldsAboutHalfAMegabyteAndAtMost4096Records)
{
    TestElementHost host;
    StreamElement element(&host);
    EXPECT_EQ(poolSizeOf<Level::LevelResult>(element), 512000u / 5832u);
    EXPECT_EQ(poolSizeOf<Level::LevelResult>(element), 87u);
    EXPECT_EQ(poolSizeOf<Level::LoudnessHistoryResult>(element), 4096u);
    EXPECT_EQ(poolSizeOf<Level::SurroundResult>(element), 2909u);
    EXPECT_EQ(poolSizeOf<TraceResult>(element), 4096u);
    EXPECT_EQ(poolSizeOf<SingleValueResult>(element), 4096u);
    AudioStreamer::MinMaxStreamer streamer;
    // A min/max record takes 116 bytes plus two floats per channel. Two channels make 132 bytes
    // and 512000 / 132 = 3878; eight make 180 bytes and 2844.
    for (auto [channels, expected] : {std::pair{2u, 3878u}, {8u, 2844u}}) {
        streamer.configure(48000.0f, 10.0f, channels);
        EXPECT_EQ(poolSizeOf<AudioStreamer::MinMaxResult>(element, streamer.recordConfiguration()), expected);
    }
    // The configure function runs before the size is taken, so the arrays it allocates count: 176
    // + 4 * 257 = 1204 bytes, which leaves room for 425 records.
    EXPECT_EQ(poolSizeOf<SpectrumMeter::SpectrumMeterResult>(
                  element, [](SpectrumMeter::SpectrumMeterResult& r) { r.spectra[0].resize(257); }),
        512000u / (176u + 4u * 257u));
}

// The properties hold the pointer inside a std::any, which gives it back only for the exact stream
// type, while the keyed values can be compared with the stream's address directly. Neither lookup
// needs a subscriber.
TEST(MeterPool, StreamsAreFiledUnderTheirNamesInBothElementMaps)
{
    TestElementHost host;
    StreamElement element(&host);
    const auto properties = element.GetProperties();
    ASSERT_EQ(properties.count("Trace"), 1u);
    EXPECT_EQ(std::any_cast<TraceStream*>(properties.at("Trace")), &element.trace);
    EXPECT_EQ(element.GetKeyedValues().at("Trace"), &element.trace);
    EXPECT_EQ(element.trace.manager->pool, nullptr) << "no pool before a subscriber";
}

// A result needs two trips: the block that produces it has already let the shuttle pass, so the
// next block picks it up and the drain after that delivers it. This is why the first drain sees no
// batch.
TEST_F(Fixture, FirstResultsArriveAtTheShuttlesSecondUIPassInProductionOrder)
{
    // One result is produced every 100 frames, counted across blocks and not restarted at each
    // one: frame 300 falls 44 frames into the second block of 256.
    element.trace.productionInterval = 100;
    Collector<TraceResult> views(element.trace);
    auto sentry = MeterSubscriberSentry::Create(&element.trace);

    blocks.run(256); // setup and the shuttle's first pass, then frames 0, 100, 200
    element.ProcessUICommands();
    EXPECT_EQ(views.batches, 0) << "the first pass found nothing filled";
    blocks.run(256); // takes 0, 100, 200; produces 300, 400
    element.ProcessUICommands();
    ASSERT_EQ(views.received.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(views.received[i].value, 100.0f * i);
        EXPECT_EQ(views.received[i].time, 100 * static_cast<long long>(i)) << "stamped from the running count";
        EXPECT_EQ(views.received[i].sampleFrames, 100u);
    }
}

// When the free list runs dry, new points are dropped and the waiting ones stay untouched. The
// pool holds 4096 records and a block makes 128, so 32 blocks fill it; the other 33 of the 65
// blocks run before the next drain leave no trace.
TEST_F(Fixture, AStalledUIDropsTheNewestResultsAndLaterGetsTheRestInOrder)
{
    Collector<TraceResult> views(element.trace);
    auto sentry = MeterSubscriberSentry::Create(&element.trace);
    const std::uint32_t pool = element.trace.manager->poolSize;
    ASSERT_EQ(pool, 4096u);

    blocks.run(128); // the shuttle's first pass finds nothing; frames 0-127 are filled
    element.ProcessUICommands();
    for (int i = 0; i < 64; ++i) // the next pass takes 0-127 along, then the UI stalls
        blocks.run(128);
    // The shuttle carries the 128 points of the first block and the filled list holds the 3968
    // that follow, frames 128 to 4095. Together they are the whole pool, so nothing is left on the
    // free list.
    const auto& manager = *element.trace.manager;
    EXPECT_EQ(manager.filledList.size() + element.trace.shuttle.load()->carried.size(), pool);
    EXPECT_TRUE(manager.freeList.empty());

    element.ProcessUICommands(); // frames 0-127
    blocks.run(128); // takes frames 128-4095; this block's points fill the 128 records given back
    element.ProcessUICommands();
    ASSERT_EQ(views.received.size(), pool);
    for (std::uint32_t i = 0; i < pool; ++i)
        ASSERT_EQ(views.received[i].value, static_cast<float>(i)) << "oldest first, newest dropped";

    // The records given back were filled by the block starting at frame 65 * 128 = 8320. This
    // further block lets the shuttle collect them, so the views jump from frame 4095 straight to
    // 8320.
    blocks.run(128);
    element.ProcessUICommands();
    ASSERT_EQ(views.received.size(), pool + 128u);
    EXPECT_EQ(views.received[pool].value, static_cast<float>(65 * 128)) << "the first block after the stall";
}

// Only the first subscriber sets up the delivery. A second one raises the count without posting a
// command, and when it leaves, the same shuttle object goes on serving the first.
TEST_F(Fixture, ASecondSubscriberSharesTheDeliveryAndLeavingKeepsItRunning)
{
    auto first = MeterSubscriberSentry::Create(&element.trace);
    const auto posted = host.GetCommandsPosted();
    auto* shuttle = element.trace.shuttle.load();
    {
        auto second = MeterSubscriberSentry::Create(&element.trace);
        EXPECT_EQ(host.GetCommandsPosted(), posted);
        EXPECT_EQ(element.trace.subscriberCount.load(), 2);
    }
    EXPECT_EQ(element.trace.shuttle.load(), shuttle);
    EXPECT_EQ(element.trace.subscriberCount.load(), 1);
}

// Dropping the last sentry detaches the shuttle but keeps the pool's memory. The detached shuttle
// may still be queued with records on board, so the test checks that they are neither delivered
// nor lost from the pool.
TEST_F(Fixture, SubscribingAgainReusesThePoolAndTheOldShuttleNeverDelivers)
{
    Collector<TraceResult> views(element.trace);
    auto sentry = MeterSubscriberSentry::Create(&element.trace);
    blocks.run(128);
    element.ProcessUICommands();
    blocks.run(128);
    const TraceResult* pool = element.trace.manager->pool.get();

    sentry.reset(); // the shuttle carrying the first block's points is stopped
    EXPECT_EQ(element.trace.shuttle.load(), nullptr);
    sentry = MeterSubscriberSentry::Create(&element.trace);
    EXPECT_EQ(element.trace.manager->pool.get(), pool);

    // Taken after resubscribing, so the count includes the old shuttle, the new one and the setup
    // commands. One block and one drain finish three of them, and the new shuttle stays in flight.
    const auto inFlight = host.GetCommandsInFlight();
    blocks.run(128);
    element.ProcessUICommands();
    EXPECT_TRUE(views.received.empty()) << "the stopped shuttle is deleted without delivering";
    EXPECT_EQ(host.GetCommandsInFlight(), inFlight - 3) << "old shuttle and both setup commands finished";

    // Frames 0 to 127 were on the old shuttle and 128 to 255 in the filled list when the
    // subscription changed, and both are discarded. The first view is therefore frame 256,
    // produced by the first block after the change.
    blocks.run(128);
    element.ProcessUICommands();
    ASSERT_EQ(views.received.size(), 128u);
    EXPECT_EQ(views.received.front().value, 2.0f * 128) << "what was pending at the change is discarded";
    // A record is free, filled or carried. If the three counts did not add up to 4096, the change
    // would have leaked a record or filed one twice.
    const auto& manager = *element.trace.manager;
    EXPECT_EQ(manager.freeList.size() + manager.filledList.size() + element.trace.shuttle.load()->carried.size(), 4096u)
        << "every record in exactly one place";
}

// The host is left with audio stopped, so no block is needed to start the delivery: setup has
// already run when Create returns. Results still wait for the UI drains.
TEST(MeterDelivery, CommandsRunAtOnceWhileAudioIsStopped)
{
    TestElementHost host;
    StreamElement element(&host);
    FrameCounter blocks(host, element);
    Collector<TraceResult> views(element.trace);
    auto sentry = MeterSubscriberSentry::Create(&element.trace);
    EXPECT_TRUE(element.trace.started.load()) << "setup and the shuttle ran on the posting thread";
    blocks.run(64);
    element.ProcessUICommands(); // the drain runs the audio side too
    element.ProcessUICommands();
    EXPECT_EQ(views.received.size(), 64u);
}

// A time stamp is the base position plus the element's time offset plus the offset inside the
// block. The base is the transport position if there is one, otherwise the host's count of
// processed frames.
TEST(MeterDelivery, TimeComesFromTheTransportWhenTheHostHasOne)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    StreamElement element(&host);
    element.SetTimeOffset(7);
    auto sentry = MeterSubscriberSentry::Create(&element.trace);
    element.ProcessUICommands();
    MeterResultManager<TraceResult>& manager = *element.trace.manager;
    float frames[1] = {0.0f};
    float* channels[1] = {frames};
    // Taking and adding records by hand works only once the manager has its lists, and these are
    // put in place by a block. Zero frames are enough for that and produce no points that would
    // use up records.
    element.ProcessBlock(0, channels); // installs the lists

    struct Case {
        checked_value<std::int64_t> transport;
        checked_value<unsigned> offset;
        std::int64_t expected;
    };
    host.SetProcessedFrames(1000);
    // A transport position of 0 counts as no position: the second case falls back to the 1000
    // processed frames and expects 1007. The third uses the transport, 50000 + 7 + 3 = 50010. An
    // unset block offset adds nothing.
    for (const Case& c : {Case{{}, 5u, 1000 + 7 + 5}, Case{0, {}, 1000 + 7}, Case{50000, 3u, 50000 + 7 + 3}}) {
        host.SetTransportPosition(c.transport);
        TraceResult* result = manager.takeFreeResult();
        ASSERT_NE(result, nullptr);
        manager.addFilledResult(result, c.offset);
        EXPECT_TRUE(result->timeSet);
        EXPECT_EQ(result->time, c.expected);
    }
    // With timeSet already true, adding the record must leave its time alone. Otherwise 42 would
    // turn into 50016, the transport position plus both offsets.
    TraceResult* stamped = manager.takeFreeResult();
    stamped->timeSet = true;
    stamped->time = 42;
    manager.addFilledResult(stamped, 9u);
    EXPECT_EQ(stamped->time, 42) << "an already stamped result keeps its time";
}

// A sentry may outlive its stream. Destroying the stream clears the sentry's pointer, so resetting
// the sentry afterwards touches nothing that is gone. No block has run here, so the commands are
// still queued when the element goes.
TEST(MeterDelivery, DestroyingTheStreamFirstLeavesItsSentriesHarmless)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    auto element = std::make_unique<StreamElement>(&host);
    auto sentry = MeterSubscriberSentry::Create(&element->trace);
    bool destroyed = false;
    auto connection = element->trace.destroyedSignal.connect([&] { destroyed = true; });
    EXPECT_EQ(sentry->delegate(), &element->trace);
    element.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(sentry->delegate(), nullptr);
    EXPECT_EQ(host.GetCommandsInFlight(), 0u) << "queued shuttle and setup were deleted unrun";
    sentry.reset();
    // Subscribing to nothing still returns a sentry object, one whose delegate is null, so callers
    // can hold it without a special case.
    EXPECT_EQ(MeterSubscriberSentry::Create(nullptr)->delegate(), nullptr);
}

// The first block and two drains run uncounted, which leaves setup out of the measurement. The
// counter then lives only around the audio block, because the UI drain is free to allocate.
TEST_F(Fixture, ProducingAndShuttlingNeverAllocateOnTheAudioThread)
{
    auto sentry = MeterSubscriberSentry::Create(&element.trace);
    blocks.prepare(512);
    blocks.runPrepared(512);
    element.ProcessUICommands();
    element.ProcessUICommands();
    std::size_t allocations = 0;
    for (int i = 0; i < 40; ++i) {
        {
            TestSupport::AllocationCounter counter;
            blocks.runPrepared(512);
            allocations += counter.allocations();
        }
        // Ten blocks of 512 frames ask for 5120 records between two drains, more than the 4096 in
        // the pool. The count thus also covers the path where no free record is found.
        if (i % 10 == 9)
            element.ProcessUICommands(); // stalls in between fill the pool to the brim
    }
    EXPECT_EQ(allocations, 0u);
}

// The audio thread produces while the UI thread keeps subscribing, unsubscribing and draining. Every
// delivered batch must hold distinct, increasing frames, and each record must be in one place only.
TEST(MeterDelivery, SubscriptionChangesDuringProcessingAreClean)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    StreamElement element(&host);
    // A block of 128 frames yields eight points, so the pool lasts for 512 blocks without a drain.
    element.trace.productionInterval = 16;
    FrameCounter blocks(host, element);
    blocks.prepare(128);

    std::atomic<bool> stop{false};
    std::atomic<int> produced{0};
    std::thread audio([&] {
        while (!stop.load()) {
            blocks.runPrepared(128);
            ++produced;
        }
    });

    // Times, not values: the frame counts outgrow a float's exact range long before the loop ends.
    std::int64_t last = -1;
    bool ordered = true;
    std::size_t received = 0;
    // Delivery happens inside ProcessUICommands, which this thread calls, so the plain variables
    // need no lock. The strict comparison catches a record delivered twice as well as one out of
    // order.
    auto connection = element.trace.resultsSignal.connect([&](void*, const std::vector<TraceResult*>& results) {
        for (const TraceResult* result : results) {
            ordered = ordered && result->time > last;
            last = result->time;
            ++received;
        }
    });
    std::shared_ptr<MeterSubscriberSentry> sentry;
    // Every seventh round drops the subscription and the round after it subscribes again. Both
    // limits must be reached, so a fast UI loop cannot finish before the audio thread has run 2000
    // blocks.
    for (int round = 0; round < 300 || produced.load() < 2000; ++round) {
        if (round % 7 == 0)
            sentry.reset();
        else if (!sentry)
            sentry = MeterSubscriberSentry::Create(&element.trace);
        element.ProcessUICommands();
        std::this_thread::yield();
    }
    // On a loaded machine the churn above may never leave a subscription standing long enough for a
    // delivery, so end on a steady one; the bound counts audio blocks, not time.
    if (!sentry)
        sentry = MeterSubscriberSentry::Create(&element.trace);
    for (const int until = produced.load() + 100000; received == 0 && produced.load() < until;) {
        element.ProcessUICommands();
        std::this_thread::yield();
    }
    // The audio thread has to be joined before the sentry, the element and the buffers go, since
    // it uses them without owning them.
    stop = true;
    audio.join();
    sentry.reset();
    element.ProcessUICommands();
    EXPECT_TRUE(ordered);
    EXPECT_GT(received, 0u);
}

// Records are prepared once, when the pool is made: later subscriptions never resize a record that
// the audio side may be filling.
TEST(MeterDelivery, RecordsAreConfiguredOnlyWhenThePoolIsMade)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    StreamElement element(&host);
    int calls = 0;
    // Each call is counted, and the two arrays of two floats bring a record to 132 bytes. That
    // gives 3878 records and, with the prototype, 3879 calls.
    MinMaxStream stream(&element, "Counted", [&](AudioStreamer::MinMaxResult& r) {
        ++calls;
        r.minima.assign(2, 0.0f);
        r.maxima.assign(2, 0.0f);
    });
    auto sentry = MeterSubscriberSentry::Create(&stream);
    const int afterFirst = calls;
    EXPECT_EQ(afterFirst, static_cast<int>(stream.manager->poolSize) + 1) << "each record and the prototype";
    sentry.reset();
    sentry = MeterSubscriberSentry::Create(&stream);
    element.ProcessUICommands();
    EXPECT_EQ(calls, afterFirst);
}
