#include "BlockTimes.h"

#include <gtest/gtest.h>

using Adapter::BlockTimes;

// Blocks of 64 frames at 48 kHz stand for 1.333 ms each. Of 2000 blocks, 1990 take a tenth of the period,
// eight take a half, one takes 80 % and one twice the period: the worst is the slowest, the 99.9th
// percentile the 1998th block in order of time (the last of the halves), the median the common one.
TEST(BlockTimes, GiveTheWorstThePercentileAndTheMedianAsSharesOfThePeriod)
{
    BlockTimes times;
    const double period = 64.0 / 48000.0;
    for (int i = 0; i < 1990; ++i)
        times.record(64, 48000.0, 0.1 * period);
    for (int i = 0; i < 8; ++i)
        times.record(64, 48000.0, 0.5 * period);
    times.record(64, 48000.0, 0.8 * period);
    times.record(64, 48000.0, 2.0 * period);
    EXPECT_EQ(times.blocks(), 2000u);
    EXPECT_NEAR(times.worstPercent(), 200.0, 1e-9);
    EXPECT_NEAR(times.percentilePercent(0.999), 50.0, 0.1);
    EXPECT_NEAR(times.percentilePercent(0.9995), 80.0, 0.1);
    EXPECT_NEAR(times.percentilePercent(0.5), 10.0, 0.1);
    EXPECT_NE(times.summary().find("2000 blocks of 64 frames (1.33 ms each): worst 200.0 %"), std::string::npos)
        << times.summary();
    // A block far beyond the counted steps still counts as the worst, and nothing is counted before a block.
    times.record(64, 48000.0, 50.0 * period);
    EXPECT_NEAR(times.worstPercent(), 5000.0, 1e-9);
    EXPECT_NEAR(times.percentilePercent(1.0), 5000.0, 1e-9);
    EXPECT_EQ(BlockTimes().percentilePercent(0.999), 0.0);
}
