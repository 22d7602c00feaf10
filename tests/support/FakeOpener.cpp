/*
 * Writes a shell script named xdg-open under the test home and puts its folder first on PATH, so
 * that a lookup by name finds the script. The script leaves its arguments in a log file, which
 * takeArguments polls for, reads and deletes. The destructor restores the PATH text saved at
 * construction.
 */
#include "support/FakeOpener.h"

#include "support/TestHome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace TestSupport {

namespace {
constexpr int kWaitSteps = 500;
constexpr auto kWaitStep = std::chrono::milliseconds(10);
} // namespace

FakeOpener::FakeOpener(const TestHome& home, int exitStatus)
    : folder_(home.root() + "opener-bin-" + std::to_string(exitStatus) + "/")
    , log_(home.root() + "opened.txt")
{
    // Written to a side file and renamed, so that a reader never sees half a record.
    writeFile(folder_ + "xdg-open",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log_ + ".part'\nmv '" + log_ + ".part' '"
            + log_ + "'\nexit " + std::to_string(exitStatus) + "\n");
    ::chmod((folder_ + "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", (folder_.substr(0, folder_.size() - 1) + ":" + savedPath_).c_str(), 1);
}

FakeOpener::~FakeOpener() { setenv("PATH", savedPath_.c_str(), 1); }

std::string FakeOpener::takeArguments()
{
    // 500 steps of 10 ms make about five seconds; a log that is already there skips the wait.
    for (int step = 0; step < kWaitSteps && ::access(log_.c_str(), F_OK) != 0; ++step)
        std::this_thread::sleep_for(kWaitStep);
    std::string arguments = readFile(log_);
    // With the old log gone, the next call waits for a new record instead of reading this one
    // again.
    std::remove(log_.c_str());
    return arguments;
}

} // namespace TestSupport
