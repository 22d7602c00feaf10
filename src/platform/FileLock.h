#pragma once

#include <string>

namespace Platform {

/// Holds an exclusive advisory lock on a lock file for as long as it lives, so that cooperating processes take
/// turns at a read-modify-write of the file beside it. The lock file is created when missing and left in place
/// afterwards: removing it would let a waiting process lock a file that nobody else can see any more.
///
/// Waits until the lock is granted. Any thread; one object per thread and lock.
class FileLock {
public:
    explicit FileLock(const std::string& lockFilePath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// False when the lock file could not be opened or locked; the caller then goes on unprotected or gives up.
    bool isLocked() const noexcept { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

} // namespace Platform
