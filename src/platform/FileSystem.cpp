/*
 * Wraps stdio streams and POSIX path calls so that callers get error numbers or empty optionals
 * instead of having to consult errno. Streams start in openStream, pass through the read, write
 * and seek functions, and must end in closeStream, since nothing here owns them. In functions that
 * return an int or fill errorNumber, 0 means success. No state is kept between calls.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace Platform::FileSystem {

// The request's flags decide how the file is opened. streamMode only tells stdio how to use the
// descriptor and must agree with them: fdopen with "w" does not truncate.
std::FILE* openStream(const std::string& path, const OpenRequest& request, const char* streamMode, int& errorNumber)
{
    int flags = O_CLOEXEC;
    if (request.read && request.write)
        flags |= O_RDWR;
    else if (request.write)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (request.create)
        flags |= O_CREAT;
    if (request.truncate)
        flags |= O_TRUNC;
    if (request.append)
        flags |= O_APPEND;
    // O_EXCL has defined meaning only together with O_CREAT, so an exclusive request creates even
    // when create is false.
    if (request.exclusive)
        flags |= O_CREAT | O_EXCL;

    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) {
        errorNumber = errno;
        return nullptr;
    }
    std::FILE* stream = ::fdopen(descriptor, streamMode);
    if (!stream) {
        // Saved before the close, which may overwrite errno.
        errorNumber = errno;
        ::close(descriptor);
        return nullptr;
    }
    errorNumber = 0;
    return stream;
}

// The stream is gone even when this reports an error. Buffered bytes are written out here, so a
// full disk may first show up now.
int closeStream(std::FILE* stream) { return std::fclose(stream) == 0 ? 0 : errno; }

std::size_t readStream(std::FILE* stream, void* destination, std::size_t count, int& errorNumber)
{
    errno = 0;
    const std::size_t done = std::fread(destination, 1, count, stream);
    // A short count at the end of the file is no error: asking for 100 bytes with 40 left returns
    // 40 and error 0.
    errorNumber = done == count ? 0 : (std::ferror(stream) ? errno : 0);
    return done;
}

std::size_t writeStream(std::FILE* stream, const void* source, std::size_t count, int& errorNumber)
{
    errno = 0;
    const std::size_t done = std::fwrite(source, 1, count, stream);
    errorNumber = done == count ? 0 : errno;
    return done;
}

int seekStream(std::FILE* stream, std::uint64_t offset)
{
    // A larger offset would turn negative when converted to a 64-bit signed off_t.
    if (offset > std::uint64_t(LLONG_MAX))
        return EINVAL;
    return ::fseeko(stream, off_t(offset), SEEK_SET) == 0 ? 0 : errno;
}

std::optional<std::uint64_t> tellStream(std::FILE* stream)
{
    const off_t position = ::ftello(stream);
    if (position < 0)
        return std::nullopt;
    return std::uint64_t(position);
}

// Bytes still waiting in the stream's buffer are not counted until they are flushed.
std::optional<std::uint64_t> streamSize(std::FILE* stream)
{
    struct stat info { };
    if (::fstat(::fileno(stream), &info) != 0)
        return std::nullopt;
    return std::uint64_t(info.st_size);
}

// Becomes true only after a read has run into the end; reading exactly the last byte does not set
// it.
bool streamAtEnd(std::FILE* stream) { return std::feof(stream) != 0; }

std::optional<EntryStatus> status(const std::string& path, int& errorNumber)
{
    struct stat info { };
    // stat follows symbolic links, so a link to a folder counts as a folder and a dangling link
    // fails.
    if (::stat(path.c_str(), &info) != 0) {
        errorNumber = errno;
        return std::nullopt;
    }
    errorNumber = 0;
    EntryStatus result;
    result.kind = S_ISREG(info.st_mode) ? EntryKind::RegularFile
        : S_ISDIR(info.st_mode)         ? EntryKind::Folder
                                        : EntryKind::Other;
    result.sizeBytes = std::uint64_t(info.st_size);
    result.accessSeconds = std::int64_t(info.st_atim.tv_sec);
    result.modificationSeconds = std::int64_t(info.st_mtim.tv_sec);
    return result;
}

std::optional<EntryStatus> status(const std::string& path)
{
    int ignored = 0;
    return status(path, ignored);
}

bool canAccess(const std::string& path, Access test)
{
    // Any test other than Read or Write only asks whether the path exists.
    const int mode = test == Access::Read ? R_OK : test == Access::Write ? W_OK : F_OK;
    return ::access(path.c_str(), mode) == 0;
}

// Removes empty folders as well as files.
int removeEntry(const std::string& path) { return std::remove(path.c_str()) == 0 ? 0 : errno; }

// An existing file at the target is replaced; a move to another file system fails with EXDEV.
int renameEntry(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int setTimes(const std::string& path, std::int64_t accessSeconds, std::int64_t modificationSeconds)
{
    // Zeroed, so both times land on whole seconds.
    struct timeval times[2]{};
    times[0].tv_sec = time_t(accessSeconds);
    times[1].tv_sec = time_t(modificationSeconds);
    return ::utimes(path.c_str(), times) == 0 ? 0 : errno;
}

int setPermissions(const std::string& path, unsigned mode)
{
    return ::chmod(path.c_str(), mode_t(mode)) == 0 ? 0 : errno;
}

// Creates one level only, and the umask narrows the mode. An existing entry gives EEXIST, which
// isAlreadyExists recognises.
int makeFolder(const std::string& path, unsigned mode) { return ::mkdir(path.c_str(), mode_t(mode)) == 0 ? 0 : errno; }

bool isAlreadyExists(int errorNumber) noexcept { return errorNumber == EEXIST; }

// Names come in the order the system gives them, "." and ".." included. The opened flag tells an
// unreadable folder from one without names.
std::vector<std::string> folderEntries(const std::string& path, bool& opened)
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    opened = folder != nullptr;
    if (!folder)
        return names;
    while (const dirent* entry = ::readdir(folder))
        names.emplace_back(entry->d_name);
    ::closedir(folder);
    return names;
}

// Empty when the folder cannot be determined, for instance after it was deleted.
std::string currentFolder()
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    return buffer;
}

} // namespace Platform::FileSystem
