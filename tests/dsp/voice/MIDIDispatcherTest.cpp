/*
 * Drives MIDIDispatcher and its MIDIEventFifo from the outside: packed MIDI words go in with frame
 * offsets, slices of frames are dispatched, and what the listeners receive is compared with
 * expected lists. An offset counts from the start of the next slice, so each dispatch brings the
 * waiting events nearer by its length. Several tests depend on calls made in sequence on one
 * dispatcher, since events left over from one slice are what the next must deliver. The last two
 * tests use the ring alone, first on one thread and then with a producer and a consumer.
 */
#include "dsp/voice/MIDIDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

using Instrument::MIDIDispatcher;
using Instrument::MIDIListenerKind;

namespace {

int Word(unsigned status, unsigned data1, unsigned data2)
{
    // The status goes in the top byte and the lowest byte stays zero: Word(0x90, 60, 1) is
    // 0x903C0100. Shifting as unsigned matters, because a status of 0x80 or more reaches the sign
    // bit of an int.
    return static_cast<int>((status << 24) | (data1 << 16) | (data2 << 8));
}

/// Records every (data1, offset) delivered to a kind-0 listener that accepts everything.
struct Recorder {
    // The callback captures `this`, so a Recorder must stay where it was built, and alive, for as
    // long as its dispatcher dispatches. A copy would leave the events going to the original.
    explicit Recorder(MIDIDispatcher& dispatcher)
    {
        dispatcher.addListener([](const MIDI::MIDIMessage&) { return true; },
            std::any(MIDIDispatcher::MessageCallback([this](const MIDI::MIDIMessage& m, unsigned offset) {
                seen.push_back({m.data1, offset});
            })),
            MIDIListenerKind::Message);
    }
    std::vector<std::pair<unsigned, unsigned>> seen;
};

} // namespace

TEST(MIDIDispatcher, DeliversEachEventInTheSliceThatHoldsIt)
{
    MIDIDispatcher dispatcher;
    Recorder recorder(dispatcher);
    // Queue order, not offset order, decides delivery; offset 32 belongs to the second slice.
    const int messages[]
        = {Word(0x90, 1, 100), Word(0x90, 2, 100), Word(0x90, 3, 100), Word(0x90, 4, 100), Word(0x90, 5, 100)};
    const int offsets[] = {40, 5, 32, 31, 70};
    dispatcher.queueMessages(5, messages, offsets);

    // Covers frames 0 to 31, so offsets 5 and 31 are due and 32 is not.
    dispatcher.dispatch(32);
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<unsigned, unsigned>>{{2, 5}, {4, 31}}));
    recorder.seen.clear();
    // The event queued at 32 now stands at offset 0, the case where an empty slice could wrongly
    // let it through.
    dispatcher.dispatch(0);
    EXPECT_TRUE(recorder.seen.empty()) << "a slice of no frames delivers nothing";
    dispatcher.dispatch(32);
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<unsigned, unsigned>>{{1, 8}, {3, 0}}));
    recorder.seen.clear();
    // Beyond the host block: carried on to the next block at the matching position.
    dispatcher.dispatch(4);
    // Offset 70 is 6 after the first two slices of 32 and 2 after the slice of 4.
    dispatcher.dispatch(32);
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<unsigned, unsigned>>{{5, 2}}));
}

TEST(MIDIDispatcher, HoldsEventsBeforeOrPastTheHostBlockToItsFirstOrLastFrameInQueueOrder)
{
    MIDIDispatcher dispatcher;
    Recorder recorder(dispatcher);
    constexpr int kBlock = 64;
    const int offsets[]
        = {-1, 10, std::numeric_limits<int>::min(), kBlock, 63, kBlock + 100000, std::numeric_limits<int>::max(), 0};
    std::vector<int> messages;
    for (unsigned i = 0; i < std::size(offsets); ++i)
        messages.push_back(Word(0x90, i, 100));
    dispatcher.queueMessages(unsigned(messages.size()), messages.data(), offsets);
    // Works on events already queued, so it comes after queueMessages and before the first slice
    // moves the offsets. Here -1 becomes 0 and 64 becomes 63, which the second slice reports as
    // 31.
    dispatcher.limitOffsets(kBlock);
    dispatcher.dispatch(32);
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {1, 10}, {2, 0}, {7, 0}}));
    recorder.seen.clear();
    dispatcher.dispatch(32);
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<unsigned, unsigned>>{{3, 31}, {4, 31}, {5, 31}, {6, 31}}));
    EXPECT_TRUE(dispatcher.GetEventFifo().IsEmpty()) << "nothing is carried past the block";
}

TEST(MIDIDispatcher, GrowsItsRingForLargeBurstsKeepingQueueOrder)
{
    MIDIDispatcher dispatcher;
    Recorder recorder(dispatcher);
    std::vector<int> messages, offsets;
    for (unsigned i = 0; i < 1100; ++i) {
        // Offsets that repeat 0 to 6 would expose any sorting by offset, while data1 stays within
        // seven bits.
        messages.push_back(Word(0x90, i % 128, 1));
        offsets.push_back(static_cast<int>(i % 7));
    }
    dispatcher.queueMessages(1100, messages.data(), offsets.data());
    EXPECT_EQ(dispatcher.GetEventFifo().GetSlotCount(), 2048u);
    dispatcher.dispatch(32);
    ASSERT_EQ(recorder.seen.size(), 1100u);
    for (unsigned i = 0; i < 1100; ++i)
        ASSERT_EQ(recorder.seen[i], (std::pair<unsigned, unsigned>{i % 128, i % 7})) << i;
}

TEST(MIDIDispatcher, CallsListenersInOrderWithTheArgumentsOfTheirKind)
{
    MIDIDispatcher dispatcher;
    std::vector<std::string> log;
    float frequency = 0.0f;
    int filterOnlyCalls = 0;
    // The type is compared without its channel: the word with status 0x93 below passes this
    // filter, and 0xB0 does not.
    auto notes = [](const MIDI::MIDIMessage& m) { return m.type == 0x90; };
    dispatcher.addListener(notes, std::any(MIDIDispatcher::Data1Callback([&](unsigned d1, unsigned off) {
        log.push_back("d1 " + std::to_string(d1) + "@" + std::to_string(off));
    })),
        MIDIListenerKind::Data1);
    dispatcher.addListener(notes, std::any(MIDIDispatcher::FrequencyCallback([&](float hz, unsigned) {
        frequency = hz;
        log.push_back("hz");
    })),
        MIDIListenerKind::NoteFrequency);
    // Has no callback to call, so the filter does the counting. It sees both messages, including
    // the one the other filters turn down.
    dispatcher.addListener(
        [&](const MIDI::MIDIMessage&) {
            ++filterOnlyCalls;
            return true;
        },
        std::any(), MIDIListenerKind::FilterOnly);
    dispatcher.addListener(notes, std::any(MIDIDispatcher::Data2Callback([&](unsigned d1, unsigned d2, unsigned) {
        log.push_back("d2 " + std::to_string(d2));
    })),
        MIDIListenerKind::Data1AndData2);

    const int messages[] = {Word(0x93, 69, 99), Word(0xB0, 7, 1)};
    const int offsets[] = {3, 4};
    dispatcher.queueMessages(2, messages, offsets);
    dispatcher.dispatch(32);
    EXPECT_EQ(log, (std::vector<std::string>{"d1 69@3", "hz", "d2 99"}));
    EXPECT_EQ(frequency, 440.0f);
    EXPECT_EQ(filterOnlyCalls, 2);
    EXPECT_NEAR(MIDIDispatcher::NoteFrequency(0), 440.0 * std::pow(2.0, -69.0 / 12.0), 1e-5);
}

TEST(MIDIDispatcher, ACallbackOfTheWrongTypeIsRefused)
{
    MIDIDispatcher dispatcher;
    // The mismatch passes unnoticed here and shows only when a message is delivered and the
    // callback is cast to its kind's type.
    dispatcher.addListener([](const MIDI::MIDIMessage&) { return true; },
        std::any(MIDIDispatcher::FrequencyCallback([](float, unsigned) {})), MIDIListenerKind::Message);
    const int message = Word(0x90, 60, 1), offset = 0;
    dispatcher.queueMessages(1, &message, &offset);
    EXPECT_THROW(dispatcher.dispatch(32), std::bad_any_cast);
}

TEST(MIDIEventFifo, GrowingFromAnyReadPositionKeepsTheOrderAndTheEmptiness)
{
    constexpr std::uint32_t kSlots = 8;
    for (std::uint32_t start = 0; start < kSlots; ++start) {
        Instrument::MIDIEventFifo fifo(String("Growing FIFO"), kSlots, true);
        Instrument::MIDIEvent event;
        // Each push and pop pair moves the read position on by one slot and leaves the ring empty,
        // so the growth below starts from every position in turn.
        for (std::uint32_t i = 0; i < start; ++i)
            ASSERT_TRUE(fifo.Push({999, 0}) && fifo.Pop(event));
        EXPECT_TRUE(fifo.IsEmpty()) << start;
        for (std::uint32_t i = 0; i < 2 * kSlots; ++i) {
            ASSERT_TRUE(fifo.Push({i, i % 32}));
            EXPECT_FALSE(fifo.IsEmpty()) << "read position " << start << ", " << i + 1 << " events";
        }
        // Eight slots hold seven events, so the eighth push grows the ring to 16; those hold 15,
        // so the sixteenth push grows it to 32.
        EXPECT_EQ(fifo.GetSlotCount(), 4 * kSlots) << "grown twice";
        for (std::uint32_t i = 0; i < 2 * kSlots; ++i) {
            EXPECT_FALSE(fifo.IsEmpty());
            ASSERT_TRUE(fifo.Pop(event));
            EXPECT_EQ(event.message, i) << "read position " << start;
        }
        EXPECT_TRUE(fifo.IsEmpty()) << start;
        EXPECT_FALSE(fifo.Pop(event));
    }
}

TEST(MIDIEventFifo, CarriesEventsInOrderBetweenTwoThreadsWhileGrowing)
{
    constexpr std::uint32_t kEvents = 50000;
    Instrument::MIDIEventFifo fifo(String("Threaded FIFO"), 8, true);
    std::atomic<std::uint32_t> pushed{0};
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < kEvents; ++i) {
            ASSERT_TRUE(fifo.Push({i, i % 32}));
            // Stored only after Push has returned, with release order, so a consumer that reads i
            // + 1 knows event i is in the ring.
            pushed.store(i + 1, std::memory_order_release);
        }
    });
    std::uint32_t expected = 0;
    bool inOrder = true;
    // An event whose push had finished before the look began is in the ring, growing or not.
    bool seenEmptyWhileHolding = false;
    while (expected < kEvents) {
        // Must be read before IsEmpty. Read afterwards, it could count a push that finished in
        // between and report a false failure.
        const std::uint32_t finished = pushed.load(std::memory_order_acquire);
        if (fifo.IsEmpty()) {
            // With 10 events taken and 11 pushes finished, event 10 must be in the ring, so
            // finding it empty is an error. With 10 finished, empty is right.
            seenEmptyWhileHolding = seenEmptyWhileHolding || finished > expected;
            std::this_thread::yield();
            continue;
        }
        Instrument::MIDIEvent event;
        if (!fifo.Pop(event)) {
            std::this_thread::yield();
            continue;
        }
        // Gathered in a flag and checked after the join: a fatal assertion here would return while
        // the producer is still joinable, which ends the program.
        inOrder = inOrder && event.message == expected && event.offset == expected % 32;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_FALSE(seenEmptyWhileHolding);
    EXPECT_TRUE(fifo.IsEmpty());
    EXPECT_GT(fifo.GetSlotCount(), 8u);

    Instrument::MIDIEventFifo fixed(String("Fixed FIFO"), 4, false);
    EXPECT_TRUE(fixed.Push({1, 0}) && fixed.Push({2, 0}) && fixed.Push({3, 0}));
    // Built with false as its last argument, the ring refuses a push when full, where the growing
    // ones above take it.
    EXPECT_FALSE(fixed.Push({4, 0})) << "a ring of four slots holds three events";
}
