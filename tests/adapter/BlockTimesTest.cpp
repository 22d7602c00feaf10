#include "BlockTimes.h"

#include <gtest/gtest.h>

using Adapter::BlockCost;
using Adapter::BlockTimes;

namespace {

// Blocks of 64 frames at 48 kHz stand for 1.333 ms each.
constexpr double kPeriod = 64.0 / 48000.0;

BlockCost took(double wallShare, double processorShare = 0.0)
{
    BlockCost cost;
    cost.wallSeconds = wallShare * kPeriod;
    cost.processorSeconds = processorShare * kPeriod;
    return cost;
}

} // namespace

// Of 2000 blocks, 1990 take a tenth of the period, eight take a half, one takes 80 % and one twice the
// period: the worst is the slowest, the 99.9th percentile the 1998th block in order of time (the last of
// the halves), the median the common one.
TEST(BlockTimes, GiveTheWorstThePercentileAndTheMedianAsSharesOfThePeriod)
{
    BlockTimes times;
    for (int i = 0; i < 1990; ++i)
        times.record(64, 48000.0, took(0.1));
    for (int i = 0; i < 8; ++i)
        times.record(64, 48000.0, took(0.5));
    times.record(64, 48000.0, took(0.8));
    times.record(64, 48000.0, took(2.0));
    EXPECT_EQ(times.blocks(), 2000u);
    EXPECT_NEAR(times.worstPercent(), 200.0, 1e-9);
    EXPECT_NEAR(times.percentilePercent(0.999), 50.0, 0.1);
    EXPECT_NEAR(times.percentilePercent(0.9995), 80.0, 0.1);
    EXPECT_NEAR(times.percentilePercent(0.5), 10.0, 0.1);
    EXPECT_NE(times.summary().find("2000 blocks of 64 frames (1.33 ms each): worst 200.0 %"), std::string::npos)
        << times.summary();
    // A block far beyond the counted steps still counts as the worst, and nothing is counted before a block.
    times.record(64, 48000.0, took(50.0));
    EXPECT_NEAR(times.worstPercent(), 5000.0, 1e-9);
    EXPECT_NEAR(times.percentilePercent(1.0), 5000.0, 1e-9);
    EXPECT_EQ(BlockTimes().percentilePercent(0.999), 0.0);
}

// A block that was set aside is slow on the clock but not in processor time; one that worked long is slow
// in both. The two are counted apart, and the slowest blocks keep their numbers, in order, with their costs.
TEST(BlockTimes, TellTheThreadsOwnWorkFromTimeItWasSetAside)
{
    BlockTimes times;
    for (int i = 0; i < 1000; ++i) {
        BlockCost cost = took(0.1, 0.1);
        if (i == 10)
            cost = took(0.9, 0.1), cost.preemptions = 2;
        if (i == 20)
            cost = took(0.6, 0.55);
        if (i == 30)
            cost = took(0.7, 0.2), cost.minorFaults = 3, cost.waits = 1;
        times.record(64, 48000.0, cost);
    }
    EXPECT_NEAR(times.worstPercent(), 90.0, 1e-9);
    EXPECT_NEAR(times.processorWorstPercent(), 55.0, 1e-9);
    EXPECT_NEAR(times.processorPercentilePercent(0.5), 10.0, 0.1);
    EXPECT_EQ(times.blocksPreempted(), 1u);
    EXPECT_EQ(times.blocksWithFaults(), 1u);
    EXPECT_EQ(times.blocksThatWaited(), 1u);

    ASSERT_EQ(times.slowestCount(), BlockTimes::kSlowestKept);
    const std::uint64_t slowestFirst[] = {10, 30, 20};
    for (std::size_t i = 0; i < std::size(slowestFirst); ++i)
        EXPECT_EQ(times.slowest(i).block, slowestFirst[i]) << i;
    EXPECT_EQ(times.slowest(0).cost.preemptions, 2u);
    EXPECT_NEAR(times.slowest(3).cost.wallSeconds, 0.1 * kPeriod, 1e-12);
    EXPECT_NE(
        times.slowestSummary().find("; 10: 90.0 %, 10.0 %, -, 0, 0, 2; 30: 70.0 %, 20.0 %, -, 3, 1, 0; 20: 60.0 %"),
        std::string::npos)
        << times.slowestSummary();
    EXPECT_NE(times.summary().find("processor time worst 55.0 %"), std::string::npos) << times.summary();
    EXPECT_NE(
        times.summary().find("; 1 block took page faults, 1 block waited, 1 block was preempted;"), std::string::npos)
        << times.summary();
    EXPECT_NE(times.summary("piece", "pieces").find("1000 pieces of 64 frames"), std::string::npos);
    // Nothing was watched, so nothing is said of it, and the figures without unseen time are the clock's.
    EXPECT_EQ(times.summary().find("not seen running"), std::string::npos) << times.summary();
    EXPECT_NEAR(times.seenWorstPercent(), 90.0, 1e-9);
}

// Watched blocks give their figures again with the time their thread was not seen running left out; a
// block that faulted, waited or was preempted keeps all of its time, as does one that was not watched.
TEST(BlockTimes, LeaveOutTimeTheThreadWasNotSeenRunningOnlyWhereNothingElseExplainsIt)
{
    BlockTimes times;
    for (int i = 0; i < 1000; ++i) {
        BlockCost cost = took(0.1, 0.1);
        cost.unseenSeconds = 0.0;
        if (i == 10) // a stall of the machine's, charged to the thread
            cost = took(2.3, 2.3), cost.unseenSeconds = 2.2 * kPeriod;
        if (i == 20) // one that also faulted: the stall may have been the fault's
            cost = took(0.7, 0.7), cost.unseenSeconds = 0.5 * kPeriod, cost.minorFaults = 1;
        if (i == 30) // preempted, with the stretch it was set aside in unseen too
            cost = took(0.6, 0.2), cost.unseenSeconds = 0.4 * kPeriod, cost.preemptions = 1;
        if (i == 40) // not watched
            cost = took(0.45, 0.45);
        if (i == 50) // more unseen than the clock saw: nothing is left, never less
            cost = took(0.3, 0.3), cost.unseenSeconds = 0.4 * kPeriod;
        times.record(64, 48000.0, cost);
    }
    EXPECT_NEAR(times.worstPercent(), 230.0, 1e-9);
    EXPECT_NEAR(times.seenWorstPercent(), 70.0, 1e-9);
    EXPECT_NEAR(times.seenPercentilePercent(0.5), 10.0, 0.1);
    EXPECT_NEAR(times.seenPercentilePercent(0.999), 60.0, 0.1);
    EXPECT_NEAR(times.seenPercentilePercent(0.998), 45.0, 0.1);
    EXPECT_EQ(times.blocksWatched(), 999u);
    EXPECT_EQ(times.blocksWithUnseenTime(), 2u);
    EXPECT_NEAR(times.longestUnseenSeconds(), 2.2 * kPeriod, 1e-12);
    EXPECT_NE(times.summary().find("not seen running left out (in 2 of the 999 blocks watched, the longest 2.93 ms): "
                                   "worst 70.0 %, 99.9th percentile 60.0 %, median 10.0 %"),
        std::string::npos)
        << times.summary();
    EXPECT_NE(
        times.slowestSummary().find("; 10: 230.0 %, 230.0 %, 220.0 %, 0, 0, 0; 20: 70.0 %, 70.0 %, 50.0 %, 1, 0, 0"),
        std::string::npos)
        << times.slowestSummary();
}
