#include "FileBeside.h"

#include "AdapterError.h"
#include "platform/FileContents.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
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

/// The signals whose default is to end the program, that another program or the terminal sends: a closed
/// terminal, Ctrl-backslash, a timer, a reader that went away, a limit of time or size.
constexpr int kEndingSignals[]
    = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

/// Makes those signals remove the hidden files before the program stops, unless the signal is being
/// ignored (a program started in the background keeps running) or already goes to us.
void removeUnfinishedOnInterrupt()
{
    for (const int signalNumber : kEndingSignals) {
        struct sigaction current { };
        ::sigaction(signalNumber, nullptr, &current);
        if (current.sa_handler == SIG_IGN || current.sa_handler == &removeUnfinishedAndStop)
            continue;
        struct sigaction action { };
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

// The letters mkstemp puts in place of its six X's, so that every hidden name of ours has one shape.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSuffixLetters = 6;
constexpr auto kStaleAge = std::chrono::hours(24);

/// ".NAME" + the mark beside `target`, to which six letters or digits are added. A NAME near the longest
/// the folder takes is cut short, at a whole character, so that the hidden name fits too.
std::string hiddenStemBeside(const fs::path& target)
{
    const fs::path folder = target.parent_path();
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    const std::size_t added = 1 + std::strlen(FileBeside::kHiddenMark) + kSuffixLetters;
    std::string name = target.filename().string();
    if (name.size() + added > std::size_t(longest)) {
        std::size_t cut = std::size_t(longest) > added ? std::size_t(longest) - added : 0;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) // inside a UTF-8 character
            --cut;
        name.resize(cut);
    }
    return (folder / ("." + name + FileBeside::kHiddenMark)).string();
}

/// A hidden name of ours beside `target`, with a new random suffix each call.
std::string hiddenNameBeside(const fs::path& target)
{
    static std::mt19937 pick{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    std::string suffix(kSuffixLetters, 'x');
    for (char& c : suffix)
        c = kLetters[letter(pick)];
    return hiddenStemBeside(target) + suffix;
}

/// True for the names that hiddenNameBeside gives, of any target.
bool isHiddenNameOfOurs(const std::string& name)
{
    const std::size_t mark = name.rfind(FileBeside::kHiddenMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2)
        return false;
    const std::string suffix = name.substr(mark + std::strlen(FileBeside::kHiddenMark));
    return suffix.size() == kSuffixLetters && suffix.find_first_not_of(kLetters) == std::string::npos;
}

/// Removes the hidden files of ours in `folder` that are a day old: a render stopped by SIGKILL or a power
/// cut leaves its file behind, and a later one can tell it from one being written by its age, since a
/// file being written is changed every moment. Only plain files of this user go.
void removeStaleBeside(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return;
    const auto now = std::chrono::system_clock::now();
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isHiddenNameOfOurs(name))
            continue;
        struct stat info { };
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (now - std::chrono::system_clock::from_time_t(info.st_mtime) >= kStaleAge)
            ::unlink(entry.path().c_str());
    }
}

/// A new hidden file beside `target`, made by mkstemp: 0600, so that we can write it whatever mode it
/// is to have once kept.
std::string createBeside(const fs::path& target)
{
    std::string path = hiddenStemBeside(target) + std::string(kSuffixLetters, 'X');
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

/// The mode the kept file is to have: that of the file it replaces, or else the mode any new file of the
/// user gets (mkstemp's 0600 would hide the output from everyone else).
mode_t modeToKeep(const fs::path& target)
{
    struct stat replaced { };
    if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        return replaced.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

/// A second name for the file now at `target`, beside it, so that its contents can come back after it is
/// replaced; empty when there is no file there or the folder's file system takes no second names.
std::string linkBeside(const fs::path& target)
{
    struct stat existing { };
    if (::lstat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode))
        return {};
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string path = hiddenNameBeside(target);
        if (::link(target.c_str(), path.c_str()) == 0)
            return path;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

FileBeside::FileBeside(const std::string& target)
    : target_(target)
{
    const fs::path absolute = fs::absolute(target);
    removeStaleBeside(absolute.parent_path());
    mode_ = modeToKeep(absolute);
    // A signal that comes between making the file and noting it waits until it is noted, and takes it along.
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (const int signalNumber : kEndingSignals)
        sigaddset(&ending, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
    temporary_ = createBeside(absolute);
    if (!temporary_.empty())
        unfinished_ = noteUnfinished(temporary_);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (temporary_.empty())
        throw AdapterError("cannot write beside " + target + "; check that its folder exists and is writable");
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

void FileBeside::keep() { KeepAll({this}); }

void FileBeside::KeepAll(std::initializer_list<FileBeside*> files)
{
    // The contents reach the disk before the names do, and the names before we report success.
    for (const FileBeside* file : files)
        if (::chmod(file->temporary_.c_str(), file->mode_) != 0 || !Platform::syncFile(file->temporary_))
            throw AdapterError("cannot write " + file->target_ + "; check the free space and try again");
    struct Replaced {
        FileBeside* file;
        std::string previous; // a second name of the file it replaced; empty where it was new
    };
    std::vector<Replaced> replaced;
    for (FileBeside* file : files) {
        // The last rename needs no way back: when it fails, its own target is still as it was.
        const bool last = file == *(files.end() - 1);
        const std::string previous = last ? std::string() : linkBeside(fs::absolute(file->target_));
        std::error_code error;
        fs::rename(file->temporary_, file->target_, error);
        if (error) {
            if (!previous.empty())
                ::unlink(previous.c_str());
            for (auto undo = replaced.rbegin(); undo != replaced.rend(); ++undo) {
                if (undo->previous.empty())
                    ::unlink(undo->file->target_.c_str());
                else
                    ::rename(undo->previous.c_str(), undo->file->target_.c_str());
            }
            throw AdapterError("cannot replace " + file->target_ + " (" + error.message() + "); nothing was changed");
        }
        file->kept_ = true;
        file->forget();
        replaced.push_back({file, previous});
    }
    for (const Replaced& done : replaced) {
        if (!done.previous.empty())
            ::unlink(done.previous.c_str());
        Platform::syncFolderOf(fs::absolute(done.file->target_).string());
    }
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
        throw AdapterError("cannot write the " + std::string(role) + " " + target + ": its folder " + folder.string()
            + " is missing or not writable; give another place");
    struct stat existing { };
    if (::stat(target.c_str(), &existing) != 0)
        return;
    if (S_ISDIR(existing.st_mode))
        throw AdapterError("the " + std::string(role) + " " + target + " is a folder; give a file name");
    if (!S_ISREG(existing.st_mode))
        throw AdapterError(
            "the " + std::string(role) + " " + target + " is no plain file (a device or a pipe); give a file name");
    // Replacing by rename would get past a read-only mode; a file the user may not write is left alone.
    if (::access(target.c_str(), W_OK) != 0)
        throw AdapterError(
            "the " + std::string(role) + " " + target + " is read-only; make it writable or give another name");
    // In a sticky folder (like /tmp) only a file's owner, the folder's owner or root may replace it.
    struct stat inFolder { };
    const uid_t us = ::geteuid();
    if (::stat(folder.c_str(), &inFolder) == 0 && (inFolder.st_mode & S_ISVTX) != 0 && us != 0 && existing.st_uid != us
        && inFolder.st_uid != us)
        throw AdapterError("the " + std::string(role) + " " + target
            + " belongs to another user in a folder where only its owner may replace it; give another name");
}

std::vector<std::uint8_t> FileBeside::ReadAll(const std::string& path, const char* role, std::size_t maxBytes)
{
    // Opened without waiting, so that a pipe with no writer cannot hold us; a pipe is refused anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const bool missing = errno == ENOENT;
        throw AdapterError("cannot read the " + std::string(role) + " " + path
            + (missing ? ": it does not exist; check the name" : "; check the name and its permissions"));
    }
    struct stat info { };
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!plain || std::uint64_t(info.st_size) > maxBytes) {
        ::close(fd);
        if (!plain)
            throw AdapterError("cannot read the " + std::string(role) + " " + path
                + ": it is no plain file (a folder, a device or a pipe); give a file");
        throw AdapterError("cannot read the " + std::string(role) + " " + path + ": it is larger than "
            + std::to_string(maxBytes >> 20) + " MB, more than any " + role + " holds");
    }
    // A file that grows while it is read is cut off one byte past the bound, and refused for it.
    std::vector<std::uint8_t> bytes(std::size_t(info.st_size) + 1);
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        const ssize_t read = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR)
            continue;
        failed = read < 0;
        if (read <= 0)
            break;
        got += std::size_t(read);
    }
    ::close(fd);
    if (failed || got > maxBytes)
        throw AdapterError(
            "cannot read the " + std::string(role) + " " + path + "; check the name and its permissions");
    bytes.resize(got);
    return bytes;
}

bool FileBeside::SameFile(const std::string& first, const std::string& second)
{
    struct stat a {
    }, b{};
    const bool firstExists = ::stat(first.c_str(), &a) == 0;
    const bool secondExists = ::stat(second.c_str(), &b) == 0;
    if (firstExists && secondExists)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (firstExists || secondExists)
        return false;
    std::error_code firstError, secondError;
    const fs::path one = fs::weakly_canonical(fs::absolute(first), firstError);
    const fs::path other = fs::weakly_canonical(fs::absolute(second), secondError);
    return !firstError && !secondError && one == other;
}

} // namespace Adapter
