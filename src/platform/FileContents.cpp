/*
 * Reads small files whole and replaces them by way of a temporary file in the same folder. A
 * replacement creates the parent folders, writes, fsyncs, closes, renames and then fsyncs the
 * folder, and the guarantee of old or new contents rests on that order. Descriptors belong to a
 * small owner class, so an early return still closes them. Failed system calls come back as plain
 * results without the cause.
 */
#include "platform/FileContents.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Platform {

namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the user's umask, as for any other file they create
constexpr int kCreateAttempts = 100;

// Owns one descriptor and closes it on scope exit. A negative value means nothing is owned, so the
// result of a failed open can be passed straight in.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept { return fd_; }
    /// Closes now and reports whether the close succeeded; a failed close can mean lost data.
    bool close() noexcept
    {
        // The member is cleared before closing, so the destructor cannot close the same number
        // again after another thread has been given it.
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked: if 4096 of 10000 go out, the next round starts
        // at the remaining 5904.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A fresh file next to `path`, made with O_EXCL so that two writers never share one. Unlike mkstemp it leaves
// the mode to the umask, which a host's other threads may rely on, so we must not change it.
int createBeside(const std::string& path, std::string& temporary)
{
    // Shared by all threads of the process, it keeps their names apart; the process id does so
    // between processes.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-"
            + std::to_string(static_cast<unsigned long long>(tick) % 1000000007ULL);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        // Only a name already taken is worth another attempt; any other error, such as a folder
        // without write permission, would merely repeat.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// "/x/y.txt" gives "/x", "/y.txt" gives "/", and a bare "y.txt" gives ".", the current folder.
std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

ReadOutcome readFileContents(const std::string& path, std::string& bytes, std::uint64_t maxBytes)
{
    bytes.clear();
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Missing : ReadOutcome::Failed;
    struct stat info { };
    // Asking the open descriptor rather than the path ensures that the checked file is the one
    // read, even if the path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return ReadOutcome::Failed;
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return ReadOutcome::Failed;

    std::string contents;
    contents.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    // The file may grow or shrink while we read; read until the end and check the limit again.
    for (;;) {
        // A read into zero bytes of room returns 0, which would look like the end. A steady
        // 10-byte file therefore fills 10, grows to 4106, reads 0 and is cut back to 10.
        if (filled == contents.size())
            contents.resize(contents.size() + 4096);
        const ssize_t got = ::read(file.get(), contents.data() + filled, contents.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ReadOutcome::Failed;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
        if (filled > maxBytes)
            return ReadOutcome::Failed;
    }
    contents.resize(filled);
    bytes = std::move(contents);
    return ReadOutcome::Read;
}

bool replaceFileContents(const std::string& path, std::string_view bytes)
{
    if (path.empty() || path.back() == '/')
        return false;
    if (!makeFolders(parentOf(path)))
        return false;

    std::string temporary;
    Descriptor file(createBeside(path, temporary));
    if (file.get() < 0)
        return false;

    const bool written = writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    // The close comes first in the condition so that it happens even after a failed write, and its
    // own failure also prevents the rename. Whatever fails, the temporary file is removed.
    if (!file.close() || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    syncFolderOf(path);
    return true;
}

bool syncFile(const std::string& path)
{
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file.get() >= 0 && ::fsync(file.get()) == 0 && file.close();
}

void syncFolderOf(const std::string& path)
{
    Descriptor folder(::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

bool makeFolders(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // Creation reports false for a folder that already exists, so the answer comes from looking at
    // the path afterwards.
    return std::filesystem::is_directory(path, error);
}

FileStamp fileStamp(const std::string& path)
{
    FileStamp stamp;
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNanoseconds
        = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

} // namespace Platform
