#pragma once

#include "base/CheckedValue.h"
#include "base/CriticalSection.h"
#include "base/String.h"

#include <cstdint>
#include <cstdio>

namespace Kestrel {

/// A file of the clip library: a C stream with its own record of the file's length and position, so that reads
/// can be positioned, writes go to the end and the stream's switches between reading and writing are handled
/// in one place. Clips use it for their scratch and data files, and each clip decoder for its source.
/// Every operation takes the object's own recursive lock, so any thread may call it; the clip library calls it
/// with the clip's and the decoder's locks held (in that order). The object never deletes its file.
class File {
public:
    /// Bits of the mode given to `Open`.
    enum Mode : int {
        ModeRead = 1,
        ModeWrite = 2,
        ModeReadWrite = 4, ///< keeps the contents; a missing file is created
        ModeAppend = 8, ///< writes go to the end; keeps the contents unless `ModeTruncate` is given
        ModeTruncate = 16,
        ModeText = 32,
        /// Read and write a file that must not exist yet, made private to the user (0600). A symbolic link or
        /// any other entry at the path makes the open fail with EEXIST, which is how scratch files in shared
        /// folders stay ours.
        ModeCreateNew = 64,
    };

    /// A block of bytes to write.
    struct Block {
        const void* data = nullptr;
        uint64_t length = 0;
    };

    /// Opens the path with `mode`; `opened` receives the result, `error` (may be null) the errno of a failure.
    File(const String& path, bool& opened, int mode, int* error);
    /// Closes the stream; the file stays on disk.
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    /// Closes any open stream first. False for an empty path or a failing open (errno into `error`).
    bool Open(int mode, int* error);
    /// True when nothing was open or the stream closed cleanly.
    bool Close();
    /// Moves the stream to `offset` bytes from the start.
    bool Seek(uint64_t offset);

    /// Reads exactly `count` bytes, at `position` when it is set, else where the stream stands.
    virtual bool Read(uint32_t count, void* buffer, checked_value<uint64_t> position, int* error);
    /// Writes `count` bytes at the end of the file.
    virtual bool Write(uint32_t count, const void* buffer, int* error);
    /// Writes a block at `offset`; refused in append mode.
    virtual bool WriteAt(const Block& block, uint64_t offset, int* error);
    /// Writes `count` bytes at the end of the file; `offset` receives where they start.
    virtual bool Append(uint32_t count, const void* buffer, uint64_t& offset, int* error);
    /// Lengthens the file by `extra` bytes (of zeros); `oldSize` receives the length before.
    virtual bool Grow(uint64_t extra, uint64_t& oldSize);
    /// Cuts or lengthens the file to `newSize` bytes.
    virtual bool SetSize(uint64_t newSize);

    const String& GetPath() const noexcept { return path_; }
    /// The length as this object tracks it: from the system at open, then grown by writes.
    uint64_t GetSize();
    uint64_t GetPosition();
    bool IsOpen();
    /// Replaces the path used by the next `Open`; an open stream stays as it is.
    void SetPath(const String& path);

private:
    enum class LastOperation : int { Read = 0, Write = 1, Seek = 2 };

    bool seekLocked(uint64_t offset, int* error);
    bool flushLocked(int* error);

    Atomic::CriticalSection lock_;
    String path_;
    bool appendMode_ = false;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    std::FILE* stream_ = nullptr;
    LastOperation lastOperation_ = LastOperation::Seek;
};

} // namespace Kestrel
