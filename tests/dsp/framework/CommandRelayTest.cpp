#include "dsp/framework/CommandRelay.h"
#include "TestElements.h"

#include <gtest/gtest.h>

using DSP::CommandRelay;
using DSP::DSPCommand;
using FrameworkTest::CountingCommand;

// One drain settles each kind of command: a finished one and one marked done are deleted (the latter
// without its UI part), one whose UI part keeps it goes back to the processing side, in order.
TEST(CommandRelay, DrainFinishesOrReturnsEachCommand)
{
    int deleted = 0;
    int uiRuns = 0;
    CommandRelay relay;
    auto* finishing = new CountingCommand(nullptr, 0, true, false);
    auto* done = new CountingCommand(nullptr, 1, true, true);
    auto* keptA = new CountingCommand(nullptr, 2, true, true);
    auto* keptB = new CountingCommand(nullptr, 3, true, true);
    for (CountingCommand* command : {finishing, done, keptA, keptB}) {
        command->CountDeletionIn(&deleted);
        command->CountUIRunsIn(&uiRuns);
    }
    done->markDone();
    for (CountingCommand* command : {finishing, done, keptA, keptB})
        ASSERT_TRUE(relay.GetUIFifo().Push(command));

    relay.DrainUIFifo();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(uiRuns, 3);
    DSPCommand* popped = nullptr;
    EXPECT_FALSE(relay.GetUIFifo().Pop(popped));
    ASSERT_TRUE(relay.GetProcessFifo().Pop(popped));
    EXPECT_EQ(popped, keptA);
    ASSERT_TRUE(relay.GetProcessFifo().Pop(popped));
    EXPECT_EQ(popped, keptB);
    EXPECT_FALSE(relay.GetProcessFifo().Pop(popped));

    // A command left in either FIFO belongs to the relay and goes with it.
    relay.GetProcessFifo().Push(keptA);
    relay.GetUIFifo().Push(keptB);
    {
        CommandRelay gone;
        auto* waiting = new CountingCommand(nullptr, 4);
        waiting->CountDeletionIn(&deleted);
        gone.GetProcessFifo().Push(waiting);
    }
    EXPECT_EQ(deleted, 3);
}
