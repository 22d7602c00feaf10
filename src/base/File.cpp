/*
 * Keeps one C stream per object and hands the work to the platform's file system calls, returning
 * failures as a Result that names the path. Open picks a stdio mode and fills a matching request;
 * stream_, openFlags_ and open_ are set together there and cleared together in Close, so open_
 * alone tells whether stream_ may be used. Reads, writes and seeks need an open object, while Size
 * falls back to the path, and times, permissions and the static operations go by path. ReadFile
 * and WriteReplacing combine these parts and close explicitly, because the destructor drops a
 * close failure.
 */
#include "base/File.h"

#include "base/Path.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include <cerrno>
#include <limits>

namespace Util {

namespace fs = Platform::FileSystem;

namespace {

std::string systemPath(const String& path) { return Path::NormalizeFile(path).ToStdString(); }

// The system error is stored as a present value even when it is 0. Errors built directly with
// Error(...) leave it absent, as for a call on an object that is not open.
File::Error fileError(int code, const char* messageTemplate, const String& path, int systemError)
{
    return File::Error(code, messageTemplate, path, checked_value<int>(systemError));
}

} // namespace

File::File(const String& path)
    : path_(path)
{
}

File::~File()
{
    if (open_)
        Close();
}

// path_ stays as the caller spelled it and is normalised at each use, so GetPath can differ from
// the path inside an error.
String File::SystemPath() const { return Path::NormalizeFile(path_); }

File::Result<> File::Open(std::uint32_t flags)
{
    // The outcome of this close is dropped. Call Close first when a late write failure on the
    // earlier stream matters.
    if (open_)
        Close();

    // Sorts the flags into read-only, write-only and both. No flags at all still means reading,
    // and OpenRead with OpenWrite (2 + 4 = 6) counts as both, just as OpenReadWrite (8) does.
    const bool write = (flags & (OpenWrite | OpenReadWrite | OpenAppend)) != 0;
    const bool read = (flags & (OpenRead | OpenReadWrite)) != 0 || !write;

    fs::OpenRequest request;
    std::string mode;
    if (!write) {
        mode = "r";
        request.read = true;
    } else if (!read) {
        request.read = false;
        request.write = true;
        request.create = true;
        // Write-only access creates a missing file and, without OpenAppend, empties an existing
        // one even when OpenTruncate is not given.
        if (flags & OpenAppend) {
            mode = "a";
            request.append = true;
        } else {
            mode = "w";
            request.truncate = true;
        }
    } else {
        request.read = true;
        request.write = true;
        // OpenRead decides whether existing content survives: OpenRead with OpenReadWrite (10)
        // opens in place as "r+" and needs the file to exist, while OpenReadWrite alone (8) takes
        // the other branch, "w+", and empties it.
        if ((flags & OpenRead) && !(flags & OpenTruncate)) {
            if (flags & OpenAppend) {
                mode = "a+";
                request.create = true;
                request.append = true;
            } else {
                mode = "r+";
            }
        } else {
            mode = "w+";
            request.create = true;
            request.truncate = true;
        }
    }
    mode += (flags & OpenText) ? "t" : "b";
    // The C library knows no "t": text and binary streams are the same here, so only our counting differs.
    if (mode.back() == 't')
        mode.pop_back();
    request.exclusive = (flags & OpenExclusive) != 0;

    int error = 0;
    std::FILE* stream = fs::openStream(SystemPath().ToStdString(), request, mode.c_str(), error);
    if (!stream)
        return fileError(Error::kCodeOpen, "Error opening file", path_, error);
    // Members change only once a stream exists, so a failed open leaves the object closed, with
    // flags 0, and ready for another try.
    stream_ = stream;
    openFlags_ = flags;
    open_ = true;
    return {};
}

File::Result<> File::Close()
{
    if (!open_)
        return {};
    const int error = fs::closeStream(stream_);
    // Cleared before the error is looked at: a stream is finished with even when closing it fails,
    // and must not be closed twice.
    stream_ = nullptr;
    openFlags_ = 0;
    open_ = false;
    if (error != 0)
        return fileError(Error::kCodeClose, "Close failed", path_, error);
    return {};
}

File::Result<> File::Read(void* destination, std::uint32_t count)
{
    // Tested ahead of the open check, so a request for 0 bytes succeeds on a closed object too.
    if (count == 0 || !destination)
        return {};
    if (!open_)
        return Error(Error::kCodeRead, "Attempt to read %1 bytes when not open", path_).AddArg(count);

    std::uint64_t done = 0;
    int error = 0;
    if (openFlags_ & OpenText) {
        // Text mode takes the count from how far the position moved, not from what the read call
        // returns. If the position cannot be told, both values are 0, and the read is reported as
        // failed.
        const std::uint64_t before = fs::tellStream(stream_).value_or(0);
        fs::readStream(stream_, destination, count, error);
        const std::uint64_t after = fs::tellStream(stream_).value_or(0);
        done = after - before;
    } else {
        done = fs::readStream(stream_, destination, count, error);
    }
    // A short read is an error even at the end of the file: asking for 8 bytes with 3 left fills
    // in 8 and 3. Callers that want whatever is left use ReadAll.
    if (done != count)
        return fileError(Error::kCodeRead, "Attempt to read %1 bytes, only read %2 bytes", path_, error)
            .AddArg(count)
            .AddArg(done);
    return {};
}

File::Result<> File::Write(const void* source, std::uint32_t count)
{
    if (count == 0 || !source)
        return {};
    if (!open_)
        return Error(Error::kCodeWrite, "Attempt to write %1 bytes when not open", path_).AddArg(count);
    int error = 0;
    const std::size_t done = fs::writeStream(stream_, source, count, error);
    // A full count means only that the stream took the bytes. Buffered data can still fail at
    // Close, so check that result as well.
    if (done != count)
        return fileError(Error::kCodeWrite, "Attempt to write %1 bytes, only wrote %2 bytes", path_, error)
            .AddArg(count)
            .AddArg(std::uint64_t(done));
    return {};
}

File::Result<> File::Seek(std::uint64_t offset)
{
    if (!open_)
        return Error(Error::kCodeSeek, "Attempt to seek to %1 when not open", path_).AddArg(offset);
    if (const int error = fs::seekStream(stream_, offset))
        return fileError(Error::kCodeSeek, "Seek to %1 failed", path_, error).AddArg(offset);
    return {};
}

checked_value<std::uint64_t> File::Tell() const
{
    if (!open_)
        return {};
    const auto position = fs::tellStream(stream_);
    return position ? checked_value<std::uint64_t>(*position) : checked_value<std::uint64_t>();
}

checked_value<std::uint64_t> File::Size() const
{
    if (path_.IsEmpty())
        return {};
    // While open, the stream itself is measured, so the answer stays with the file being used even
    // if another has since been renamed over its path.
    if (open_) {
        const auto size = fs::streamSize(stream_);
        return size ? checked_value<std::uint64_t>(*size) : checked_value<std::uint64_t>();
    }
    const auto entry = fs::status(SystemPath().ToStdString());
    return entry ? checked_value<std::uint64_t>(entry->sizeBytes) : checked_value<std::uint64_t>();
}

checked_value<std::uint64_t> File::Remaining() const
{
    if (path_.IsEmpty() || !open_)
        return {};
    const checked_value<std::uint64_t> size = Size();
    const checked_value<std::uint64_t> position = Tell();
    if (!size.m_bValid || !position.m_bValid)
        return {};
    // A seek may go past the end, and the unsigned difference would then wrap: size 10 with
    // position 12 gives 0 rather than a huge number.
    return checked_value<std::uint64_t>(position.m_val >= size.m_val ? 0 : size.m_val - position.m_val);
}

bool File::AtEnd() const { return open_ && fs::streamAtEnd(stream_); }

File::Result<std::vector<std::uint8_t>> File::ReadAll()
{
    // The amount is fixed before reading. A file that shrinks meanwhile fails in Read; bytes added
    // later are left unread.
    const checked_value<std::uint64_t> remaining = Remaining();
    if (!remaining.m_bValid)
        return Error(Error::kCodeRead, "Could not get the number of bytes remaining", path_);
    std::vector<std::uint8_t> bytes;
    if (remaining.m_val == 0)
        return bytes;
    // One read takes a 32-bit count; larger files are outside what this object is for.
    if (remaining.m_val > std::numeric_limits<std::uint32_t>::max())
        return fileError(Error::kCodeRead, "Attempt to read %1 bytes, only read %2 bytes", path_, EFBIG)
            .AddArg(remaining.m_val)
            .AddArg(0);
    bytes.resize(std::size_t(remaining.m_val));
    if (Result<> read = Read(bytes.data(), std::uint32_t(bytes.size())); !read)
        return read.GetError();
    return bytes;
}

File::Result<> File::Remove()
{
    // A failed close stops here with the file still on disk. The object is closed by then, so a
    // second call goes straight to the deletion.
    if (open_) {
        if (Result<> closed = Close(); !closed)
            return closed;
    }
    if (const int error = fs::removeEntry(SystemPath().ToStdString()))
        return fileError(Error::kCodeRemove, "Remove failed", path_, error);
    return {};
}

File::Result<File::Times> File::GetFileTime() const
{
    const auto entry = fs::status(SystemPath().ToStdString());
    if (!entry)
        return Error(Error::kCodeSeek, "Error getting file time", path_);
    return Times{std::int32_t(entry->accessSeconds), std::int32_t(entry->modificationSeconds)};
}

File::Result<> File::SetFileTime(const Times& times)
{
    if (fs::setTimes(SystemPath().ToStdString(), times.accessTime, times.modificationTime) != 0)
        return Error(Error::kCodeSeek, "Error setting file time", path_);
    return {};
}

File::Result<> File::SetPermissions(std::uint16_t mode)
{
    if (fs::setPermissions(SystemPath().ToStdString(), mode) != 0)
        return Error(Error::kCodeSeek, "Error modifying file permissions", path_);
    return {};
}

bool File::Exists(const String& path) { return fs::canAccess(systemPath(path), fs::Access::Exists); }

bool File::IsRegularFile(const String& path)
{
    const auto entry = fs::status(systemPath(path));
    return entry && entry->kind == fs::EntryKind::RegularFile;
}

bool File::IsReadable(const String& path) { return fs::canAccess(systemPath(path), fs::Access::Read); }

bool File::IsWritable(const String& path) { return fs::canAccess(systemPath(path), fs::Access::Write); }

File::Result<std::vector<std::uint8_t>> File::ReadFile(const String& path)
{
    File file(path);
    if (Result<> opened = file.Open(OpenRead); !opened)
        return opened.GetError();
    Result<std::vector<std::uint8_t>> bytes = file.ReadAll();
    // Closed before either result is checked, so that a close failure is seen; a read error still
    // takes precedence over it.
    Result<> closed = file.Close();
    if (!bytes)
        return bytes;
    if (!closed)
        return closed.GetError();
    return bytes;
}

File::Result<> File::Rename(const String& from, const String& to)
{
    // The error names only the source path, even when the destination is the cause.
    if (const int error = fs::renameEntry(systemPath(from), systemPath(to)))
        return fileError(Error::kCodeRename, "Rename failed", from, error);
    return {};
}

File::Result<> File::WriteReplacing(const String& path, const void* bytes, std::uint32_t count)
{
    // For "/data/a.txt" this is "/data/.a.txt.saving". It sits in the same folder because a rename
    // replaces in one step only within one file system. The name is fixed, so two saves of the
    // same path must not overlap.
    const String beside = Path::Join(Path::Directory(path), String(".") + Path::FileName(path) + ".saving");
    Result<> saved;
    {
        File file(beside);
        // Truncation clears anything left in the side file by an interrupted save.
        saved = file.Open(OpenWrite | OpenTruncate);
        if (saved && count != 0)
            saved = file.Write(bytes, count);
        // Buffered bytes reach the disk at the close, where a full disk shows.
        Result<> closed = file.Close();
        // The first failure wins. After a failed Open, Close succeeds at once, and the open error
        // is kept.
        if (saved)
            saved = closed;
    }
    if (saved)
        saved = Rename(beside, path);
    // The removal's own outcome is ignored so that the caller gets the error of the step that
    // failed.
    if (!saved)
        (void)File(beside).Remove();
    return saved;
}

File::Result<> File::MoveToTrash(const String& path)
{
    // Made absolute first, so a relative path is resolved against a base before it is normalised
    // and handed to the Trash.
    const String absolute = Path::NormalizeFile(Path::MakeAbsolute(path));
    if (absolute.IsEmpty())
        return {};
    // Nothing at the path means nothing to throw away; every other failure is the caller's to know about.
    const int error = Platform::Trash::moveToTrash(absolute.ToStdString());
    if (error == 0 || error == ENOENT)
        return {};
    return fileError(Error::kCodeRemove, "Move to Trash failed", path, error);
}

} // namespace Util
