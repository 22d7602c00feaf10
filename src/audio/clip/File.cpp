/*
 * Wraps a C stream and mirrors its position and length in `position_` and `size_`, so that a seek
 * can be skipped when the stream already stands right. `Open` turns the mode bits into flags
 * through `recipeFor`; the transfers then use `lastOperation_` to decide whether a flush or a seek
 * must come first. Written bytes count as soon as the stream accepts them, so `size_` can run
 * ahead of the file on disk until a flush. Methods that take the lock call one another, which
 * relies on the lock being recursive.
 */
#include "audio/clip/File.h"

#include "base/Path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrel {

namespace {

constexpr mode_t kNewFilePermissions = 0666; // narrowed by the user's umask
constexpr mode_t kPrivateFilePermissions = 0600;

void setError(int* error, int value)
{
    if (error)
        *error = value;
}

// A short transfer at the end of the file leaves errno as it was; the caller still needs a reason.
int lastErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

struct OpenRecipe {
    int flags = 0;
    const char* streamMode = "rb";
};

// `ModeCreateNew` overrides the other bits. Otherwise `ModeWrite` alone gives a truncating "wb",
// `ModeWrite | ModeAppend` gives "ab" with the contents kept, and a mode that asks for neither
// reading nor writing, such as 0, falls back to "rb", where a truncate request has no effect.
OpenRecipe recipeFor(int mode)
{
    if (mode & File::ModeCreateNew)
        return {O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, "w+b"};

    bool read = (mode & (File::ModeRead | File::ModeReadWrite)) != 0;
    const bool write = (mode & (File::ModeWrite | File::ModeReadWrite | File::ModeAppend)) != 0;
    const bool append = (mode & File::ModeAppend) != 0;
    // Appending keeps what is there: only a plain write, or an explicit request, empties the file.
    const bool truncate = (mode & File::ModeTruncate) != 0 || (!read && !append);
    if (!read && !write)
        read = true;

    if (read && !write)
        return {O_RDONLY, "rb"};
    const int appendFlag = append ? O_APPEND : 0;
    if (!read) {
        if (truncate)
            return {O_WRONLY | O_CREAT | O_TRUNC | appendFlag, append ? "ab" : "wb"};
        return {O_WRONLY | O_CREAT | O_APPEND, "ab"};
    }
    if (append && !truncate)
        return {O_RDWR | O_CREAT | O_APPEND, "a+b"};
    if (truncate)
        return {O_RDWR | O_CREAT | O_TRUNC | appendFlag, append ? "a+b" : "w+b"};
    return {O_RDWR | O_CREAT, "r+b"};
}

} // namespace

File::File(const String& path, bool& opened, int mode, int* error)
    : lock_(String("Kestrel File %1").Arg(Util::Path::NormalizeFile(path)))
    , path_(path)
{
    opened = Open(mode, error);
}

File::~File() { Close(); }

bool File::Open(int mode, int* error)
{
    Atomic::ScopedLock guard(lock_);
    Close();
    position_ = 0;
    size_ = 0;
    lastOperation_ = LastOperation::Seek;

    const String systemPath = Util::Path::NormalizeFile(path_);
    if (systemPath.IsEmpty())
        return false;

    const OpenRecipe recipe = recipeFor(mode);
    // Matches `recipeFor`, which drops the append bit for a new file; such a file therefore
    // accepts `WriteAt`.
    appendMode_ = (mode & ModeAppend) != 0 && (mode & ModeCreateNew) == 0;
    const mode_t permissions = (mode & ModeCreateNew) ? kPrivateFilePermissions : kNewFilePermissions;

    // The permissions count only when this call creates the file. `O_CLOEXEC` keeps the descriptor
    // out of programs the process starts.
    const int descriptor = ::open(systemPath.c_str(), recipe.flags | O_CLOEXEC, permissions);
    if (descriptor < 0) {
        setError(error, errno);
        return false;
    }
    // `fdopen` neither creates nor empties a file, so its mode only has to agree with the flags
    // that `open` has already acted on.
    stream_ = ::fdopen(descriptor, recipe.streamMode);
    if (!stream_) {
        // `errno` is read before `close`, which may overwrite it.
        setError(error, errno);
        ::close(descriptor);
        return false;
    }

    struct stat status { };
    if (::fstat(::fileno(stream_), &status) != 0)
        return false;
    size_ = uint64_t(status.st_size);
    const off_t at = ::ftello(stream_);
    position_ = at > 0 ? uint64_t(at) : 0;
    return true;
}

bool File::Close()
{
    Atomic::ScopedLock guard(lock_);
    if (!stream_)
        return true;
    // Closing flushes the buffer, so false can mean that earlier writes did not reach the file.
    // The stream is gone either way, hence the pointer is dropped even after a failure.
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return closed;
}

bool File::Seek(uint64_t offset)
{
    Atomic::ScopedLock guard(lock_);
    if (!stream_)
        return false;
    // `lastOperation_` stays as it is on this path, so a `Read` that follows a `Write` still knows
    // that it has to flush.
    if (position_ == offset)
        return true;
    return seekLocked(offset, nullptr);
}

bool File::seekLocked(uint64_t offset, int* error)
{
    lastOperation_ = LastOperation::Seek;
    // `off_t` is signed, so the range is checked before the cast. `fseeko` is not called for such
    // an offset and `errno` says nothing about it, hence the explicit `EINVAL`.
    if (offset > uint64_t(INT64_MAX) || ::fseeko(stream_, off_t(offset), SEEK_SET) != 0) {
        setError(error, offset > uint64_t(INT64_MAX) ? EINVAL : errno);
        return false;
    }
    position_ = offset;
    return true;
}

bool File::flushLocked(int* error)
{
    if (std::fflush(stream_) != 0) {
        setError(error, errno);
        return false;
    }
    return true;
}

bool File::Read(uint32_t count, void* buffer, checked_value<uint64_t> position, int* error)
{
    if (count == 0)
        return true;
    Atomic::ScopedLock guard(lock_);
    if (!buffer || !stream_)
        return false;
    // A C stream needs a flush or a seek between writing and reading. When the wanted position
    // equals `position_` no seek follows, so this flush alone makes the switch.
    if (lastOperation_ == LastOperation::Write && !flushLocked(error))
        return false;
    if (position.IsValid() && position.Value() != position_ && !seekLocked(position.Value(), error))
        return false;

    lastOperation_ = LastOperation::Read;
    errno = 0;
    const size_t got = std::fread(buffer, 1, count, stream_);
    position_ += got;
    // With 60 bytes left, a request for 100 puts 60 in the buffer, moves `position_` by 60 and
    // still fails, with `EIO` if `errno` was not set. Clearing the end-of-file mark lets later
    // reads try the file again.
    if (got < count) {
        setError(error, lastErrorOr(EIO));
        std::clearerr(stream_);
        return false;
    }
    return true;
}

bool File::Write(uint32_t count, const void* buffer, int* error)
{
    if (count == 0)
        return true;
    Atomic::ScopedLock guard(lock_);
    if (!buffer || !stream_)
        return false;
    // Writes always land at the end: after a read the stream must be repositioned anyway, and after a
    // positioned write the stream may stand in the middle of the file.
    if ((lastOperation_ == LastOperation::Read || position_ != size_) && !seekLocked(size_, error))
        return false;

    lastOperation_ = LastOperation::Write;
    errno = 0;
    const size_t written = std::fwrite(buffer, 1, count, stream_);
    size_ += written;
    position_ += written;
    if (written < count) {
        setError(error, lastErrorOr(EIO));
        return false;
    }
    return true;
}

bool File::WriteAt(const Block& block, uint64_t offset, int* error)
{
    if (block.length == 0)
        return true;
    Atomic::ScopedLock guard(lock_);
    // With `O_APPEND` the system puts each write at the end whatever the seek, so an offset could
    // not be honoured.
    if (!block.data || !stream_ || appendMode_)
        return false;
    // Blocks written back to back go on without a seek. After any other operation the seek is made
    // even if the position matches, since the stream may have been reading.
    if (!(lastOperation_ == LastOperation::Write && position_ == offset) && !seekLocked(offset, error))
        return false;

    lastOperation_ = LastOperation::Write;
    errno = 0;
    const size_t written = std::fwrite(block.data, 1, size_t(block.length), stream_);
    position_ += written;
    // With 100 bytes in the file, 20 bytes at offset 90 raise the size to 110, while 20 bytes at
    // offset 10 leave it at 100.
    if (offset + written > size_)
        size_ = offset + written;
    if (written < block.length) {
        setError(error, lastErrorOr(EIO));
        return false;
    }
    return true;
}

// The lock is held from taking the offset until `Write` returns, so no other thread using this
// object can put its bytes there first.
bool File::Append(uint32_t count, const void* buffer, uint64_t& offset, int* error)
{
    Atomic::ScopedLock guard(lock_);
    offset = size_;
    if (!stream_)
        return false;
    if (!appendMode_ && position_ != size_ && !seekLocked(size_, error))
        return false;
    return Write(count, buffer, error);
}

bool File::Grow(uint64_t extra, uint64_t& oldSize)
{
    Atomic::ScopedLock guard(lock_);
    oldSize = size_;
    if (!stream_ || !flushLocked(nullptr))
        return false;
    return SetSize(size_ + extra);
}

// The position is left alone. After a cut from 100 to 40 bytes with the stream at 100, the next
// `Write` sees that `position_` and `size_` differ and seeks to 40.
bool File::SetSize(uint64_t newSize)
{
    Atomic::ScopedLock guard(lock_);
    // Buffered bytes must reach the file before its length changes, or a later flush could write
    // them beyond the cut.
    if (!stream_ || !flushLocked(nullptr))
        return false;
    const int descriptor = ::fileno(stream_);
    if (descriptor < 0 || newSize > uint64_t(INT64_MAX) || ::ftruncate(descriptor, off_t(newSize)) != 0)
        return false;
    size_ = newSize;
    return true;
}

uint64_t File::GetSize()
{
    Atomic::ScopedLock guard(lock_);
    return size_;
}

uint64_t File::GetPosition()
{
    Atomic::ScopedLock guard(lock_);
    return position_;
}

bool File::IsOpen()
{
    Atomic::ScopedLock guard(lock_);
    return stream_ != nullptr;
}

void File::SetPath(const String& path)
{
    Atomic::ScopedLock guard(lock_);
    path_ = path;
}

} // namespace Kestrel
