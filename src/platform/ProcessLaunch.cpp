#include "platform/ProcessLaunch.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform::ProcessLaunch {

bool launchDetached(const std::string& path, const std::vector<std::string>& arguments)
{
    // A missing program is the common case (the maker's programs are optional): no process is made for it.
    if (path.empty() || path.front() != '/' || ::access(path.c_str(), X_OK) != 0)
        return false;

    // Everything the intermediate process needs is built here, before forking: after the fork only
    // async-signal-safe work is allowed, as the host may run other threads.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return false;
    // Its own session: the program neither receives the host's terminal signals nor keeps its process group.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    // The outcome comes back through a close-on-exec pipe, one byte: 1 when the program started.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::posix_spawnattr_destroy(&attributes);
        return false;
    }
    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        pid_t program = 0;
        const int spawned = ::posix_spawn(&program, path.c_str(), nullptr, &attributes, argv.data(), environ);
        const char started = spawned == 0 ? 1 : 0;
        [[maybe_unused]] const auto written = ::write(report[1], &started, 1);
        ::_exit(0);
    }
    ::posix_spawnattr_destroy(&attributes);
    ::close(report[1]);
    if (intermediate < 0) {
        ::close(report[0]);
        return false;
    }
    // The intermediate exits right after spawning, so this reaps it without waiting for the program.
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) { }
    char started = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &started, 1);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == 1 && started == 1;
}

} // namespace Platform::ProcessLaunch
