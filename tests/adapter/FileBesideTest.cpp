/*
 * Checks FileBeside, which writes to a hidden file in the target's folder and gives it the
 * target's name only when it is kept. The program's own fsync records each flush while
 * watchedTarget is set, which lets a test see the order of flushes and rename. Two tests fork: one
 * child is killed by a signal, the other gives up root and reports through its exit status,
 * because a failed expectation in a child would not reach the parent. The remaining tests look at
 * the folder before and after for contents, modes and leftover hidden files.
 */
#include "FileBeside.h"
#include "AdapterError.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Adapter::FileBeside;

namespace {

/// What each flush was of, and what the target held at that moment.
struct Flush {
    std::string path;
    // Empty when there was no target yet, as well as when it was an empty file.
    std::string targetHeld;
};
std::vector<Flush> flushes;
// Doubles as the switch for recording: while it is empty, fsync only passes the call on.
std::string watchedTarget;

} // namespace

// Every flush in this program passes through here on its way to the C library, so that a test can see what
// was flushed and in which order relative to the rename.
extern "C" int fsync(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code error;
    // The kernel's link for a descriptor names the file as it is called at this moment, so a flush
    // before the rename shows the hidden name. The error code keeps a failed lookup from throwing
    // out of a C function; the path is then empty.
    const fs::path path = fs::read_symlink(link, error);
    if (!watchedTarget.empty())
        flushes.push_back({path.string(), fs::exists(watchedTarget) ? TestSupport::readFile(watchedTarget) : ""});
    // RTLD_NEXT finds the definition after this one, the C library's. Calling fsync by name here
    // would recurse without end.
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

// Returns bare names from this folder only, in whatever order the system lists them, so callers
// should not rely on the order. Folders with a leading dot count too.
std::vector<std::string> hiddenFilesIn(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            hidden.push_back(entry.path().filename().string());
    return hidden;
}

mode_t modeOf(const std::string& path)
{
    // Zeroed first, so a path that cannot be read gives mode 0, which matches none of the modes
    // the tests expect.
    struct stat info { };
    ::stat(path.c_str(), &info);
    // Drops the file type and keeps the permissions with the setuid, setgid and sticky bits.
    return info.st_mode & 07777;
}

} // namespace

TEST(FileBeside, AKeptFileReachesTheDiskBeforeItsNameAndItsNameBeforeTheFolderIsDone)
{
    TestSupport::TestHome home;
    // Resolved to its canonical form because the recorded paths come from the kernel with symbolic
    // links already followed. Otherwise the comparisons would fail under a linked temporary
    // folder.
    const std::string target = fs::canonical(home.root()).string() + "/out.state";
    TestSupport::writeFile(target, "old");
    {
        FileBeside file(target);
        file.write({'n', 'e', 'w'});
        // Recording starts after the write, so the two flushes counted below are those of keep()
        // alone.
        flushes.clear();
        watchedTarget = target;
        file.keep();
        watchedTarget.clear();
        ASSERT_EQ(flushes.size(), 2u);
        EXPECT_EQ(flushes[0].path, file.path()) << "first the hidden file itself";
        EXPECT_EQ(flushes[0].targetHeld, "old") << "before the rename";
        EXPECT_EQ(flushes[1].path, fs::path(target).parent_path().string()) << "then the folder";
        EXPECT_EQ(flushes[1].targetHeld, "new") << "after the rename";
    }
    EXPECT_EQ(TestSupport::readFile(target), "new");
}

TEST(FileBeside, AWrittenFileHasTheModeOfTheOneItReplacesOrOfAnyNewFile)
{
    TestSupport::TestHome home;
    // The mask belongs to the whole process, so it is put back at the end. With 022 a new file
    // gets 0666 less 022, which is 0644.
    const mode_t previous = ::umask(022);
    struct Case {
        const char* what;
        mode_t existing; // 0: no file there yet
        mode_t wanted;
    };
    for (const Case& c : {Case{"a new file, umask 022", 0, 0644}, Case{"replacing a 0640 file", 0640, 0640},
             Case{"replacing a 0604 file", 0604, 0604}, Case{"replacing a 0444 file", 0444, 0444}}) {
        const std::string target = home.root() + "out.wav";
        fs::remove(target);
        if (c.existing != 0) {
            // Written before its mode is set, since a 0444 file could not be opened for writing by
            // an ordinary user.
            TestSupport::writeFile(target, "old");
            ::chmod(target.c_str(), c.existing);
        }
        FileBeside file(target);
        EXPECT_EQ(modeOf(file.path()), 0600u) << c.what << ": ours alone while it is written";
        file.write({1, 2, 3});
        file.keep();
        EXPECT_EQ(modeOf(target), c.wanted) << c.what;
    }
    ::umask(previous);
}

TEST(FileBeside, AnInterruptionRemovesTheHiddenFileAndStillStopsTheProgram)
{
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        TestSupport::TestHome home;
        const std::string folder = home.root() + "work/";
        fs::create_directories(folder);
        // The child sends one byte once both hidden files exist. Without that wait the signal
        // could arrive before there was anything to remove.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileBeside output(folder + "out.wav");
            FileBeside state(folder + "out.state");
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(2);
            // Short sleeps rather than pause(): a thread checker holds a signal that arrives just before a
            // blocking call until the call returns, and a pause() would never return.
            for (;;)
                ::usleep(10000);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        // Counted before the signal, so that the empty folder afterwards proves a removal.
        EXPECT_EQ(hiddenFilesIn(folder).size(), 2u) << "both are being written";
        ::kill(child, signalNumber);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A handler that cleaned up and then called exit would fail here: the program has to die
        // of the signal itself, as its parent would expect.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "stopped by signal " << signalNumber;
        EXPECT_EQ(hiddenFilesIn(folder), std::vector<std::string>{}) << "signal " << signalNumber;
    }
}

TEST(FileBeside, KeepingSeveralKeepsAllOrNoneOfThem)
{
    // Undoing the output's rename means two different things: bringing the old file back, or
    // removing the new one where there was none.
    for (const bool firstExisted : {true, false}) {
        TestSupport::TestHome home;
        const std::string folder = home.root() + "work/";
        fs::create_directories(folder);
        if (firstExisted)
            TestSupport::writeFile(folder + "out.wav", "old output");
        {
            FileBeside output(folder + "out.wav");
            FileBeside state(folder + "out.state");
            output.write({'n', 'e', 'w'});
            state.write({'s'});
            // The state's name is taken by a folder after every check: its rename fails, the output's
            // already went through.
            TestSupport::writeFile(folder + "out.state/inside", "x");
            // The output is listed first, so its rename is the one that has to be undone when the
            // state's fails.
            EXPECT_THROW(FileBeside::KeepAll({&output, &state}), Adapter::AdapterError);
        }
        if (firstExisted)
            EXPECT_EQ(TestSupport::readFile(folder + "out.wav"), "old output");
        else
            EXPECT_FALSE(fs::exists(folder + "out.wav"));
        EXPECT_EQ(hiddenFilesIn(folder), std::vector<std::string>{}) << "no hidden file or second name is left";

        fs::remove_all(folder + "out.state");
        FileBeside output(folder + "out.wav");
        FileBeside state(folder + "out.state");
        output.write({'n', 'e', 'w'});
        state.write({'s'});
        // The same names work once the folder is out of the way, so the failed attempt left
        // nothing that blocks a new one.
        FileBeside::KeepAll({&output, &state});
        EXPECT_EQ(TestSupport::readFile(folder + "out.wav"), "new");
        EXPECT_EQ(TestSupport::readFile(folder + "out.state"), "s");
        // Both objects are still alive here, so the hidden files must be gone through KeepAll and
        // not through the destructors.
        EXPECT_EQ(hiddenFilesIn(folder), std::vector<std::string>{});
    }
}

TEST(FileBeside, RemovesOnlyItsOwnHiddenFilesOnceTheyAreADayOld)
{
    TestSupport::TestHome home;
    const std::string folder = home.root() + "work/";
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Entry {
        const char* name;
        bool old;
        bool stays;
    };
    const Entry entries[] = {
        {".take.wav.tessaly-partial-Ab3xY9", true, false}, // left by a render that was killed
        {"..notes.tessaly-partial-000000", true, false}, // of a hidden target
        {".take.wav.tessaly-partial-Zz9yX8", false, true}, // being written, perhaps
        {".take.wav.Ab3xY9", true, true}, // someone else's
        {".bashrc.backup", true, true}, {".notes.tessaly-drafts", true, true}, // the user's own
        {".take.wav.tessaly-Ab3xY9", true, true}, {".take.wav.tessaly-partial-abc", true, true}, // not six letters
        {".take.wav.tessaly-partial-ab_cde", true, true}, {"take.wav.tessaly-partial-abcdef", true, true}, // not hidden
    };
    for (const Entry& e : entries) {
        TestSupport::writeFile(folder + e.name, "x");
        // Set after the write, which would itself make the file new. The ages of 48 hours and 1
        // hour lie on either side of the one-day limit.
        fs::last_write_time(folder + e.name, e.old ? twoDaysAgo : anHourAgo);
    }
    // The name and age fit a leftover, but it is a folder and has to stay.
    fs::create_directories(folder + ".old.wav.tessaly-partial-abcdef");
    fs::last_write_time(folder + ".old.wav.tessaly-partial-abcdef", twoDaysAgo);
    fs::create_directories(folder + "elsewhere");
    TestSupport::writeFile(folder + "elsewhere/.take.wav.tessaly-partial-Ab3xY9", "x");
    fs::last_write_time(folder + "elsewhere/.take.wav.tessaly-partial-Ab3xY9", twoDaysAgo);

    {
        FileBeside file(folder + "new.wav");
        file.write({1});
        file.keep();
    }
    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(folder + e.name), e.stays) << e.name;
    EXPECT_TRUE(fs::is_directory(folder + ".old.wav.tessaly-partial-abcdef")) << "only files go";
    EXPECT_TRUE(fs::exists(folder + "elsewhere/.take.wav.tessaly-partial-Ab3xY9")) << "only in the folder written to";
}

TEST(FileBeside, WritesATargetWhoseNameIsAsLongAsTheFolderTakes)
{
    TestSupport::TestHome home;
    const std::string folder = home.root() + "work/";
    fs::create_directories(folder);
    const std::string wide = "\xC3\xA9"; // a character of two bytes
    // Going by the names in the previous test, the hidden name adds 24 bytes: a dot,
    // ".tessaly-partial-" and six characters. That leaves 231 of the 255 bytes for the target's
    // name. The names here have 235, 232, 255 and 238 bytes, so each needs shortening. In the last
    // one byte 231 is the first half of the two-byte character, where a plain cut would split it.
    for (const std::string& name : {std::string(231, 'a') + ".wav", std::string(228, 'b') + ".wav",
             std::string(251, 'c') + ".wav", std::string(230, 'd') + wide + "xx.wav"}) {
        ASSERT_LE(name.size(), 255u);
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        // The first pass creates the target and the second replaces it; the byte written, 0 or 1,
        // tells which pass the contents came from.
        for (const bool replacing : {false, true}) {
            FileBeside file(folder + name);
            for (const std::string& hidden : hiddenFilesIn(folder))
                EXPECT_EQ(hidden.find(wide.substr(0, 1) + "."), std::string::npos) << "not cut inside a character";
            file.write({std::uint8_t(replacing)});
            file.keep();
            EXPECT_EQ(TestSupport::readFile(folder + name), std::string(1, char(replacing)));
        }
        EXPECT_EQ(hiddenFilesIn(folder), std::vector<std::string>{});
        fs::remove(folder + name);
    }
}

// As root every file may be written, so the checks run in a child that has become nobody.
TEST(FileBeside, RefusesBeforehandATargetTheUserMayNotWriteOrReplace)
{
    const uid_t nobody = 65534;
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? nobody : ::geteuid();
    const uid_t other = root ? 0 : nobody; // a file of someone else's can only be made by root
    // In /tmp itself, which nobody can reach, unlike the test's own home.
    char made[] = "/tmp/tessaly-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string folder = std::string(made) + "/";
    // Removes the folder even when an assertion leaves the test early. The child ends with _exit,
    // which runs no destructors, so only the parent cleans up.
    struct Removed {
        std::string folder;
        ~Removed() { fs::remove_all(folder); }
    } removed{folder};
    ::chmod(folder.c_str(), 01777); // sticky, like /tmp
    struct Case {
        const char* name;
        mode_t mode; // 0: no file there
        bool ours;
        const char* refusal; // nullptr: may be written
    };
    // In a sticky folder only the owner of a file, the owner of the folder or root may rename over
    // it. That is why theirs.wav is refused although its mode lets everyone write to it.
    const Case cases[] = {
        {"new.wav", 0, true, nullptr},
        {"mine.wav", 0644, true, nullptr},
        {"readonly.wav", 0444, true, "is read-only"},
        {"theirs.wav", 0666, false, "belongs to another user"},
    };
    for (const Case& c : cases) {
        if (c.mode == 0 || (!c.ours && !root))
            continue;
        TestSupport::writeFile(folder + c.name, "x");
        ::chmod((folder + c.name).c_str(), c.mode);
        ASSERT_EQ(::chown((folder + c.name).c_str(), c.ours ? user : other, gid_t(-1)), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. Setting the real, effective and saved ids together leaves no way back to root.
        if (root
            && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
                || ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(100);
        int failures = 0;
        for (const Case& c : cases) {
            if (!c.ours && !root)
                continue;
            std::string refusal;
            try {
                FileBeside::CheckWritable(folder + c.name, "output");
            } catch (const Adapter::AdapterError& error) {
                refusal = error.what();
            }
            // A refusal has to contain the expected words; where none is expected, any message at
            // all is wrong.
            const bool right = c.refusal ? refusal.find(c.refusal) != std::string::npos : refusal.empty();
            if (!right) {
                std::fprintf(stderr, "%s: \"%s\"\n", c.name, refusal.c_str());
                ++failures;
            }
        }
        // Written beside it, a file the user may write gets its old mode back however narrow.
        try {
            ::chmod((folder + "mine.wav").c_str(), 0400);
            FileBeside file(folder + "mine.wav");
            file.write({1});
            file.keep();
            if (modeOf(folder + "mine.wav") != 0400)
                ++failures;
        } catch (const Adapter::AdapterError& error) {
            std::fprintf(stderr, "mine.wav: \"%s\"\n", error.what());
            ++failures;
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The status is the number of wrong answers, at most five, so it cannot be confused with 100,
    // which means that root could not be given up.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "cases answered wrongly (see above)";
}
