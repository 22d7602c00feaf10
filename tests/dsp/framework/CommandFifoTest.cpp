/*
 * Drives ElementCommandFifo through growth, wrap-around, refusal when full and use by two threads.
 * Each test builds numbered commands, pushes their raw pointers and compares what Pop hands back
 * with the original addresses, so a lost, repeated or reordered command shows up at its index. The
 * vector of commands keeps ownership throughout, and the ring only carries pointers.
 */
#include "TestElements.h"
#include "dsp/framework/ElementCommandFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using DSP::DSPCommand;
using DSP::ElementCommandFifo;
using FrameworkTest::CountingCommand;

namespace {

std::vector<std::unique_ptr<CountingCommand>> MakeCommands(int count)
{
    std::vector<std::unique_ptr<CountingCommand>> commands;
    for (int i = 0; i < count; ++i)
        commands.push_back(std::make_unique<CountingCommand>(nullptr, i));
    return commands;
}

} // namespace

TEST(ElementCommandFifo, HoldsOneLessThanItsSlotsAndDoublesKeepingOrder)
{
    ElementCommandFifo fifo("Test FIFO", 512, true);
    // 512 slots take 511 commands, so commands[511], the 512th push, is the one that doubles the
    // ring.
    auto commands = MakeCommands(600);
    for (int i = 0; i < 511; ++i)
        ASSERT_TRUE(fifo.Push(commands[i].get()));
    EXPECT_EQ(fifo.GetCapacity(), 512u);
    ASSERT_TRUE(fifo.Push(commands[511].get()));
    EXPECT_EQ(fifo.GetCapacity(), 1024u);
    for (int i = 512; i < 600; ++i)
        ASSERT_TRUE(fifo.Push(commands[i].get()));

    DSPCommand* popped = nullptr;
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(fifo.Pop(popped));
        EXPECT_EQ(popped, commands[i].get()) << i;
    }
    EXPECT_FALSE(fifo.Pop(popped));
}

TEST(ElementCommandFifo, GrowsFromAPartlyDrainedWrappedRing)
{
    // After pops the live commands wrap round the end of the ring; growing must carry exactly
    // those, in order, and nothing already taken.
    ElementCommandFifo fifo("Test FIFO", 4, true);
    auto commands = MakeCommands(10);
    DSPCommand* popped = nullptr;
    for (int i = 0; i < 3; ++i)
        fifo.Push(commands[i].get());
    fifo.Pop(popped);
    fifo.Pop(popped);
    // Command 2 is still queued here. Pushing 3 and 4 brings the ring to its limit of three, 5
    // forces growth to 8 slots, and 9 forces it again, to 16, since 2 to 8 already make seven.
    for (int i = 3; i < 10; ++i)
        ASSERT_TRUE(fifo.Push(commands[i].get()));
    for (int i = 2; i < 10; ++i) {
        ASSERT_TRUE(fifo.Pop(popped));
        EXPECT_EQ(popped, commands[i].get()) << i;
    }
    EXPECT_FALSE(fifo.Pop(popped));
}

TEST(ElementCommandFifo, AFixedRingRefusesWhenFull)
{
    ElementCommandFifo fifo("Fixed", 4, false);
    auto commands = MakeCommands(4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fifo.Push(commands[i].get()));
    EXPECT_FALSE(fifo.Push(commands[3].get()));
    EXPECT_EQ(fifo.GetCapacity(), 4u);
}

TEST(ElementCommandFifo, AConsumerPoppingWhileTheRingGrowsSeesEveryCommandOnceInOrder)
{
    constexpr int kCommands = 20000;
    ElementCommandFifo fifo("Concurrent", 512, true);
    auto commands = MakeCommands(kCommands);
    std::atomic<bool> producerDone{false};
    // Needs no lock: only the consumer appends, and the main thread reads it after join().
    std::vector<DSPCommand*> seen;
    seen.reserve(kCommands);

    // The ring is full before the consumer starts, so the next pushes grow it while it pops.
    int pushed = 0;
    for (; pushed < 511; ++pushed)
        fifo.Push(commands[pushed].get());
    std::thread consumer([&] {
        DSPCommand* command = nullptr;
        for (;;) {
            // The flag must be read before draining. If it is true, every push has already
            // happened, so the drain below empties the ring for good. Read after the drain, it
            // could miss commands pushed between the last failed Pop and the store.
            const bool done = producerDone.load();
            bool any = false;
            while (fifo.Pop(command)) {
                command->executeDSP();
                seen.push_back(command);
                any = true;
            }
            if (done)
                break;
            if (!any)
                std::this_thread::yield();
        }
    });
    for (; pushed < kCommands; ++pushed)
        fifo.Push(commands[pushed].get());
    producerDone.store(true);
    consumer.join();

    EXPECT_GT(fifo.GetCapacity(), 512u);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCommands));
    for (int i = 0; i < kCommands; ++i) {
        ASSERT_EQ(seen[i], commands[i].get()) << "position " << i;
        // The consumer ran each command as it popped it, so a count of 1 rules out a second
        // delivery.
        ASSERT_EQ(commands[i]->dspRuns, 1) << "command " << i;
    }
}
