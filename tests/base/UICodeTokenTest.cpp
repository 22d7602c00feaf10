#include "base/CanvasUICodeToken.h"
#include "base/CriticalSection.h"
#include "base/SimpleTimer.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

using UI::SimpleTimer;

namespace {

/// Counts its hooks and guards a real lock, as the instance's token does.
class CountingToken : public UI::CanvasUICodeToken {
public:
    Atomic::CriticalSection* getLock() override { return &lock; }
    int firstEnters = 0;
    int lastLeaves = 0;
    Atomic::CriticalSection lock{String("Test UI Lock")};

protected:
    void onFirstEnter() override { ++firstEnters; }
    void onLastLeave() override { ++lastLeaves; }
};

void PumpMs(unsigned ms) { Platform::RunLoop::shared().pump(std::chrono::milliseconds(ms)); }

} // namespace

TEST(CanvasUICodeToken, OnlyTheOutermostEnterAndLeaveRunTheHooks)
{
    CountingToken token;
    token.enter();
    token.enter();
    EXPECT_EQ(token.firstEnters, 1);
    token.leave();
    EXPECT_EQ(token.lastLeaves, 0);
    token.leave();
    EXPECT_EQ(token.lastLeaves, 1);
    EXPECT_EQ(token.getNestingCount(), 0);

    try {
        UI::ScopedUICode code(&token);
        throw std::runtime_error("handler failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(token.getNestingCount(), 0);
    EXPECT_EQ(token.lastLeaves, 2);
}

TEST(SimpleTimer, FiresAtTheNextPassThenEveryIntervalInsideTheToken)
{
    auto token = std::make_shared<CountingToken>();
    int calls = 0;
    int nestingSeen = 0;
    SimpleTimer timer(
        [&] {
            ++calls;
            nestingSeen = token->getNestingCount();
        },
        100, SimpleTimer::LockMode::Wait, token);
    PumpMs(0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(nestingSeen, 1);
    PumpMs(50);
    EXPECT_EQ(calls, 1);
    PumpMs(60);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(token->getNestingCount(), 0);
}

TEST(SimpleTimer, AnIntervalOfZeroFiresOnceAndATimerWithoutTokenStillRuns)
{
    int calls = 0;
    SimpleTimer timer([&] { ++calls; }, 0, SimpleTimer::LockMode::Wait, nullptr);
    PumpMs(0);
    PumpMs(500);
    EXPECT_EQ(calls, 1);
}

TEST(SimpleTimer, TryModeSkipsTicksWhileTheLockIsHeldElsewhere)
{
    auto token = std::make_shared<CountingToken>();
    int calls = 0;
    SimpleTimer timer([&] { ++calls; }, 10, SimpleTimer::LockMode::TryLock, token);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        token->lock.Lock();
        held = true;
        while (!release)
            std::this_thread::yield();
        token->lock.Unlock();
    });
    while (!held)
        std::this_thread::yield();
    PumpMs(0);
    PumpMs(20);
    EXPECT_EQ(calls, 0);
    release = true;
    holder.join();
    PumpMs(20);
    EXPECT_EQ(calls, 1);
}

TEST(SimpleTimer, DestroyingItselfInsideItsCallbackEndsTheTickSafely)
{
    auto token = std::make_shared<CountingToken>();
    std::weak_ptr<CountingToken> watch = token;
    int calls = 0;
    std::unique_ptr<SimpleTimer> timer;
    timer = std::make_unique<SimpleTimer>(
        [&] {
            ++calls;
            timer.reset(); // the tick still leaves the token and unlocks afterwards
        },
        10, SimpleTimer::LockMode::Wait, token);
    token.reset();
    PumpMs(0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timer, nullptr);
    EXPECT_TRUE(watch.expired());
    PumpMs(50);
    EXPECT_EQ(calls, 1);
}

TEST(SimpleTimer, DestroyedOnAnotherThreadItNeverCallsAgain)
{
    auto token = std::make_shared<CountingToken>();
    int calls = 0;
    auto timer = std::make_unique<SimpleTimer>([&] { ++calls; }, 10, SimpleTimer::LockMode::Wait, token);
    PumpMs(0);
    ASSERT_EQ(calls, 1);
    std::thread([&] { timer.reset(); }).join();
    PumpMs(50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(token->getNestingCount(), 0);
}

TEST(SimpleTimer, AThrowingCallbackStillLeavesTheTokenAndFreesTheLock)
{
    auto token = std::make_shared<CountingToken>();
    int calls = 0;
    SimpleTimer timer(
        [&] {
            ++calls;
            throw std::runtime_error("tick failed");
        },
        0, SimpleTimer::LockMode::Wait, token);
    EXPECT_THROW(PumpMs(0), std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(token->getNestingCount(), 0);
    EXPECT_EQ(token->lastLeaves, 1);
    // Another thread must find the lock free again.
    bool free = false;
    std::thread other([&] {
        free = token->lock.TryLock();
        if (free)
            token->lock.Unlock();
    });
    other.join();
    EXPECT_TRUE(free);
}
