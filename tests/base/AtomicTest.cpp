#include "base/Atomic.h"
#include "base/ContextBase.h"
#include "base/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

TEST(Atomic, CountersWrapAndSwapOnlyOnAMatch)
{
    std::int32_t counter = INT32_MAX;
    EXPECT_EQ(Atomic::Increment(&counter), INT32_MIN);
    EXPECT_EQ(Atomic::Decrement(&counter), INT32_MAX);

    counter = 5;
    EXPECT_FALSE(Atomic::CompareAndSwap(&counter, 9, 4));
    EXPECT_EQ(Atomic::Load(&counter), 5);
    EXPECT_TRUE(Atomic::CompareAndSwap(&counter, 9, 5));
    EXPECT_EQ(Atomic::Load(&counter), 9);
}

TEST(Atomic, ConcurrentIncrementsAreNotLost)
{
    std::int32_t counter = 0;
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                Atomic::Increment(&counter);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(Atomic::Load(&counter), kThreads * kEach);
}

TEST(Atomic, AStoredFlagPublishesWhatWasWrittenBeforeIt)
{
    // Run under the thread sanitizer, a plain flag would be reported here.
    std::int32_t flag = 0;
    std::uint32_t payload[64] = {};
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < 64; ++i)
            payload[i] = i * 3;
        Atomic::Store(&flag, 1);
    });
    while (Atomic::Load(&flag) == 0)
        std::this_thread::yield();
    for (std::uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(payload[i], i * 3);
    writer.join();
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    Atomic::CriticalSection section("Test critical section");
    EXPECT_EQ(std::string(section.GetName().c_str()), "Test critical section");
    section.Lock();
    EXPECT_TRUE(section.TryLock()) << "the holder may enter again";
    section.Unlock();

    bool otherGot = true;
    bool otherHolds = true;
    std::thread([&] {
        otherHolds = section.IsHeldByCaller();
        otherGot = section.TryLock();
    }).join();
    EXPECT_TRUE(section.IsHeldByCaller());
    EXPECT_FALSE(otherHolds) << "only the holder is told it holds the section";
    EXPECT_FALSE(otherGot) << "one level is still held";

    section.Unlock();
    EXPECT_FALSE(section.IsHeldByCaller());
    std::thread([&] {
        otherGot = section.TryLock();
        if (otherGot)
            section.Unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(CriticalSection, NestedHoldsOnSeveralThreadsStillExcludeEachOther)
{
    // Each thread enters twice and leaves twice per step; a holder mark left behind, or one taken for another
    // thread's, would let two threads into the unguarded counter at once.
    Atomic::CriticalSection section("Nested section");
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                Atomic::ScopedLock outer(section);
                const long seen = counter;
                {
                    Atomic::ScopedLock inner(section);
                    counter = seen + 1;
                }
                while (!section.TryLock()) { }
                section.Unlock();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kEach);
}

TEST(CriticalSection, ThreadsAsleepOnAHeldSectionAreAllWokenInTurn)
{
    // Each holder keeps the section long enough for the others to fall asleep waiting for it, so every release
    // with sleepers behind it must wake one of them: a wake-up lost leaves a thread asleep on a free section.
    struct Shared {
        Atomic::CriticalSection section{String("Sleepers")};
        long counter = 0;
        std::atomic<int> finished{0};
    };
    // A thread that never wakes still sleeps on this, so it is left behind rather than destroyed under it.
    auto* shared = new Shared;
    constexpr int kThreads = 6;
    constexpr int kRounds = 5;
    shared->section.Lock();
    for (int t = 0; t < kThreads; ++t)
        std::thread([shared] {
            for (int round = 0; round < kRounds; ++round) {
                Atomic::ScopedLock hold(shared->section);
                const long seen = shared->counter;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                shared->counter = seen + 1;
            }
            shared->finished.fetch_add(1);
        }).detach();
    // Waiting is sleeping: while the section is held, the waiters take next to no processor time.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::clock_t before = std::clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double waitersSeconds = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    shared->section.Unlock();
    EXPECT_LT(waitersSeconds, 0.03) << "threads spun while waiting for the section";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shared->finished.load() < kThreads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(shared->finished.load(), kThreads) << "a thread was left asleep on the section";
    {
        Atomic::ScopedLock hold(shared->section);
        EXPECT_EQ(shared->counter, long{kThreads} * kRounds);
    }
    delete shared;
}

TEST(ContextBase, HoldsItsPayloadAndItsHooksDoNothing)
{
    auto payload = std::make_shared<int>(42);
    {
        Context::ContextBase holder(payload);
        EXPECT_EQ(payload.use_count(), 2);
        holder.OnAttach();
        holder.OnReset();
        holder.OnDetach();
        EXPECT_TRUE(holder.GetStateProperties().empty());
        EXPECT_TRUE(holder.GetDiagnosticProperties().empty());
    }
    EXPECT_EQ(payload.use_count(), 1);
}
