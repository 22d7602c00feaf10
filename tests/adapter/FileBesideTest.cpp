#include "FileBeside.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <filesystem>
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
    std::string targetHeld;
};
std::vector<Flush> flushes;
std::string watchedTarget;

} // namespace

// Every flush in this program passes through here on its way to the C library, so that a test can see what
// was flushed and in which order relative to the rename.
extern "C" int fsync(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code error;
    const fs::path path = fs::read_symlink(link, error);
    if (!watchedTarget.empty())
        flushes.push_back({path.string(), fs::exists(watchedTarget) ? TestSupport::readFile(watchedTarget) : ""});
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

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
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(FileBeside, AKeptFileReachesTheDiskBeforeItsNameAndItsNameBeforeTheFolderIsDone)
{
    TestSupport::TestHome home;
    const std::string target = fs::canonical(home.root()).string() + "/out.state";
    TestSupport::writeFile(target, "old");
    {
        FileBeside file(target);
        file.write({'n', 'e', 'w'});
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
    const mode_t previous = ::umask(022);
    struct Case {
        const char* what;
        mode_t existing; // 0: no file there yet
        mode_t wanted;
    };
    for (const Case& c : {Case{"a new file, umask 022", 0, 0644}, Case{"replacing a 0640 file", 0640, 0640},
             Case{"replacing a 0604 file", 0604, 0604}}) {
        const std::string target = home.root() + "out.wav";
        fs::remove(target);
        if (c.existing != 0) {
            TestSupport::writeFile(target, "old");
            ::chmod(target.c_str(), c.existing);
        }
        FileBeside file(target);
        EXPECT_EQ(modeOf(file.path()), c.wanted) << c.what << ": while it is written";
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
        EXPECT_EQ(hiddenFilesIn(folder).size(), 2u) << "both are being written";
        ::kill(child, signalNumber);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "stopped by signal " << signalNumber;
        EXPECT_EQ(hiddenFilesIn(folder), std::vector<std::string>{}) << "signal " << signalNumber;
    }
}
