/*
 * Takes an flock on the lock file in the constructor and gives it up by closing the descriptor in
 * the destructor.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

namespace {
constexpr mode_t kLockFileMode = 0600;
}

FileLock::FileLock(const std::string& lockFilePath)
{
    const int fd = ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLockFileMode);
    if (fd < 0)
        return;
    int result = 0;
    // A signal can interrupt the wait before the lock is granted, so waiting resumes.
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return;
    }
    descriptor_ = fd;
}

FileLock::~FileLock()
{
    if (descriptor_ >= 0) {
        // Closing the last descriptor of the open file releases the lock.
        ::close(descriptor_);
    }
}

} // namespace Platform
