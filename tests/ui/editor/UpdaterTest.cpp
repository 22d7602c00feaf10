/*
 * Checks when an update check is due, how its interval is stored and how the update programs are
 * started. Settings go through store() or the Updater functions into a temporary home. Shell
 * scripts from makeRecorder() take the place of the real programs through setProgramsOverride(),
 * and awaitRecord() polls for the file they leave, since a launch does not wait. The override
 * outlasts a test, so the tests that set it clear it at their end.
 */
#include "EditorFixture.h"

#include "base/ConfigFile.h"
#include "support/TestHome.h"
#include "ui/editor/Updater.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace Updater = UI::Updater;

namespace {

constexpr std::int64_t kNow = 1800000000; // a fixed "now", in seconds since 1970

// Gives both settings a known state: a value that is not valid leaves its key absent. The host's
// own interval is removed as well, because it is read before the shared one written here and would
// hide it.
void store(checked_value<int> interval, checked_value<std::int64_t> lastCheck)
{
    Util::ConfigFile settings(Updater::kSettingsDomain);
    settings.RemoveKey(Updater::kIntervalKey);
    settings.RemoveKeyForHost(Updater::kIntervalKey);
    settings.RemoveKey(Updater::kLastCheckKey);
    if (interval.m_bValid)
        settings.SetInt(Updater::kIntervalKey, interval.m_val);
    if (lastCheck.m_bValid)
        settings.SetInt(Updater::kLastCheckKey, static_cast<std::int32_t>(lastCheck.m_val));
}

/// A stand-in program that records its arguments, one per line, in a file beside it.
std::string makeRecorder(const std::string& folder, const std::string& name)
{
    const std::string script = folder + name;
    const std::string record = script + ".args";
    // The record is written under another name and then renamed, so a reader finds it whole or not
    // at all. Without arguments the loop prints nothing, yet the file is still made, empty.
    EXPECT_TRUE(TestSupport::writeFile(script,
        "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + record + ".part'\nmv '" + record + ".part' '" + record
            + "'\n"));
    ::chmod(script.c_str(), 0755);
    return script;
}

/// The recorder's output once it has run; the program runs on its own, so this waits for it (for up to a
/// generous bound: no timing is asserted).
std::string awaitRecord(const std::string& script)
{
    for (int i = 0; i < 1000; ++i) {
        struct stat info { };
        if (::stat((script + ".args").c_str(), &info) == 0)
            return TestSupport::readFile(script + ".args");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<never ran>";
}

} // namespace

TEST(UpdaterCheck, IsDueOnlyWhenMoreThanTheIntervalHasPassed)
{
    TestSupport::TestHome home;
    struct Case {
        checked_value<int> interval;
        checked_value<std::int64_t> lastCheck;
        bool due;
    };
    // Interval 1 is a day (86400 s), 2 a week (604800 s) and 3 thirty-one days (2678400 s).
    // Exactly that long ago is not yet due, a second more is. With a valid interval a missing last
    // check is due at once, and one in the future is not. An interval of 0, 4, 7 or none is not
    // due here.
    const Case cases[] = {
        {checked_value<int>(2), checked_value<std::int64_t>(kNow - 604800), false},
        {checked_value<int>(2), checked_value<std::int64_t>(kNow - 604801), true},
        {checked_value<int>(1), checked_value<std::int64_t>(kNow - 86400), false},
        {checked_value<int>(1), {}, true},
        {checked_value<int>(3), checked_value<std::int64_t>(kNow - 2678400), false},
        {checked_value<int>(3), checked_value<std::int64_t>(kNow - 2678500), true},
        {checked_value<int>(1), checked_value<std::int64_t>(kNow + 100), false},
        {checked_value<int>(0), {}, false},
        {checked_value<int>(4), {}, false},
        {checked_value<int>(7), checked_value<std::int64_t>(0), false},
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        store(c.interval, c.lastCheck);
        EXPECT_EQ(Updater::isUpdateCheckDue(kNow), c.due)
            << "interval " << (c.interval.m_bValid ? c.interval.m_val : -1) << ", last check "
            << (c.lastCheck.m_bValid ? kNow - c.lastCheck.m_val : -1) << " s ago";
    }
}

TEST(UpdaterCheck, AStoredIntervalReadsBackAndOutOfRangeValuesStoreNone)
{
    TestSupport::TestHome home;
    EXPECT_EQ(Updater::getUpdateInterval(), 0);
    // 4 is written while 1 is stored, so reading 0 shows that a bad value clears the old one
    // instead of leaving it.
    for (auto [written, read] : {std::pair{2, 2}, {3, 3}, {1, 1}, {4, 0}, {-1, 0}, {0, 0}}) {
        Updater::setUpdateInterval(written);
        EXPECT_EQ(Updater::getUpdateInterval(), read) << written;
    }
    // The machine's own value is read before the shared one that the update programs may write.
    Updater::setUpdateInterval(2);
    Util::ConfigFile(Updater::kSettingsDomain).SetInt(Updater::kIntervalKey, 3);
    EXPECT_EQ(Updater::getUpdateInterval(), 2);
}

TEST(UpdaterLaunch, StartsEachProgramWithItsArgumentsAndLeavesNoChildBehind)
{
    TestSupport::TestHome home;
    const std::string updater = makeRecorder(home.tempFolder(), "updater with blanks");
    const std::string checker = makeRecorder(home.tempFolder(), "check");
    Updater::setProgramsOverride(Updater::Programs{String(updater), String(checker)});

    EXPECT_TRUE(Updater::launchUpdater(true));
    EXPECT_TRUE(Updater::launchUpdater(false));
    EXPECT_EQ(awaitRecord(updater), "-silent\n");
    EXPECT_EQ(awaitRecord(checker), "");

    // Both programs were adopted by the system, so this process has no child left to reap.
    errno = 0;
    // waitpid would return 0 for a child still running and its id for one not yet reaped; -1 with
    // ECHILD means there is no child.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    Updater::setProgramsOverride(Updater::Programs{String(home.tempFolder() + "missing"), String("relative")});
    EXPECT_FALSE(Updater::launchUpdater(true));
    EXPECT_FALSE(Updater::launchUpdater(false));
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    Updater::setProgramsOverride(std::nullopt);
}

using EditorTest::Editor;

TEST_F(Editor, OpeningTheEditorStartsTheUpdaterOnlyWhenACheckIsDue)
{
    const std::string quiet = makeRecorder(home.tempFolder(), "not due");
    Updater::setProgramsOverride(Updater::Programs{String(quiet), String(quiet)});
    // Opening the editor goes by the real clock, so kNow would not do here.
    store(checked_value<int>(2), checked_value<std::int64_t>(static_cast<std::int64_t>(std::time(nullptr))));
    ASSERT_TRUE(open());
    close();

    const std::string due = makeRecorder(home.tempFolder(), "due");
    Updater::setProgramsOverride(Updater::Programs{String(due), String(quiet)});
    store(checked_value<int>(1), {});
    ASSERT_TRUE(open());
    EXPECT_EQ(awaitRecord(due), "-silent\n");
    struct stat info { };
    // Looked at last, once the due program has left its record, so a program started wrongly
    // before it has had time to leave one too.
    EXPECT_NE(::stat((quiet + ".args").c_str(), &info), 0) << "nothing ran while no check was due";
    Updater::setProgramsOverride(std::nullopt);
}
