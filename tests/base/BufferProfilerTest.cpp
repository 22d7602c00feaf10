/*
 * These tests drive a profiler that times audio blocks against a share of their playing time, on a
 * manual clock so that durations are exact. The fixture stores settings in a config file first and
 * then builds the shared settings object from it. Profilers made with that object follow its
 * logging, alert, pause and threshold switches. Blocks run through BeginBlock and EndBlock, and
 * the tests then read back the history, the first recorded dropout and what was stored. One test
 * runs the blocks on a second thread while the settings change.
 */
#include "base/BufferProfiler.h"

#include "base/ConfigFile.h"
#include "base/Time.h"
#include "support/AllocationCounter.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using DSP::BufferProfiler;

constexpr const char* kDomain = "com.example.diagnostics";
constexpr float kRate = 44100.0f;

// A clean settings folder with the given diagnostic settings, a manual clock for the stopwatch, and the
// profilers' shared settings read from there.
struct Diagnostics {
    // The members are built before this body runs, so the test home exists when the file is
    // written. The values must be stored before Settings is constructed, since logging is taken
    // from the file at that point.
    explicit Diagnostics(bool logging, bool alerts = false)
    {
        Util::ConfigFile stored(kDomain);
        stored.SetBool("EnablePerfLogging", logging);
        stored.SetBool("DropoutAlerts", alerts);
        Util::Time::OverrideClock(&clock);
        settings = std::make_unique<BufferProfiler::Settings>(String(kDomain));
    }
    // Runs before the members are destroyed, so the global override never points at a dead clock.
    ~Diagnostics() { Util::Time::OverrideClock(nullptr); }

    // One block that takes `milliseconds` of (manual) time.
    void block(BufferProfiler& profiler, unsigned frames, double milliseconds)
    {
        profiler.BeginBlock(frames, true);
        // The clock moves only here, between begin and end, so the measured time is exactly the
        // argument: 9.86 ms becomes 9,860,000 ns.
        clock.advance(std::chrono::nanoseconds(static_cast<long long>(milliseconds * 1e6)));
        profiler.EndBlock();
    }

    // The result is constructed directly in the caller's variable, so the address the settings
    // list for it is the variable's own. An empty group means outside any group, which differs
    // from group 0.
    BufferProfiler make(const char* name, checked_value<int> group = {}, checked_value<float> rate = kRate)
    {
        return BufferProfiler(name, group, rate, {}, *settings);
    }

    TestSupport::TestHome home;
    TestSupport::ManualClock clock;
    // Declared last and so destroyed first. Profilers declared after the fixture in a test go
    // before it, while the settings they refer to still live.
    std::unique_ptr<BufferProfiler::Settings> settings;
};

TEST(BufferProfiler, KeepsAHistoryAndRecordsTheFirstBlockOverItsBudget)
{
    Diagnostics diagnostics(/*logging*/ true);
    BufferProfiler profiler("Plugin", {}, kRate, {}, *diagnostics.settings);
    ASSERT_TRUE(profiler.IsActive());
    // 512 frames at 44100 Hz last 11.61 ms; 85 % of that is 9.868 ms.
    diagnostics.block(profiler, 512, 9.86);
    EXPECT_FALSE(profiler.IsDropoutRecorded());
    diagnostics.block(profiler, 512, 9.87);
    // 256 frames last 5.80 ms, with a budget of 4.93 ms, so this block is over too. The record
    // must still describe the 512-frame block, because only the first dropout is kept.
    diagnostics.block(profiler, 256, 11.0);
    EXPECT_TRUE(profiler.IsDropoutRecorded());
    EXPECT_NEAR(profiler.GetDropoutSeconds().m_val, 0.00987, 1e-7);
    EXPECT_EQ(profiler.GetDropoutFrames().m_val, 512u);

    std::vector<BufferProfiler::Result> history;
    EXPECT_TRUE(profiler.GetHistory(history));
    // The history takes every timed block, within budget or not.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_NEAR(history[2].seconds, 0.011, 1e-7);
    EXPECT_EQ(history[2].frames, 256u);

    // Switching the alerts forgets the recorded dropout; the next one is recorded afresh.
    diagnostics.settings->SetDropoutAlerts(true);
    EXPECT_FALSE(profiler.IsDropoutRecorded());
    // Just over the 4.93 ms budget of 256 frames.
    diagnostics.block(profiler, 256, 5.0);
    EXPECT_EQ(profiler.GetDropoutFrames().m_val, 256u);

    // Clearing takes effect with the next block: until then the four old results can still be
    // read, and afterwards only the new one is there.
    diagnostics.settings->ClearLogs();
    EXPECT_TRUE(profiler.GetHistory(history));
    EXPECT_EQ(history.size(), 4u);
    diagnostics.block(profiler, 64, 0.1);
    EXPECT_TRUE(profiler.GetHistory(history));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].frames, 64u);
}

TEST(BufferProfiler, WithoutLoggingOnlyAlertsMakeItTimeBlocks)
{
    Diagnostics diagnostics(/*logging*/ false);
    BufferProfiler profiler("Plugin", {}, kRate, {}, *diagnostics.settings);
    EXPECT_FALSE(profiler.IsActive());
    // Far over budget, yet nothing is recorded, since an inactive profiler ignores the block.
    diagnostics.block(profiler, 512, 50.0);
    EXPECT_FALSE(profiler.IsDropoutRecorded());

    diagnostics.settings->SetDropoutAlerts(true);
    EXPECT_TRUE(profiler.IsActive());
    diagnostics.block(profiler, 512, 50.0);
    EXPECT_TRUE(profiler.IsDropoutRecorded());
    // Starts with a dummy entry to show that GetHistory replaces the contents. Alerts alone make
    // blocks timed but keep no history.
    std::vector<BufferProfiler::Result> history{{1.0f, 1}};
    EXPECT_TRUE(profiler.GetHistory(history));
    EXPECT_TRUE(history.empty());
    // A fresh ConfigFile sees the change, so the setter also stored it.
    EXPECT_TRUE(Util::ConfigFile(kDomain).GetBool("DropoutAlerts", false));
}

TEST(BufferProfiler, PausingLeavesOnlyProfilersWithAlertsActive)
{
    Diagnostics diagnostics(/*logging*/ true);
    BufferProfiler quiet = diagnostics.make("Quiet");
    BufferProfiler alerting = diagnostics.make("Alerting", 0);
    // Alerts are switched on for this profiler alone; the shared alert setting stays off.
    alerting.SetAlerts(true);
    diagnostics.settings->SetPaused(true);
    EXPECT_FALSE(quiet.IsActive());
    EXPECT_TRUE(alerting.IsActive());
    diagnostics.settings->SetPaused(false);
    EXPECT_TRUE(quiet.IsActive());
}

TEST(BufferProfiler, EmptyBlocksAndUnknownRatesAreNeverDropouts)
{
    Diagnostics diagnostics(/*logging*/ true);
    BufferProfiler noRate = diagnostics.make("No rate", {}, {});
    BufferProfiler withRate = diagnostics.make("With rate");
    diagnostics.block(noRate, 512, 100.0);
    // A budget worked out from zero frames would be zero and any duration would exceed it, so
    // empty blocks have to be exempt.
    diagnostics.block(withRate, 0, 100.0);
    EXPECT_FALSE(noRate.IsDropoutRecorded());
    EXPECT_FALSE(withRate.IsDropoutRecorded());
    noRate.SetSampleRate(kRate);
    diagnostics.block(noRate, 512, 100.0);
    EXPECT_TRUE(noRate.IsDropoutRecorded());
}

TEST(BufferProfiler, TheHistoryStopsAtTenThousandResultsWithoutAllocating)
{
    Diagnostics diagnostics(/*logging*/ true);
    BufferProfiler profiler = diagnostics.make("Plugin");
    std::vector<BufferProfiler::Result> history;
    unsigned frames = 0;
    const auto blocks = [&](unsigned count) {
        // Counts only while the blocks run. The growth of `history` in GetHistory falls outside
        // its lifetime.
        TestSupport::AllocationCounter counter;
        for (unsigned i = 0; i < count; ++i) {
            // Each block carries its own number as its frame count, so the last entry tells which
            // blocks were kept.
            profiler.BeginBlock(++frames, true);
            profiler.EndBlock();
        }
        EXPECT_EQ(counter.allocations(), 0u);
    };
    blocks(BufferProfiler::kHistoryCapacity - 1);
    EXPECT_TRUE(profiler.GetHistory(history));
    // One of these six fills the last place and five are dropped. GetHistory then returns false,
    // and the newest entry kept is number kHistoryCapacity, not a later one.
    blocks(6);
    EXPECT_FALSE(profiler.GetHistory(history));
    ASSERT_EQ(history.size(), BufferProfiler::kHistoryCapacity);
    EXPECT_EQ(history.back().frames, BufferProfiler::kHistoryCapacity);
}

TEST(BufferProfiler, TheThresholdReachesProfilersOutsideGroupsAndIsStoredOnlyWhenChanged)
{
    Diagnostics diagnostics(/*logging*/ false);
    BufferProfiler free = diagnostics.make("Plugin");
    BufferProfiler grouped = diagnostics.make("Plugin", 0);
    // A threshold of its own, which the shared one must not overwrite because this profiler is in
    // a group.
    grouped.SetThreshold(50.0f);

    // The value already in force, so no key may appear in the file.
    diagnostics.settings->SetDropoutThreshold(BufferProfiler::kDefaultThresholdPercent);
    std::vector<String> keys;
    Util::ConfigFile(kDomain).GetKeys(keys, "");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), String("DropoutThreshold")), 0);

    diagnostics.settings->SetDropoutThreshold(60.0f);
    EXPECT_EQ(free.GetThreshold(), 60.0f);
    EXPECT_EQ(grouped.GetThreshold(), 50.0f);
    EXPECT_EQ(Util::ConfigFile(kDomain).GetFloat("DropoutThreshold", 0), 60.0f);
    // A later start reads what was stored, with logging as it was at that start.
    diagnostics.settings->SetEnabled(true);
    EXPECT_FALSE(diagnostics.settings->IsEnabled());
    // Braces are needed: with parentheses this would declare a function taking a String named
    // kDomain.
    BufferProfiler::Settings next{String(kDomain)};
    EXPECT_EQ(next.GetDropoutThreshold(), 60.0f);
    EXPECT_TRUE(next.IsEnabled());
}

TEST(BufferProfiler, ProfilersAreListedWhileTheyLiveAndFoundByLooseName)
{
    Diagnostics diagnostics(/*logging*/ false);
    BufferProfiler first = diagnostics.make("Plugin");
    {
        BufferProfiler second = diagnostics.make("Transform", 0);
        EXPECT_EQ(diagnostics.settings->GetProfilerCount(), 2u);
        // Profilers are indexed in order of creation, and the lookup by name ignores case and
        // surrounding white space.
        EXPECT_EQ(diagnostics.settings->GetProfiler(1), &second);
        EXPECT_EQ(diagnostics.settings->FindProfiler("  TRANSFORM\t"), &second);
    }
    // Destroying the second profiler took it off the list, so its index and its name both find
    // nothing.
    EXPECT_EQ(diagnostics.settings->GetProfiler(1), nullptr);
    EXPECT_EQ(diagnostics.settings->FindProfiler(" plugin "), &first);
    EXPECT_EQ(diagnostics.settings->FindProfiler("Transform"), nullptr);
}

TEST(BufferProfiler, TheConsoleMayChangeSettingsWhileBlocksAreTimed)
{
    Diagnostics diagnostics(/*logging*/ true);
    BufferProfiler profiler = diagnostics.make("Plugin");
    std::atomic<bool> stop{false};
    // Stands in for the audio thread, timing blocks without pause while the main thread plays the
    // console.
    std::thread audio([&] {
        while (!stop.load()) {
            profiler.BeginBlock(128, true);
            profiler.EndBlock();
        }
    });
    std::vector<BufferProfiler::Result> history;
    for (int i = 0; i < 200; ++i) {
        // The different periods of 2 and 3 mix pausing and alerts in all four combinations.
        diagnostics.settings->SetPaused(i % 2 == 0);
        diagnostics.settings->ClearLogs();
        diagnostics.settings->SetDropoutAlerts(i % 3 == 0);
        profiler.GetHistory(history);
        // Every block has 128 frames, so any other count would mean a result was read while half
        // written or never filled.
        for (const auto& result : history)
            ASSERT_EQ(result.frames, 128u);
        (void)profiler.GetDropoutFrames();
    }
    // Must come before the join, as the loop ends only on this flag.
    stop = true;
    audio.join();
}

} // namespace
