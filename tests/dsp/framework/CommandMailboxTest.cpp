/*
 * Follows commands from PostCommand to their deletion while the tests decide by hand when audio
 * runs. With audio running a post only queues the command; ProcessBlock runs its DSP part, and
 * ProcessUICommands then finishes it or runs its UI part, after which it may go back for another
 * round. With audio stopped, posting or draining runs the DSP part at once, provided the
 * processing lock can be taken. Deletions and UI runs are counted in variables outside the
 * command, since the command itself may be gone when they are checked.
 */
#include "TestElements.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using FrameworkTest::CountingCommand;
using FrameworkTest::ProbeElement;
using TestSupport::TestElementHost;

namespace {

// The element is built on the host, so the host must be declared first. The log is destroyed
// before the element, so commands still queued at the end of a test must be deleted without
// running.
struct MailboxFixture : ::testing::Test {
    TestElementHost host;
    ProbeElement element{&host};
    std::vector<int> log;

    // Posting hands the command over to the mailbox. The returned pointer may be used only until
    // the command is finished, which can be before this returns when audio is stopped.
    CountingCommand* Post(int id, bool keepAfterDSP = false, bool keepAfterUI = false)
    {
        auto* command = new CountingCommand(&log, id, keepAfterDSP, keepAfterUI);
        element.PostCommand(command);
        return command;
    }
};

/// Holds the host's processing lock on another thread until released.
class LockHolder {
public:
    explicit LockHolder(Atomic::CriticalSection& lock)
        : thread_([this, &lock] {
            lock.Lock();
            held_.store(true);
            while (!release_.load())
                std::this_thread::yield();
            lock.Unlock();
        })
    {
        // Returns only once the lock is really held, so the test's next statement cannot slip in
        // before the thread has taken it.
        while (!held_.load())
            std::this_thread::yield();
    }
    ~LockHolder()
    {
        // The release must come before the join, or the thread would spin forever and the join
        // would never return.
        release_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    // Declared last because the thread starts during construction and uses both flags, which must
    // be initialised by then.
    std::thread thread_;
};

} // namespace

TEST_F(MailboxFixture, WithAudioStoppedAPostedCommandRunsBothPartsAfterEarlierOnes)
{
    host.SetAudioRunning(true);
    Post(1);
    Post(2);
    host.SetAudioRunning(false);
    int deleted = 0;
    auto* command = new CountingCommand(&log, 3);
    command->CountDeletionIn(&deleted);
    element.PostCommand(command);

    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    // Run at once and finished: its UI part saw it, and it is gone.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(host.GetCommandsPosted(), 3u);
    element.ProcessUICommands();
    EXPECT_EQ(host.GetCommandsInFlight(), 0u);
}

TEST_F(MailboxFixture, WithTheLockHeldElsewhereACommandWaitsForTheNextBlock)
{
    {
        LockHolder holder(*host.GetProcessingLock());
        Post(7);
        // Neither the post nor the UI drain may run command 7 while another thread owns the lock.
        // It stays queued, and the block after this scope picks it up.
        element.ProcessUICommands();
        EXPECT_TRUE(log.empty());
    }
    element.ProcessBlock(0, nullptr);
    EXPECT_EQ(log, std::vector<int>{7});
}

TEST_F(MailboxFixture, ACommandThatEndsOnTheDSPSideIsFinishedOnTheUISideWithoutItsUIPart)
{
    host.SetAudioRunning(true);
    int deleted = 0;
    int uiRuns = 0;
    auto* command = Post(1);
    command->CountDeletionIn(&deleted);
    command->CountUIRunsIn(&uiRuns);
    element.ProcessBlock(0, nullptr);
    // The command can still be read here: it ended on the DSP side, but it is deleted only when
    // the UI side collects it.
    EXPECT_EQ(command->dspRuns, 1);
    EXPECT_EQ(deleted, 0);
    element.ProcessUICommands();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(uiRuns, 0);
    EXPECT_EQ(host.GetCommandsFinished(), 1u);
}

TEST_F(MailboxFixture, APingPongCommandTravelsUntilMarkedDone)
{
    host.SetAudioRunning(true);
    int deleted = 0;
    int uiRuns = 0;
    auto* command = Post(1, true, true);
    command->CountDeletionIn(&deleted);
    command->CountUIRunsIn(&uiRuns);
    for (int round = 0; round < 3; ++round) {
        element.ProcessBlock(0, nullptr);
        element.ProcessUICommands();
    }
    EXPECT_EQ(command->dspRuns, 3);
    EXPECT_EQ(command->uiRuns, 3);

    // Marked done while waiting for the audio thread: its DSP part still runs once, its UI part
    // no more, and it is finished at its next visit to the UI side.
    command->markDone();
    element.ProcessBlock(0, nullptr);
    EXPECT_EQ(command->dspRuns, 4);
    EXPECT_EQ(deleted, 0);
    element.ProcessUICommands();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(uiRuns, 3);
}

TEST_F(MailboxFixture, TheUIDrainRunsQueuedCommandsOnceAudioHasStopped)
{
    host.SetAudioRunning(true);
    auto* ping = Post(1, true, true);
    Post(2);
    host.SetAudioRunning(false);
    // One drain does the work of both sides: the DSP parts run in posting order, 1 then 2, and
    // command 1 asks to be kept.
    element.ProcessUICommands();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    // The ping-pong command went back into the Process FIFO and runs again next time.
    element.ProcessUICommands();
    EXPECT_EQ(ping->dspRuns, 2);
}

TEST(ElementCommands, DestroyingAnElementDeletesQueuedCommandsUnrunAndReportsThemFinished)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    int deleted = 0;
    {
        ProbeElement element(&host);
        for (int i = 0; i < 3; ++i) {
            auto* command = new CountingCommand(nullptr, i);
            command->CountDeletionIn(&deleted);
            element.PostCommand(command);
        }
        // Moves the first three commands to the UI side. The fourth is posted afterwards and stays
        // on the processing side, so the destructor meets commands in both directions: 3 + 1 = 4
        // deletions.
        element.ProcessBlock(0, nullptr);
        auto* queued = new CountingCommand(nullptr, 9);
        queued->CountDeletionIn(&deleted);
        element.PostCommand(queued);
    }
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(host.GetCommandsInFlight(), 0u);
}

TEST(ElementCommands, AnEmptyFunctionObjectCommandThrowsWhenRun)
{
    DSP::FunctionObjectCommand command{std::function<void()>()};
    EXPECT_THROW(command.executeDSP(), std::bad_function_call);

    int calls = 0;
    DSP::FunctionObjectCommand counting([&calls] { ++calls; });
    EXPECT_FALSE(counting.executeDSP());
    EXPECT_EQ(calls, 1);
}

namespace {

class ThrowingCommand final : public DSP::DSPCommand {
public:
    bool executeDSP() override { throw std::runtime_error("broken command"); }
};

} // namespace

TEST(ElementCommands, ACommandThatThrowsLeavesTheLockAndScratchFree)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    ProbeElement element(&host, "Thrower", 44100.0f, 1);
    element.EnableBypassFade(true);
    auto* thrower = new ThrowingCommand;
    element.PostCommand(thrower);
    std::vector<float> left(64), right(64);
    float* channels[] = {left.data(), right.data()};
    EXPECT_THROW(element.ProcessBlock(64, channels), std::runtime_error);
    EXPECT_EQ(host.GetScratchBytesInUse(), 0u);

    // The attempt is made from a new thread because a lock that its owner can take again would let
    // this thread in even if the exception had left it held.
    std::atomic<bool> free{false};
    std::thread([&] {
        if (host.GetProcessingLock()->TryLock()) {
            free.store(true);
            host.GetProcessingLock()->Unlock();
        }
    }).join();
    EXPECT_TRUE(free.load());
    delete thrower; // the drain neither passes on nor deletes the command it was running
}
