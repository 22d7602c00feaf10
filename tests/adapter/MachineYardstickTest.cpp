#include "MachineYardstick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Adapter::MachineYardstick;

// The first line of /proc/stat counts user, nice, system, idle, iowait, irq, softirq and then steal, in
// ticks of the kernel's user clock; kernels before steal was counted stop short of it.
TEST(MachineYardstick, ReadsTheStealFromTheKernelsCounts)
{
    const struct {
        const char* text;
        long ticksPerSecond;
        double wantedMs; // negative: none
    } cases[] = {
        {"cpu  21289920 1065395 2705388 21421047 102007 0 102685 49497 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n", 100, 494970.0},
        {"cpu  1 2 3 4 5 6 7 250 0 0", 250, 1000.0},
        {"cpu  1 2 3 4 5 6 7\n", 100, -1.0},
        {"cpu0 1 2 3 4 5 6 7 8 0 0\n", 100, -1.0},
        {"cpu  1 2 3 x 5 6 7 8\n", 100, -1.0},
        {"", 100, -1.0},
        {"cpu  1 2 3 4 5 6 7 8 0 0\n", 0, -1.0},
    };
    for (const auto& c : cases) {
        const std::optional<double> steal = MachineYardstick::StealMilliseconds(c.text, c.ticksPerSecond);
        if (c.wantedMs < 0.0)
            EXPECT_FALSE(steal) << c.text;
        else
            EXPECT_NEAR(steal.value_or(-1.0), c.wantedMs, 1e-9) << c.text;
    }
}

// A third of a second at 48 kHz in blocks of 64 is 250 periods; the pieces come once a period, whatever
// the calibration took (a loaded machine, where real-time priority is refused, may wake the thread late and
// lose some), and take about the share asked of the period, here a tenth. The machine's load can only slow a
// piece, so the bound above is loose and the one below tight.
TEST(MachineYardstick, TimesAPieceOfTheAskedShareOnceAPeriod)
{
    MachineYardstick yardstick(64, 48000.0, 0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(333));
    yardstick.stop();
    EXPECT_GT(yardstick.times().blocks(), 60u);
    EXPECT_LE(yardstick.times().blocks(), 251u);
    EXPECT_GT(yardstick.times().processorPercentilePercent(0.5), 7.0);
    EXPECT_LT(yardstick.times().processorPercentilePercent(0.5), 40.0);
    EXPECT_TRUE(yardstick.stealMilliseconds().has_value());
    EXPECT_NE(yardstick.summary().find("pieces of 64 frames (1.33 ms each)"), std::string::npos) << yardstick.summary();
}
