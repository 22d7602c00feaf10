/*
 * Checks the file watcher with files whose modification times are set by hand and a run loop the
 * test pumps itself. The checker takes its starting times when it is built, so files are written
 * and stamped first; then a stamp is moved, one 100 ms interval is pumped, and the paths collected
 * in one list are compared. The final case goes through a whole plugin instance instead and counts
 * the messages its host receives.
 */
#include "plugin/InstanceDriver.h"

#include "base/File.h"
#include "platform/RunLoop.h"
#include "support/TestHome.h"
#include "ui/editor/FileChangeChecker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using UI::FileChangeChecker;

namespace {

void pumpMs(unsigned ms) { Platform::RunLoop::shared().pump(std::chrono::milliseconds(ms)); }

/// Files in a fresh home whose modification times the test sets by hand, so no test waits for the clock.
class FileChangeCheckerTest : public ::testing::Test {
protected:
    String path(const char* name) const { return String(home.tempFolder() + name); }
    void write(const char* name) { ASSERT_TRUE(TestSupport::writeFile(home.tempFolder() + name, "x")); }
    // A failed assertion in here leaves just this helper; the calling test runs on.
    void setTime(const char* name, std::int32_t seconds)
    {
        Util::File file(path(name));
        ASSERT_TRUE(file.SetFileTime({seconds, seconds}));
    }
    // The handler captures the fixture, so a checker must not outlive it. Callers keep it in a
    // local, which goes first.
    std::unique_ptr<FileChangeChecker> watch(std::vector<String> paths)
    {
        auto checker = std::make_unique<FileChangeChecker>(100, std::move(paths));
        checker->fileChanged().connect([this](const String& changed) { emitted.push_back(changed); });
        return checker;
    }

    TestSupport::TestHome home;
    std::vector<String> emitted;
};

} // namespace

TEST_F(FileChangeCheckerTest, ReportsEachChangedFileOnceAtTheNextTickInListOrder)
{
    for (const char* name : {"a.layout", "b.layout", "c.layout"}) {
        write(name);
        setTime(name, 1000000);
    }
    // This order differs from the order of writing, so the expected b before a can come only from
    // the list given here.
    auto checker = watch({path("b.layout"), path("a.layout"), path("c.layout")});
    pumpMs(0);
    EXPECT_TRUE(emitted.empty()) << "nothing changed since construction";

    setTime("a.layout", 1000005);
    setTime("b.layout", 1000001);
    pumpMs(100);
    EXPECT_EQ(emitted, (std::vector<String>{path("b.layout"), path("a.layout")}));

    emitted.clear();
    pumpMs(100);
    EXPECT_TRUE(emitted.empty()) << "a change is reported once";

    // Rewriting within the same second leaves the time alone, so it goes unseen.
    write("c.layout");
    setTime("c.layout", 1000000);
    pumpMs(100);
    EXPECT_TRUE(emitted.empty());
}

TEST_F(FileChangeCheckerTest, AMissingFileIsDroppedForGoodAndADeletedOneReportsOnceEachWay)
{
    write("kept.txt");
    setTime("kept.txt", 2000000);
    auto checker = watch({path("late.txt"), path("kept.txt")});
    EXPECT_EQ(checker->getWatchedPaths(), std::vector<String>{path("kept.txt")});

    write("late.txt");
    pumpMs(0);
    EXPECT_TRUE(emitted.empty()) << "a file created after construction is not watched";

    // Removal turns the time from 2000000 into kUnreadableTime. The first tick sees that
    // difference and reports it; the second compares unreadable with unreadable and stays silent.
    std::remove((home.tempFolder() + "kept.txt").c_str());
    EXPECT_EQ(FileChangeChecker::getModificationTime(path("kept.txt")), FileChangeChecker::kUnreadableTime);
    pumpMs(100);
    pumpMs(100);
    EXPECT_EQ(emitted, std::vector<String>{path("kept.txt")});

    write("kept.txt");
    // The stamp equals the one from before the removal, yet the return is reported, because the
    // comparison is with the last time seen and not with the first.
    setTime("kept.txt", 2000000);
    pumpMs(100);
    EXPECT_EQ(emitted, (std::vector<String>{path("kept.txt"), path("kept.txt")}));
}

TEST_F(FileChangeCheckerTest, NothingIsReportedAfterDestructionEvenFromInsideAHandler)
{
    for (const char* name : {"one", "two"}) {
        write(name);
        setTime(name, 3000000);
    }
    auto checker = watch({path("one"), path("two")});
    // The first handler destroys the checker; the second file's change must not be reported.
    checker->fileChanged().connect([&](const String&) { checker.reset(); });
    setTime("one", 3000001);
    setTime("two", 3000001);
    pumpMs(100);
    EXPECT_EQ(emitted, std::vector<String>{path("one")});
    EXPECT_EQ(checker, nullptr);

    auto empty = watch({});
    pumpMs(100);
    pumpMs(100);
    EXPECT_EQ(emitted.size(), 1u);
}

TEST_F(FileChangeCheckerTest, AnInstanceAsksItsHostForAReloadWhenAListedFileChanges)
{
    UI::FileChangeChecker::installForInstances();
    InstanceTest::Instance instance;
    const std::string folder = home.tempFolder() + "override/";
    ASSERT_TRUE(TestSupport::writeFile(folder + "reinstantiate.txt", "UI/Layout/Main.layout\n\nmissing.layout\n"));
    ASSERT_TRUE(TestSupport::writeFile(folder + "UI/Layout/Main.layout", "<HvCanvasLayout-1/>"));
    Util::File(String(folder + "UI/Layout/Main.layout")).SetFileTime({4000000, 4000000});
    instance.plugin().setResourceOverridePath(String(folder));
    // Counted after the override is set, so messages sent while setting it do not matter.
    const int before = instance.host.count(TESSALY_HOST_MESSAGE);

    pumpMs(0);
    Util::File(String(folder + "UI/Layout/Main.layout")).SetFileTime({4000001, 4000001});
    pumpMs(UI::FileChangeChecker::kReloadPollMs);
    EXPECT_EQ(instance.host.count(TESSALY_HOST_MESSAGE), before + 1);

    // Clearing the override ends the watch: later changes ask for nothing.
    instance.plugin().setResourceOverridePath(String());
    // A new time again, which would raise the count if the watch still ran.
    Util::File(String(folder + "UI/Layout/Main.layout")).SetFileTime({4000002, 4000002});
    pumpMs(UI::FileChangeChecker::kReloadPollMs);
    EXPECT_EQ(instance.host.count(TESSALY_HOST_MESSAGE), before + 1);
    // The maker is static and would stay installed for later tests, so an empty one replaces it.
    Plugin::setFileWatchMaker({});
}
