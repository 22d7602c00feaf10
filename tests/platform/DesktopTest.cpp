/*
 * Exercises folder lookup, the opening of targets and trashing against real files and environment
 * variables. The tests build a TestHome, change variables or files around it, then ask
 * Platform::Desktop or Platform::Trash for an answer. The opener tests add a FakeOpener on top of
 * that home and read back the arguments it received. Environment variables belong to the whole
 * process, so the order of setenv and unsetenv calls decides what each later expectation sees.
 */
#include "platform/Desktop.h"
#include "platform/Trash.h"
#include "support/FakeOpener.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// lstat looks at a symbolic link itself, so a dangling link still counts as existing. A failing
// lstat for whatever reason reads as absent.
bool exists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

TEST(Desktop, XdgFoldersFollowTheEnvironmentAndFallBackUnderHome)
{
    TestSupport::TestHome home;
    // The variable is already set once the home is built, so the answer ends in "data" and not in
    // the fallback.
    EXPECT_EQ(Platform::Desktop::baseFolder("XDG_DATA_HOME", "/.local/share"), home.root() + "data");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Platform::Desktop::baseFolder("XDG_DATA_HOME", "/.local/share"), home.root() + "home/.local/share");
    // The XDG rules accept absolute paths only, so a relative value must act as if the variable
    // were unset.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(Platform::Desktop::baseFolder("XDG_DATA_HOME", "/.local/share"), home.root() + "home/.local/share");

    // With neither the variable nor an entry in user-dirs.dirs, the answer is an empty string and
    // not a guess under home.
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(Platform::Desktop::userFolder("XDG_DOCUMENTS_DIR"), "");
    // On disk the value reads $HOME/My \"Papers\" inside quotes. The lookup has to pass over the
    // comment and the desktop entry, expand $HOME and drop the backslashes.
    TestSupport::writeFile(home.configFolder() + "user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Papers\\\"\"\n");
    EXPECT_EQ(Platform::Desktop::userFolder("XDG_DOCUMENTS_DIR"), home.root() + "home/My \"Papers\"");

    // The empty entry between the two colons is dropped, while the slash ending /b/ is kept:
    // entries are split, not normalised.
    setenv("XDG_DATA_DIRS", "/a::/b/", 1);
    EXPECT_EQ(Platform::Desktop::searchPath("XDG_DATA_DIRS", "/x"), (std::vector<std::string>{"/a", "/b/"}));
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(Platform::Desktop::searchPath("XDG_DATA_DIRS", "/x:/y"), (std::vector<std::string>{"/x", "/y"}));
}

TEST(Desktop, HandsTheTargetToTheOpenerAsOneArgumentWithoutAShell)
{
    TestSupport::TestHome home;
    TestSupport::FakeOpener opener(home);
    // A shell would run the $(touch ...) part and create the file "pwned"; splitting at the blank
    // would yield more than one argument. The target coming back whole rules out both.
    const std::string target = "https://example.invalid/a b?q=$(touch " + home.root() + "pwned);x";
    ASSERT_TRUE(Platform::Desktop::openWithDesktop(target));
    EXPECT_EQ(opener.takeArguments(), target + "\n");
    EXPECT_FALSE(exists(home.root() + "pwned"));

    // An opener would take a leading dash as an option of its own, so such a target is refused, as
    // is an empty one.
    EXPECT_FALSE(Platform::Desktop::openWithDesktop("--version"));
    EXPECT_FALSE(Platform::Desktop::openWithDesktop(""));
}

// The watched call returns a descriptor that becomes readable once the opener has ended, and only
// then is openerSucceeded asked. The poll gives up after five seconds, so a stuck opener fails the
// test instead of hanging it.
TEST(Desktop, AWatchedOpenerTellsOnceItEndsWhetherItSucceeded)
{
    // xdg-open ends with 3 where no program takes the target and 4 where the one it started failed.
    for (const auto& [exitStatus, succeeded] : {std::pair{0, true}, {3, false}, {4, false}}) {
        // A new home and opener per round keep the recorded arguments of one exit status apart
        // from those of the next.
        TestSupport::TestHome home;
        TestSupport::FakeOpener opener(home, exitStatus);
        const int ended = Platform::Desktop::openWithDesktopWatched("https://example.invalid/a b");
        ASSERT_GE(ended, 0) << exitStatus;
        pollfd ready{ended, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 5000), 1) << exitStatus;
        EXPECT_EQ(Platform::Desktop::openerSucceeded(ended), succeeded) << exitStatus;
        EXPECT_EQ(opener.takeArguments(), "https://example.invalid/a b\n") << exitStatus;
    }
    // A refused target yields -1, so callers must check for a negative value before polling.
    EXPECT_EQ(Platform::Desktop::openWithDesktopWatched("--version"), -1);
}

TEST(Desktop, OpeningFailsWhenNoOpenerIsInstalled)
{
    TestSupport::TestHome home;
    const char* path = std::getenv("PATH");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string saved = path ? path : "";
    setenv("PATH", (home.root() + "nowhere").c_str(), 1);
    EXPECT_FALSE(Platform::Desktop::openWithDesktop("https://example.invalid/"));
    EXPECT_EQ(Platform::Desktop::openWithDesktopWatched("https://example.invalid/"), -1);
    // PATH outlives this test, so it is put back for later ones. The checks above use EXPECT,
    // which carries on after a failure, so this line is still reached.
    setenv("PATH", saved.c_str(), 1);
}

TEST(Trash, MovesItemsIntoTheHomeTrashWithARecordEach)
{
    TestSupport::TestHome home;
    const std::string trash = home.dataFolder() + "Trash/";
    ASSERT_EQ(Platform::Trash::homeTrashFolder(), trash);

    // The blank and the percent sign both need escaping in the record: "take 1%.txt" becomes
    // take%201%25.txt there, while the file in the Trash keeps its plain name.
    const std::string item = home.tempFolder() + "take 1%.txt";
    for (const char* contents : {"first", "second"}) {
        ASSERT_TRUE(TestSupport::writeFile(item, contents));
        ASSERT_EQ(Platform::Trash::moveToTrash(item), 0);
        EXPECT_FALSE(exists(item));
    }
    // The second item of the same name gets a name of its own; neither overwrites the other.
    EXPECT_EQ(TestSupport::readFile(trash + "files/take 1%.txt"), "first");
    // The number goes before the extension, so the second file keeps its type.
    EXPECT_EQ(TestSupport::readFile(trash + "files/take 1% 2.txt"), "second");

    // The record is named after the item's new name in the Trash, but its Path still holds the
    // original one.
    const std::string record = TestSupport::readFile(trash + "info/take 1% 2.txt.trashinfo");
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u) << record;
    EXPECT_NE(record.find("Path=" + home.tempFolder() + "take%201%25.txt\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nDeletionDate=20"), std::string::npos) << record;

    // The path ends in a slash, yet the item must still arrive under the name "folder".
    const std::string folder = home.tempFolder() + "folder/";
    ASSERT_TRUE(TestSupport::writeFile(folder + "inside", "x"));
    EXPECT_EQ(Platform::Trash::moveToTrash(folder), 0);
    EXPECT_EQ(TestSupport::readFile(trash + "files/folder/inside"), "x");
}

TEST(Trash, ReportsWhatCannotBeMoved)
{
    TestSupport::TestHome home;
    // moveToTrash returns 0 or an errno value, so each refusal can be told apart.
    EXPECT_EQ(Platform::Trash::moveToTrash(home.tempFolder() + "missing"), ENOENT);
    EXPECT_EQ(Platform::Trash::moveToTrash("relative/path"), EINVAL);
    // This file makes the Trash exist, so the two refusals below concern where the item lies and
    // not a missing path.
    ASSERT_TRUE(TestSupport::writeFile(home.dataFolder() + "Trash/files/old", "x"));
    EXPECT_EQ(Platform::Trash::moveToTrash(home.dataFolder() + "Trash"), EINVAL);
    EXPECT_EQ(Platform::Trash::moveToTrash(home.dataFolder() + "Trash/files/old"), EINVAL);

    // A folder we may not write into keeps its item, and no orphaned record stays behind.
    if (::geteuid() != 0) {
        // Root ignores permission bits, so the check only means something for an ordinary user.
        const std::string locked = home.tempFolder() + "locked/";
        ASSERT_TRUE(TestSupport::writeFile(locked + "item", "x"));
        ::chmod(locked.c_str(), 0555);
        // Moving an item out needs write permission on its folder, which 0555 takes away. The mode
        // is restored before the checks that follow.
        EXPECT_EQ(Platform::Trash::moveToTrash(locked + "item"), EACCES);
        ::chmod(locked.c_str(), 0755);
        EXPECT_TRUE(exists(locked + "item"));
        EXPECT_FALSE(exists(home.dataFolder() + "Trash/info/item.trashinfo"));
    }
}

TEST(Trash, ItemsOnAnotherVolumeGoToThatVolumesTrash)
{
    TestSupport::TestHome home;
    // /dev/shm is a volume of its own on most machines; without one there is nothing to show here.
    const std::string volume = "/dev/shm";
    struct stat volumeInfo { };
    struct stat homeInfo { };
    // Both stat calls come first in the condition, so the device numbers are compared only once
    // they have been filled in. Equal numbers mean a single volume.
    if (::stat(volume.c_str(), &volumeInfo) != 0 || ::stat(home.root().c_str(), &homeInfo) != 0
        || volumeInfo.st_dev == homeInfo.st_dev || ::access(volume.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";

    const std::string trash = volume + "/.Trash-" + std::to_string(::getuid());
    // Asked before the move, because the move itself may create this folder and the cleanup
    // depends on the difference.
    const bool trashExisted = exists(trash);
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/dev/shm/tessaly-trash-XXXXXX";
    const int descriptor = ::mkstemp(pattern);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    const std::string item = pattern;
    // Skips the volume's 8 characters and the slash after them, leaving the bare file name.
    const std::string name = item.substr(volume.size() + 1);

    EXPECT_EQ(Platform::Trash::moveToTrash(item), 0);
    EXPECT_FALSE(exists(item));
    EXPECT_TRUE(exists(trash + "/files/" + name));
    // That Trash records where the item was relative to the volume's top.
    const std::string record = TestSupport::readFile(trash + "/info/" + name + ".trashinfo");
    EXPECT_NE(record.find("\nPath=" + name + "\n"), std::string::npos) << record;

    // A Trash that was already there may hold the user's own items, so only this test's file and
    // record are removed from it.
    if (trashExisted) {
        std::remove((trash + "/files/" + name).c_str());
        std::remove((trash + "/info/" + name + ".trashinfo").c_str());
    } else {
        TestSupport::removeTree(trash);
    }
}
