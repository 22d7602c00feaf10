#include "base/Thread.h"
#include "base/TaskQueue.h"
#include "base/Time.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

/// A worker that runs until released, so tests control exactly when `Run` returns.
class GatedThread final : public Util::Thread {
public:
    explicit GatedThread(const char* name, int priorityClass = 3)
        : Thread(name, priorityClass)
    {
    }
    ~GatedThread() override
    {
        release();
        Join();
    }

    void release()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        gate_.notify_all();
    }
    void close()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

    std::atomic<int> runs{0};
    std::atomic<int> exits{0};
    std::string systemName;

protected:
    void Run() override
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        systemName = name;
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [this] { return open_; });
        ++runs;
    }
    void OnExit() override { ++exits; }

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = false;
};

} // namespace

TEST(Thread, RunsAgainAfterItsRunHasReturned)
{
    GatedThread thread("Worker");
    thread.release();
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.runs, 1);
    EXPECT_EQ(thread.exits, 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetState(), Util::Thread::State::Idle);

    ASSERT_TRUE(thread.Start());
    thread.Join();
    EXPECT_EQ(thread.runs, 2);
}

TEST(Thread, WaitWithATimeoutGivesUpWhileRunDoesNotReturn)
{
    GatedThread thread("Blocked");
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Wait(0));
    EXPECT_FALSE(thread.Wait(20));
    EXPECT_TRUE(thread.IsRunning());
    thread.release();
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.runs, 1);
}

TEST(Thread, StartingARunningThreadWaitsForTheCurrentRun)
{
    GatedThread thread("Restarted");
    ASSERT_TRUE(thread.Start());
    std::thread releaser([&] {
        while (thread.GetState() != Util::Thread::State::Running)
            std::this_thread::yield();
        thread.release();
    });
    ASSERT_TRUE(thread.Start()); // returns only once the first run is over
    EXPECT_GE(thread.runs, 1);
    releaser.join();
    thread.Join();
    EXPECT_EQ(thread.runs, 2);
}

TEST(Thread, SystemNamesAreCutToFifteenBytesBetweenCharacters)
{
    EXPECT_EQ(Util::Thread::SystemThreadName("Short"), "Short");
    EXPECT_EQ(Util::Thread::SystemThreadName("HTTP Request Thread"), "HTTP Request Th");
    // "é" is two bytes and would straddle the fifteenth byte.
    EXPECT_EQ(Util::Thread::SystemThreadName("Fourteen bytesé!"), "Fourteen bytes");

    GatedThread thread("HTTP Request Thread");
    thread.release();
    ASSERT_TRUE(thread.Start());
    thread.Join();
    EXPECT_EQ(thread.systemName, "HTTP Request Th");
}

TEST(Thread, OnlyPriorityClassesZeroToTwoLowerTheImportance)
{
    struct Case {
        int priorityClass;
        std::optional<int> importance;
    };
    for (const Case& c : {Case{0, -3}, Case{1, -2}, Case{2, -1}, Case{3, std::nullopt}, Case{-1, std::nullopt}})
        EXPECT_EQ(Util::Thread::ImportanceForPriorityClass(c.priorityClass), c.importance) << c.priorityClass;
}

TEST(Thread, TheInitialThreadIsTheMainThread)
{
    EXPECT_TRUE(Util::Thread::IsMainThread());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = Util::Thread::IsMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST(Time, MillisecondsRoundHalvesAwayFromZero)
{
    using std::chrono::nanoseconds;
    struct Case {
        long long ns;
        std::uint64_t ms;
    };
    for (const Case& c : {Case{0, 0}, Case{499'999, 0}, Case{500'000, 1}, Case{1'500'000, 2}, Case{1'499'999, 1},
             Case{1'700'000'000'123'500'000LL, 1'700'000'000'124ULL}})
        EXPECT_EQ(Util::Time::RoundToMilliseconds(nanoseconds(c.ns)), c.ms) << c.ns;

    const auto wall = Util::Time::GetMilliseconds();
    EXPECT_NEAR(static_cast<double>(wall) / 1000.0, static_cast<double>(Util::Time::GetUnixTime()), 2.0);
}

TEST(Time, ClocksCanBeDrivenByHand)
{
    TestSupport::ManualClock clock;
    Util::Time::OverrideClock(&clock);
    const std::uint64_t start = Util::Time::GetMilliseconds();
    Util::Stopwatch watch(true);
    clock.advance(std::chrono::microseconds(2'500'500));
    EXPECT_EQ(Util::Time::GetMilliseconds() - start, 2501u);
    EXPECT_NEAR(watch.Stop(), 2.5005, 1e-9);
    Util::Time::OverrideClock(nullptr);
    EXPECT_GT(Util::Time::GetMilliseconds(), start) << "back on the machine's clock";
}

TEST(Stopwatch, ReportsTheIntervalOnce)
{
    Util::Stopwatch watch(true);
    EXPECT_TRUE(watch.IsRunning());
    EXPECT_GE(watch.Stop(), 0.0);
    EXPECT_EQ(watch.Stop(), 0.0);
    Util::Stopwatch idle;
    EXPECT_EQ(idle.Stop(), 0.0);
}

TEST(TaskQueue, UsesTheDefaultQueueAndHoldsNoWork)
{
    Util::TaskQueue queue(true);
    EXPECT_FALSE(queue.IsIndependent());
    EXPECT_EQ(queue.GetQueuePriority(), 0);
    EXPECT_EQ(queue.GetPendingTaskCount(), 0);
    EXPECT_TRUE(Util::TaskQueue(false).IsIndependent());
}
