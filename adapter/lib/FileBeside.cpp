#include "FileBeside.h"

#include "AdapterError.h"
#include "platform/FileContents.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Adapter {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the umask, as for any file the user makes
constexpr int kCreateAttempts = 100;

/// The hidden files being written, for the signal handler to remove. Only the main thread adds and drops
/// entries; the handler, on whichever thread the signal lands, only reads them.
struct Unfinished {
    std::atomic<bool> live{false};
    char path[PATH_MAX] = {};
};
std::array<Unfinished, 8> unfinished;

extern "C" void removeUnfinishedAndStop(int signalNumber)
{
    for (Unfinished& entry : unfinished)
        if (entry.live.load(std::memory_order_acquire))
            ::unlink(entry.path);
    // Then stop as the signal would have stopped us, so that whoever started us sees why.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

/// Makes SIGINT and SIGTERM remove the hidden files before the program stops, unless the signal is being
/// ignored (a program started in the background keeps running) or already goes to us.
void removeUnfinishedOnInterrupt()
{
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        ::sigaction(signalNumber, nullptr, &current);
        if (current.sa_handler == SIG_IGN || current.sa_handler == &removeUnfinishedAndStop)
            continue;
        struct sigaction action {};
        action.sa_handler = &removeUnfinishedAndStop;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

/// The entry now naming `path`; -1 when the list is full or the path too long.
int noteUnfinished(const std::string& path)
{
    removeUnfinishedOnInterrupt();
    if (path.size() >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < unfinished.size(); ++i) {
        Unfinished& entry = unfinished[i];
        if (entry.live.load(std::memory_order_relaxed))
            continue;
        std::memcpy(entry.path, path.c_str(), path.size() + 1);
        entry.live.store(true, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

/// A new hidden file ".NAME.XXXXXX" beside `target`, with the mode of the file it will replace, or else the
/// mode any new file of the user gets (mkstemp's 0600 would hide the output from everyone else).
std::string createBeside(const fs::path& target)
{
    struct stat replaced {};
    const bool replacing = ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device entropy;
    std::mt19937 pick(entropy());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix)
            c = kLetters[letter(pick)];
        const std::string path = (target.parent_path() / ("." + target.filename().string() + "." + suffix)).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {};
        if (replacing)
            ::fchmod(fd, replaced.st_mode & 07777);
        ::close(fd);
        return path;
    }
    return {};
}

} // namespace

FileBeside::FileBeside(const std::string& target)
    : target_(target)
{
    temporary_ = createBeside(fs::absolute(target));
    if (temporary_.empty())
        throw AdapterError("cannot write beside " + target + "; check that its folder exists and is writable");
    unfinished_ = noteUnfinished(temporary_);
}

FileBeside::~FileBeside()
{
    if (!kept_)
        std::remove(temporary_.c_str());
    forget();
}

void FileBeside::forget()
{
    if (unfinished_ >= 0)
        unfinished[static_cast<std::size_t>(unfinished_)].live.store(false, std::memory_order_release);
    unfinished_ = -1;
}

void FileBeside::keep()
{
    // The contents reach the disk before the name does, and the name before we report success.
    if (!Platform::syncFile(temporary_))
        throw AdapterError("cannot write " + target_ + "; check the free space and try again");
    std::error_code error;
    fs::rename(temporary_, target_, error);
    if (error)
        throw AdapterError("cannot replace " + target_ + " (" + error.message() + "); nothing was changed");
    kept_ = true;
    forget();
    Platform::syncFolderOf(fs::absolute(target_).string());
}

void FileBeside::write(const std::vector<std::uint8_t>& bytes) const
{
    std::ofstream file(temporary_, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file)
        throw AdapterError("cannot write " + target_ + "; check the free space and try again");
}

void FileBeside::CheckWritable(const std::string& target, const char* role)
{
    const fs::path folder = fs::absolute(target).parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error) || ::access(folder.c_str(), W_OK) != 0)
        throw AdapterError("cannot write the " + std::string(role) + " " + target + ": its folder " +
                           folder.string() + " is missing or not writable; give another place");
    if (fs::is_directory(target, error))
        throw AdapterError("the " + std::string(role) + " " + target + " is a folder; give a file name");
}

std::vector<std::uint8_t> FileBeside::ReadAll(const std::string& path, const char* role)
{
    std::error_code error;
    std::ifstream file(path, std::ios::binary);
    if (!file || fs::is_directory(path, error))
        throw AdapterError("cannot read the " + std::string(role) + " " + path + "; check the name");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

} // namespace Adapter
