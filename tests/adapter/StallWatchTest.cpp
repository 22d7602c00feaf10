#include "StallWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <unistd.h>

using Adapter::StallWatch;

namespace {

constexpr std::uint64_t kUs = 1000;
constexpr std::uint64_t kAllowed = StallWatch::kAllowedGapNanoseconds;

timespec monotonicNow()
{
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return at;
}

volatile double spinResult = 0.0;

void spinFor(std::chrono::nanoseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    double x = 1.0;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 1000; ++i)
            x = x * 0.9999999 + 1e-7;
    spinResult = x;
}

} // namespace

// A block from 1000 to 3000 µs: the gaps between its ends and the samples that lie in it count beyond the
// allowance; samples outside it, or out of order, are passed over.
TEST(StallWatch, CountsWhatEachGapOfABlockHasBeyondTheAllowance)
{
    const std::uint64_t from = 1000 * kUs;
    const std::uint64_t to = 3000 * kUs;
    std::vector<std::uint64_t> steady;
    for (std::uint64_t at = from + 30 * kUs; at <= to; at += 50 * kUs)
        steady.push_back(at);
    const struct {
        const char* what;
        std::vector<std::uint64_t> samples;
        std::uint64_t unseen;
    } cases[] = {
        {"sampled throughout", steady, 0},
        {"no sample at all", {}, 2000 * kUs - kAllowed},
        {"a stall of 1.5 ms in the middle", {1050 * kUs, 1100 * kUs, 2600 * kUs, 2650 * kUs, 2700 * kUs, 2750 * kUs, 2800 * kUs, 2850 * kUs, 2900 * kUs, 2950 * kUs},
         1500 * kUs - kAllowed},
        {"late first and last samples", {1400 * kUs, 1450 * kUs, 1500 * kUs, 2500 * kUs}, (400 * kUs - kAllowed) + (1000 * kUs - kAllowed) + (500 * kUs - kAllowed)},
        {"gaps of just the allowance", {1000 * kUs + kAllowed, 1000 * kUs + 2 * kAllowed}, 3000 * kUs - 1000 * kUs - 3 * kAllowed},
        {"samples of other blocks", {10 * kUs, 999 * kUs, 3001 * kUs, 9000 * kUs}, 2000 * kUs - kAllowed},
        {"one out of order", {1050 * kUs, 2950 * kUs, 1500 * kUs}, 1900 * kUs - kAllowed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StallWatch::UnseenNanoseconds(from, to, c.samples.data(), c.samples.size()), c.unseen) << c.what;
    // A block no longer than the allowance has nothing unseen, sampled or not.
    EXPECT_EQ(StallWatch::UnseenNanoseconds(from, from + kAllowed, nullptr, 0), 0u);
}

// Watched from another thread, as the session watches the audio thread: time the thread sleeps is time it
// does not run, and comes out unseen, near all of it; time it computes is seen. The machine can stall the
// thread while it computes, so the computing block is tried a few times and the least taken.
TEST(StallWatch, SeesAThreadRunAndNotRunWhileItSleeps)
{
    std::atomic<pid_t> workerId{0};
    std::atomic<bool> watching{false};
    double sleptUnseen = -2.0;
    double spunUnseen = 1e9;
    std::unique_ptr<StallWatch> watch;
    std::thread worker([&] {
        workerId = ::gettid();
        while (!watching)
            std::this_thread::yield();
        if (!watch)
            return;
        // Whatever the kernel sampled before the first block is passed over by it.
        spinFor(std::chrono::milliseconds(2));
        timespec from = monotonicNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sleptUnseen = watch->unseenSecondsBetween(from, monotonicNow());
        for (int trial = 0; trial < 5; ++trial) {
            from = monotonicNow();
            spinFor(std::chrono::milliseconds(20));
            const double unseen = watch->unseenSecondsBetween(from, monotonicNow());
            if (unseen >= 0.0)
                spunUnseen = std::min(spunUnseen, unseen);
        }
    });
    while (workerId == 0)
        std::this_thread::yield();
    std::string whyNot;
    watch = StallWatch::Open(workerId, whyNot);
    watching = true;
    worker.join();
    if (!watch)
        GTEST_SKIP() << whyNot;
    EXPECT_NEAR(sleptUnseen, 0.020, 0.004);
    EXPECT_GE(spunUnseen, 0.0);
    EXPECT_LT(spunUnseen, 0.002);
}
