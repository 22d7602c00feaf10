/*
 * Checks when a PerfLog scope measures and what it prints. A scope takes a pointer to an optional
 * level and a minimum, and writes its elapsed time when it is destroyed. Replacing the global
 * clock makes that time exact and lets clock reads be counted.
 */
#include "base/PerfLog.h"

#include "base/Time.h"
#include "platform/RunLoop.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Util::PerfLog::Level;
using Util::PerfLog::Scope;

// Counts how often the time is asked for.
class CountingClock final : public Platform::Clock {
public:
    Duration now() const override
    {
        ++reads;
        return Duration(0);
    }
    mutable std::atomic<int> reads{0};
};

struct ClockOverride {
    explicit ClockOverride(const Platform::Clock* clock) { Util::Time::OverrideClock(clock); }
    // Each test declares its clock before this guard, so the override is removed while the clock
    // still exists.
    ~ClockOverride() { Util::Time::OverrideClock(nullptr); }
};

TEST(PerfLog, SettingValuesMapOntoLevels)
{
    // Zero means no level, 1 to 3 map to 0 to 2, and -1 gives the same level as 3.
    for (auto [setting, level] : {std::pair{0, Level()}, {1, Level(0)}, {2, Level(1)}, {3, Level(2)}, {-1, Level(2)}})
        EXPECT_EQ(Util::PerfLog::LevelFromSetting(setting), level) << setting;
    // Read once for the whole process: a clean settings folder has none.
    EXPECT_EQ(Util::PerfLog::GetLevel(), Util::PerfLog::GetLevel());
    EXPECT_FALSE(Util::PerfLog::GetLevel()->has_value());
}

TEST(PerfLog, AScopeWritesItsTimeToStandardErrorOnlyAtOrAboveItsLevel)
{
    TestSupport::ManualClock clock;
    ClockOverride useClock(&clock);
    const Level levelZero = 0;
    struct Case {
        int minimum;
        const char* expected;
    };
    for (const Case& c : {Case{0, "[PerfLog] void Plugin::onSettle(): 12.500000 ms\n"}, Case{1, ""}}) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        {
            // The inner block ends the scope before the captured output is read. Level 0 meets
            // minimum 0 and prints 12500 microseconds as 12.5 ms, but falls short of minimum 1.
            Scope scope(&levelZero, c.minimum, "void Plugin::onSettle()");
            clock.advance(std::chrono::microseconds(12500));
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.minimum;
    }
}

TEST(PerfLog, AScopeWithoutALevelReadsNoClockAndWritesNothing)
{
    CountingClock clock;
    ClockOverride useClock(&clock);
    const Level off;
    testing::internal::CaptureStderr();
    {
        Scope withoutLevel(&off, 0, "quiet");
        Scope withoutHolder(nullptr, 0, "quiet");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(clock.reads.load(), 0);
}

} // namespace
