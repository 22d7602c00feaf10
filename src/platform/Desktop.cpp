#include "platform/Desktop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform::Desktop {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// One line of user-dirs.dirs: KEY="$HOME/Some Folder". Only "$HOME" at the start is expanded, and only the
// backslash escapes of the shell's double quotes are honoured, which is all the file's writer produces.
std::string userDirsEntry(const std::string& line, const std::string& key)
{
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
        return {};
    at += key.size();
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos || line[at] != '=')
        return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"')
        return {};
    std::string value;
    for (std::size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        value += line[i];
    }
    static const std::string homePrefix = "$HOME";
    if (value.compare(0, homePrefix.size(), homePrefix) == 0) {
        const std::string home = homeFolder();
        if (home.empty())
            return {};
        value = home + value.substr(homePrefix.size());
    }
    return value;
}

// PATH search done before forking, so the child needs nothing but execve.
std::string findProgram(const std::string& name)
{
    std::string path = environment("PATH");
    if (path.empty())
        path = "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        std::string folder = path.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + name;
        struct stat info { };
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

std::string homeFolder()
{
    const std::string home = environment("HOME");
    return home.empty() ? home : withoutTrailingSlashes(home);
}

std::string baseFolder(const char* variable, const char* fallbackUnderHome)
{
    const std::string value = environment(variable);
    if (isAbsolute(value))
        return withoutTrailingSlashes(value);
    const std::string home = homeFolder();
    if (home.empty())
        return {};
    return home + fallbackUnderHome;
}

std::string userFolder(const char* key)
{
    const std::string value = environment(key);
    if (isAbsolute(value))
        return withoutTrailingSlashes(value);
    const std::string config = baseFolder("XDG_CONFIG_HOME", "/.config");
    if (config.empty())
        return {};
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    std::string found;
    while (std::getline(file, line)) {
        if (std::string entry = userDirsEntry(line, key); !entry.empty())
            found = entry; // the last assignment wins, as when the shell sources the file
    }
    return isAbsolute(found) ? withoutTrailingSlashes(found) : std::string();
}

std::vector<std::string> searchPath(const char* variable, const char* fallback)
{
    std::string value = environment(variable);
    if (value.empty())
        value = fallback;
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(':', start), value.size());
        if (end > start)
            entries.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

namespace {

// What a waiter writes once the opener has ended.
constexpr char kOpenerSucceeded = 0;
constexpr char kOpenerFailed = 1;

/// Starts `program target` detached: a child in a session of its own starts it and exits at once, so neither a
/// zombie nor a wait is left behind. With `endReport` at 0 or above, a waiter between the child and the opener
/// waits for the opener and writes how it ended to `endReport`; init adopts and reaps the waiter. True when the
/// opener's program started.
bool startDetached(const std::string& program, const std::string& target, int endReport)
{
    // The exec failure travels back through a close-on-exec pipe: the pipe closes silently when exec works.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;

    char* const arguments[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
    const auto runOpener = [&program, &arguments, &report] {
        ::execve(program.c_str(), arguments, environ);
        const int error = errno;
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    };
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on: the host may run other threads.
        ::setsid();
        const pid_t next = ::fork();
        if (next == 0 && endReport < 0)
            runOpener();
        if (next == 0) {
            // The waiter. The host's own SIGCHLD handler has no business in it, and the opener must start with
            // SIGPIPE as a shell would give it; a reader that has gone must not kill the waiter.
            struct sigaction action { };
            action.sa_handler = SIG_DFL;
            ::sigaction(SIGCHLD, &action, nullptr);
            const pid_t opener = ::fork();
            if (opener == 0)
                runOpener();
            action.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &action, nullptr);
            ::close(report[1]);
            int status = 0;
            pid_t waited = -1;
            if (opener > 0) {
                do {
                    waited = ::waitpid(opener, &status, 0);
                } while (waited < 0 && errno == EINTR);
            }
            const char end
                = waited == opener && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kOpenerSucceeded : kOpenerFailed;
            [[maybe_unused]] auto written = ::write(endReport, &end, sizeof end);
            ::_exit(0);
        }
        ::_exit(next < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    int execError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

/// The opener's path for `target`; empty when there is none, or when `target` cannot be handed to it.
std::string openerFor(const std::string& target)
{
    // A leading '-' would read as one of the opener's options; no URL or absolute path starts with one.
    if (target.empty() || target.front() == '-')
        return {};
    return findProgram("xdg-open");
}

} // namespace

bool openWithDesktop(const std::string& target)
{
    const std::string program = openerFor(target);
    return !program.empty() && startDetached(program, target, -1);
}

int openWithDesktopWatched(const std::string& target)
{
    const std::string program = openerFor(target);
    int end[2];
    if (program.empty() || ::pipe2(end, O_CLOEXEC) != 0)
        return -1;
    const bool started = startDetached(program, target, end[1]);
    ::close(end[1]);
    if (!started) {
        ::close(end[0]);
        return -1;
    }
    return end[0];
}

bool openerSucceeded(int descriptor)
{
    char end = kOpenerFailed;
    ssize_t got = 0;
    do {
        got = ::read(descriptor, &end, sizeof end);
    } while (got < 0 && errno == EINTR);
    ::close(descriptor);
    return got == 1 && end == kOpenerSucceeded;
}

bool graphicalSessionAvailable() { return !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty(); }

} // namespace Platform::Desktop
