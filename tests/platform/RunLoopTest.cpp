/*
 * Drives a RunLoop as a host would, with a descriptor to poll and a pump to call, and checks that
 * the two agree: the descriptor is readable while work is due and quiet once it has run. Posted
 * calls, timers and descriptor callbacks run inside pump, on the thread that calls it. Tests with
 * exact deadlines install a ManualClock before adding timers, so that time moves only by advancing
 * the clock or by the milliseconds handed to pump.
 */
#include "platform/RunLoop.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Platform::RunLoop;

namespace {

// Waits up to waitMs for input, with 0 asking without waiting. A timeout and a failed poll both
// give false.
bool readable(int fd, int waitMs = 0)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 1 && (p.revents & POLLIN);
}

} // namespace

TEST(RunLoop, RunsPostedCallsInOrderAndIsReadableOnlyWhileTheyWait)
{
    RunLoop loop;
    EXPECT_FALSE(readable(loop.descriptor()));
    std::string order;
    loop.post([&] { order += 'a'; });
    loop.post([&] { order += 'b'; });
    EXPECT_TRUE(readable(loop.descriptor()));
    // Posting only queues; nothing may run before the pump.
    EXPECT_EQ(order, "");
    loop.pump();
    EXPECT_EQ(order, "ab");
    EXPECT_FALSE(readable(loop.descriptor()));
}

TEST(RunLoop, ACallThatRepostsItselfRunsOncePerPump)
{
    RunLoop loop;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        // Lands in the queue while the pump is running. A pump that went on until the queue was
        // empty would never return.
        loop.post(again);
    };
    loop.post(again);
    loop.pump();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(readable(loop.descriptor()));
    loop.pump();
    EXPECT_EQ(runs, 2);
}

TEST(RunLoop, PostsFromManyThreadsAllArrive)
{
    RunLoop loop;
    constexpr int kThreads = 4;
    constexpr int kPostsEach = 500;
    std::atomic<int> started{0};
    int received = 0; // touched only by the pumping thread
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            ++started;
            for (int i = 0; i < kPostsEach; ++i)
                loop.post([&] { ++received; });
        });
    while (received < kThreads * kPostsEach) {
        // The answer is not needed: it only saves spinning, and a pump with nothing due does no
        // harm.
        readable(loop.descriptor(), 100);
        loop.pump();
    }
    for (auto& poster : posters)
        poster.join();
    // With the posters finished, a call delivered twice would push the count past 2000 here.
    loop.pump();
    EXPECT_EQ(received, kThreads * kPostsEach);
}

TEST(RunLoop, TimersFollowTheInstalledClock)
{
    RunLoop loop;
    TestSupport::ManualClock clock(&loop);
    int fired = 0;
    loop.addTimer(100ms, [&] { ++fired; });

    clock.advanceMilliseconds(99);
    EXPECT_FALSE(readable(loop.descriptor()));
    loop.pump();
    EXPECT_EQ(fired, 0);

    // Due exactly at its deadline, 99 + 1 = 100 ms, and the descriptor must show it before any
    // pump.
    clock.advanceMilliseconds(1);
    EXPECT_TRUE(readable(loop.descriptor()));
    loop.pump();
    EXPECT_EQ(fired, 1);
    clock.advanceMilliseconds(1000);
    loop.pump();
    EXPECT_EQ(fired, 1) << "a one-shot timer fires once";
}

TEST(RunLoop, PumpSkipsTheLoopTimeAhead)
{
    RunLoop loop;
    TestSupport::ManualClock clock(&loop);
    int fired = 0;
    loop.addTimer(50ms, [&] { ++fired; });
    loop.pump(49u);
    EXPECT_EQ(fired, 0);
    loop.pump(1u);
    EXPECT_EQ(fired, 1);
    // The skipped 49 + 1 ms belong to the loop alone; the installed clock has not moved.
    EXPECT_EQ(loop.now(), clock.now() + 50ms);
}

TEST(RunLoop, ARepeatingTimerThatFallsBehindFiresOnceAndKeepsItsGrid)
{
    RunLoop loop;
    TestSupport::ManualClock clock(&loop);
    int fired = 0;
    loop.addTimer(33ms, 33ms, [&] { ++fired; });
    const auto start = loop.now();

    loop.pump(33u);
    EXPECT_EQ(fired, 1);
    // The deadlines from 66 to 1023 ms have passed, and they collapse into a single call.
    loop.pump(1000u); // 30 periods missed
    EXPECT_EQ(fired, 2);
    // The grid stays at multiples of 33 ms from the start: 1033 ms passed, next due at 1056 ms.
    EXPECT_EQ(loop.timeUntilNextTimer(), start + 1056ms - loop.now());
    // 1033 + 22 = 1055 ms, one short of the deadline at 1056.
    loop.pump(22u);
    EXPECT_EQ(fired, 2);
    loop.pump(1u);
    EXPECT_EQ(fired, 3);
}

TEST(RunLoop, CancellingWorksFromInsideACallback)
{
    RunLoop loop;
    TestSupport::ManualClock clock(&loop);
    std::string order;
    // Declared ahead of the callbacks, which read the ids only when they run; by then both are
    // assigned.
    RunLoop::Id second = 0;
    RunLoop::Id self = 0;
    self = loop.addTimer(10ms, 10ms, [&] {
        order += 'a';
        loop.cancelTimer(self);
        // This timer is due in the same pump, so cancelling must also reach work that is about to
        // run.
        loop.cancelTimer(second);
    });
    second = loop.addTimer(10ms, [&] { order += 'b'; });
    loop.pump(10u);
    // Reaches 20 ms, where the first timer would repeat had cancelling itself not held.
    loop.pump(10u);
    EXPECT_EQ(order, "a");
    // A negative time means that no timer is left.
    EXPECT_LT(loop.timeUntilNextTimer(), RunLoop::Duration::zero());
    EXPECT_FALSE(readable(loop.descriptor()));
}

TEST(RunLoop, TimersRunEarliestFirstAndNewOnesWaitForTheNextPump)
{
    RunLoop loop;
    TestSupport::ManualClock clock(&loop);
    std::string order;
    loop.addTimer(20ms, [&] { order += '2'; });
    loop.addTimer(10ms, [&] {
        order += '1';
        // Due at once, yet held for the next pump, so a callback that keeps adding such timers
        // cannot trap the loop.
        loop.addTimer(0ms, [&] { order += 'n'; });
    });
    // Passes both deadlines at once; the order must come from the deadlines, not from the order of
    // adding.
    loop.pump(25u);
    EXPECT_EQ(order, "12");
    EXPECT_TRUE(readable(loop.descriptor()));
    loop.pump();
    EXPECT_EQ(order, "12n");
}

TEST(RunLoop, ANestedLoopKeepsTheRestGoingButNeverReentersTheCallbackThatStartedIt)
{
    // A modal session turns the loop from inside a timer's or a descriptor's callback until the user ends
    // it: drawing posted meanwhile and the other timers must run, the session's own callback must not.
    RunLoop loop;
    TestSupport::ManualClock clock(&loop);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Nobody reads this byte, so the descriptor stays readable throughout and its callback would
    // be entered again at every nested turn if the loop allowed it.
    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    struct Depth {
        int now = 0, deepest = 0;
    } modalDepth, readerDepth;
    std::string order;
    auto session = [&](Depth& depth, char name) {
        depth.deepest = std::max(depth.deepest, ++depth.now);
        // Each name opens one session only. Later calls of the repeating callbacks just record
        // their depth, so the nesting ends.
        if (depth.now == 1 && order.find(name) == std::string::npos) {
            order += name;
            loop.post([&] { order += 'p'; });
            for (int turn = 0; turn < 3; ++turn)
                loop.pump(10u);
        }
        --depth.now;
    };
    const RunLoop::Id modal = loop.addTimer(10ms, 10ms, [&] { session(modalDepth, 'M'); });
    loop.addTimer(15ms, 10ms, [&] { order += 't'; });
    const RunLoop::Id reader
        = loop.addDescriptor(pipeEnds[0], RunLoop::Watch::Readable, [&] { session(readerDepth, 'R'); });
    // This one pump starts everything: the timer is due at 10 ms, and each session then moves the
    // loop on by 3 x 10 ms.
    loop.pump(10u);
    EXPECT_EQ(modalDepth.deepest, 1) << "the timer ran inside itself";
    EXPECT_EQ(readerDepth.deepest, 1) << "the descriptor's callback ran inside itself";
    // The timer's session pumped the descriptor's open, and each session ran its posted call and the
    // other timer at each of its due times.
    EXPECT_EQ(order.substr(0, 2), "Mp") << order;
    EXPECT_NE(order.find('R'), std::string::npos) << order;
    EXPECT_EQ(std::count(order.begin(), order.end(), 'p'), 2) << order;
    EXPECT_GE(std::count(order.begin(), order.end(), 't'), 3) << order;
    loop.cancelTimer(modal);
    // The watch goes before the pipe is closed, so the loop never holds a closed descriptor.
    loop.removeDescriptor(reader);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(RunLoop, ANestedLoopRunsTheCallsPostedBehindTheOneThatStartedIt)
{
    // A pass posted once until it has run (drawing, a connection's dispatch) may sit in the queue behind a
    // call that opens a modal session; the session's loop must run it, or the window behind stays stale.
    RunLoop loop;
    std::string order;
    int turnsUntilSeen = -1;
    loop.post([&] {
        order += 'M';
        // The limit of five turns lets the test end and report even if the call is never seen.
        for (int turn = 0; turn < 5 && turnsUntilSeen < 0; ++turn) {
            loop.pump();
            if (order.find('d') != std::string::npos)
                turnsUntilSeen = turn;
        }
    });
    loop.post([&] { order += 'd'; });
    loop.post([&] { order += 'e'; });
    // When the first call returns to this pump, the inner one has already run the other two; they
    // must not run again from here.
    loop.pump();
    EXPECT_EQ(turnsUntilSeen, 0) << order;
    EXPECT_EQ(order, "Mde") << "each ran once, in the order posted";
    EXPECT_FALSE(readable(loop.descriptor()));
}

TEST(RunLoop, WatchedDescriptorsMakeTheLoopReadable)
{
    RunLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    const auto id = loop.addDescriptor(fds[0], RunLoop::Watch::Readable, [&] {
        char c;
        // Taking the byte out is what makes the descriptor quiet again after the pump.
        if (::read(fds[0], &c, 1) == 1)
            got += c;
    });
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(readable(loop.descriptor()));
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(readable(loop.descriptor()));
    loop.pump();
    EXPECT_EQ(got, "x");
    EXPECT_FALSE(readable(loop.descriptor()));

    loop.removeDescriptor(id);
    // This byte stays unread in the pipe, so only the removed watch can keep the loop quiet.
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    EXPECT_FALSE(readable(loop.descriptor()));
    loop.pump();
    EXPECT_EQ(got, "x");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoop, AFailingCallbackDoesNotStopTheOthers)
{
    RunLoop loop;
    int ran = 0;
    loop.post([] { throw std::runtime_error("first"); });
    loop.post([&] { ++ran; });
    // The exception reaches the caller of pump only after the rest of the queue has run, and the
    // failed call is not kept for another try.
    EXPECT_THROW(loop.pump(), std::runtime_error);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(readable(loop.descriptor()));
}

TEST(RunLoop, WithTheSystemClockADueTimerWakesTheDescriptor)
{
    RunLoop loop;
    bool fired = false;
    // No manual clock here: real time alone must make the descriptor readable, with no pump in
    // between.
    loop.addTimer(1ms, [&] { fired = true; });
    // Generous bound: this waits for readiness, it does not measure time.
    ASSERT_TRUE(readable(loop.descriptor(), 10000));
    loop.pump();
    EXPECT_TRUE(fired);
}

TEST(RunLoop, TheFirstClaimingThreadOwnsTheLoop)
{
    RunLoop loop;
    EXPECT_TRUE(loop.isOwnerThread()) << "before any claim, the initial thread counts as the owner";
    bool otherClaim = true;
    bool otherIsOwner = true;
    // Joined before the results are read, so plain bools are enough to carry them across.
    std::thread([&] {
        otherClaim = loop.claimOwnership();
        otherIsOwner = loop.isOwnerThread();
    }).join();
    EXPECT_TRUE(otherClaim);
    EXPECT_TRUE(otherIsOwner);
    // The claim outlives the thread that made it, and the initial thread no longer counts as the
    // owner.
    EXPECT_FALSE(loop.claimOwnership());
    EXPECT_FALSE(loop.isOwnerThread());
}
