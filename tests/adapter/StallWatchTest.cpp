#include "StallWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
        {"a stall of 1.5 ms in the middle",
            {1050 * kUs, 1100 * kUs, 2600 * kUs, 2650 * kUs, 2700 * kUs, 2750 * kUs, 2800 * kUs, 2850 * kUs, 2900 * kUs,
                2950 * kUs},
            1500 * kUs - kAllowed},
        {"late first and last samples", {1400 * kUs, 1450 * kUs, 1500 * kUs, 2500 * kUs},
            (400 * kUs - kAllowed) + (1000 * kUs - kAllowed) + (500 * kUs - kAllowed)},
        {"gaps of just the allowance", {1000 * kUs + kAllowed, 1000 * kUs + 2 * kAllowed},
            3000 * kUs - 1000 * kUs - 3 * kAllowed},
        {"samples of other blocks", {10 * kUs, 999 * kUs, 3001 * kUs, 9000 * kUs}, 2000 * kUs - kAllowed},
        {"one out of order", {1050 * kUs, 2950 * kUs, 1500 * kUs}, 1900 * kUs - kAllowed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StallWatch::UnseenNanoseconds(from, to, c.samples.data(), c.samples.size()), c.unseen) << c.what;
    // A block no longer than the allowance has nothing unseen, sampled or not.
    EXPECT_EQ(StallWatch::UnseenNanoseconds(from, from + kAllowed, nullptr, 0), 0u);
}

// Watched from another thread, as the session watches the audio thread: time the thread sleeps, or waits
// for a processor on a busy machine, is time it does not run, and comes out unseen, near all of it; time it
// computes is seen. Each block is held against the clock and the thread's own processor time, so that the
// machine's load cannot fail the test; only its host's stalls can, so the computing block is tried a few
// times and the closest taken.
TEST(StallWatch, SeesAThreadRunAndNotRunWhileItSleeps)
{
    struct Block {
        double unseen = -1.0;
        double notRunning = 0.0; // the clock's time less the thread's processor time
    };
    const auto timed = [](StallWatch& watch, const auto& work) {
        timespec from = monotonicNow();
        timespec processorFrom{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &processorFrom);
        work();
        timespec to = monotonicNow();
        timespec processorTo{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &processorTo);
        const auto seconds = [](const timespec& a, const timespec& b) {
            return double(b.tv_sec - a.tv_sec) + 1e-9 * double(b.tv_nsec - a.tv_nsec);
        };
        return Block{watch.unseenSecondsBetween(from, to), seconds(from, to) - seconds(processorFrom, processorTo)};
    };

    std::atomic<pid_t> workerId{0};
    std::atomic<bool> watching{false};
    std::unique_ptr<StallWatch> watch;
    Block slept;
    double spunExcess = 1e9;
    std::thread worker([&] {
        workerId = ::gettid();
        while (!watching)
            std::this_thread::yield();
        if (!watch)
            return;
        // Whatever the kernel sampled before the first block is passed over by it.
        spinFor(std::chrono::milliseconds(2));
        slept = timed(*watch, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int trial = 0; trial < 5; ++trial) {
            const Block spun = timed(*watch, [] { spinFor(std::chrono::milliseconds(20)); });
            // The trial closest to the thread's own account, on either side: under load a trial can also
            // lose the processor in many turns each shorter than the allowance.
            if (spun.unseen >= 0.0 && std::fabs(spun.unseen - spun.notRunning) < std::fabs(spunExcess))
                spunExcess = spun.unseen - spun.notRunning;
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
    EXPECT_GT(slept.notRunning, 0.019);
    EXPECT_NEAR(slept.unseen, slept.notRunning, 0.001);
    EXPECT_LT(spunExcess, 0.002);
    EXPECT_GT(spunExcess, -0.002);
}
