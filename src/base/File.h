#pragma once

#include "base/ByteOrder.h"
#include "base/CheckedValue.h"
#include "base/Error.h"
#include "base/String.h"

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Util {

/// A file path and, while open, a buffered stream on it: open with a set of flags, read and write raw bytes,
/// seek, ask for size and position, close. Static operations test, read, rename and throw away files by path.
/// Every system call uses the path normalised as a file path, and every failure comes back as an error value
/// in a `Result`; nothing throws. An object belongs to one thread at a time.
class File {
public:
    class Error;
    /// The value of operations that give nothing back.
    struct Nothing { };
    template <typename T = Nothing> class Result;

    /// Bits of the flags given to `Open`.
    enum OpenFlags : std::uint32_t {
        OpenRead = 2, ///< read access; also chosen when no write flag is given
        OpenWrite = 4, ///< write access
        OpenReadWrite = 8, ///< read and write access
        OpenAppend = 16, ///< writes go to the end of the file
        OpenTruncate = 32, ///< with OpenRead and a write flag: create or truncate instead of opening in place
        OpenText = 64, ///< text mode; `Read` then counts by the position
        OpenExclusive = 128, ///< the file must not exist yet
    };

    /// Access and modification times in whole seconds since 1970.
    struct Times {
        std::int32_t accessTime = 0;
        std::int32_t modificationTime = 0;
    };

    /// Nothing touches the disk until `Open`.
    explicit File(const String& path);
    /// Closes the file if it is open; a failure to close is ignored here.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const String& GetPath() const noexcept { return path_; }
    bool IsOpen() const noexcept { return open_; }
    std::uint32_t GetOpenFlags() const noexcept { return openFlags_; }

    /// The order in which `ReadValue` and `WriteValue` store values: 0 and 1 keep the stored order, anything
    /// else reverses each value's bytes. Kept across opening and closing.
    int GetByteOrder() const noexcept { return byteOrder_; }
    void SetByteOrder(int mode) noexcept { byteOrder_ = mode; }

    /// Opens the path with `flags` (OpenFlags bits). An object that is open already is closed first.
    Result<> Open(std::uint32_t flags);
    /// Succeeds at once when not open; the object is closed afterwards whatever the outcome.
    Result<> Close();
    /// Reads exactly `count` bytes; fewer is a failure (the bytes read stay consumed).
    Result<> Read(void* destination, std::uint32_t count);
    /// Writes exactly `count` bytes.
    Result<> Write(const void* source, std::uint32_t count);
    /// Sets the position to `offset` bytes from the start.
    Result<> Seek(std::uint64_t offset);
    /// The position; invalid when not open.
    checked_value<std::uint64_t> Tell() const;
    /// The length, from the open file or else from the path; invalid for an empty path or a failing call.
    checked_value<std::uint64_t> Size() const;
    /// Length minus position, 0 when past the end; invalid when not open.
    checked_value<std::uint64_t> Remaining() const;
    /// True only after a read ran into the end; false when not open.
    bool AtEnd() const;
    /// Every byte from the position to the end.
    Result<std::vector<std::uint8_t>> ReadAll();
    /// Closes the file if open, then deletes it.
    Result<> Remove();

    Result<Times> GetFileTime() const;
    Result<> SetFileTime(const Times& times);
    Result<> SetPermissions(std::uint16_t mode);

    /// One value's bytes through `Read` or `Write`, in the object's byte order.
    template <typename T> Result<T> ReadValue();
    template <typename T> Result<> WriteValue(T value);

    /// Any kind of entry exists at the path.
    static bool Exists(const String& path);
    /// A regular file is at the path (after following links): something that reading cannot block on, as it
    /// can on a named pipe or a device.
    static bool IsRegularFile(const String& path);
    static bool IsReadable(const String& path);
    static bool IsWritable(const String& path);
    /// The whole file.
    static Result<std::vector<std::uint8_t>> ReadFile(const String& path);
    /// rename(2): moves the file, replacing an existing destination in one step. Saving safely means
    /// writing a new file beside the old one and renaming it over it.
    static Result<> Rename(const String& from, const String& to);
    /// Saves `count` bytes as the file at `path` in that safe way: they go to ".NAME.saving" in the same
    /// folder, which is renamed over `path` once written and closed, so a full disk or a crash leaves the
    /// previous file whole. On any failure the partial file is removed and the failing step's error returned.
    static Result<> WriteReplacing(const String& path, const void* bytes, std::uint32_t count);
    /// Moves the file or folder into the desktop's Trash. Nothing at the path is a success; a move that
    /// fails is reported (code 6).
    static Result<> MoveToTrash(const String& path);

private:
    String SystemPath() const;

    String path_;
    std::FILE* stream_ = nullptr;
    std::uint32_t openFlags_ = 0;
    bool open_ = false;
    int byteOrder_ = 0;
};

/// A failed file or folder operation: category "File", one of the codes below, and the path it worked on,
/// stored normalised, with the system's error number where the operation recorded one.
class File::Error : public BasicError<File::Error> {
public:
    // Code 1 is not used.
    static constexpr int kCodeSeek = 0; ///< also permissions and times
    static constexpr int kCodeOpen = 2;
    static constexpr int kCodeRead = 3;
    static constexpr int kCodeWrite = 4; ///< also folder creation
    static constexpr int kCodeClose = 5;
    static constexpr int kCodeRemove = 6;
    static constexpr int kCodeRename = 7;

    static String Category() { return String("File"); }

    /// A file operation's error: the path is stored as a file path.
    Error(int code, const char* messageTemplate, const String& path, checked_value<int> systemError = {});
    /// A folder operation's error: the path is stored as a folder path, ending in '/'.
    static Error ForFolder(
        int code, const char* messageTemplate, const String& path, checked_value<int> systemError = {});

    const String& GetPath() const noexcept { return path_; }
    /// The system's errno right after the failing call, where the operation recorded it.
    checked_value<int> GetSystemError() const noexcept { return systemError_; }

private:
    struct StoredPath { };
    Error(StoredPath, int code, const char* messageTemplate, const String& path, checked_value<int> systemError);

    String path_;
    checked_value<int> systemError_;
};

/// Either the value of a successful operation or the error of a failed one. Copies whichever it holds.
template <typename T> class File::Result {
public:
    /// Success with nothing to give back.
    Result() requires std::is_same_v<T, Nothing> : state_(std::in_place_index<0>) { }
    Result(const T& value)
        : state_(std::in_place_index<0>, value)
    {
    }
    Result(T&& value)
        : state_(std::in_place_index<0>, std::move(value))
    {
    }
    Result(const File::Error& error)
        : state_(std::in_place_index<1>, error)
    {
    }

    bool IsOk() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return IsOk(); }

    /// The value; the result must be ok.
    const T& Value() const { return std::get<0>(state_); }
    T& Value() { return std::get<0>(state_); }
    /// A copy of the error; the result must not be ok.
    File::Error GetError() const { return std::get<1>(state_); }

private:
    std::variant<T, File::Error> state_;
};

template <typename T> File::Result<T> File::ReadValue()
{
    T value{};
    if (Result<> read = Read(&value, sizeof(T)); !read)
        return read.GetError();
    return IsLittleEndianMode(byteOrder_) ? value : ReverseBytes(value);
}

template <typename T> File::Result<> File::WriteValue(T value)
{
    const T stored = IsLittleEndianMode(byteOrder_) ? value : ReverseBytes(value);
    return Write(&stored, sizeof(T));
}

} // namespace Util
