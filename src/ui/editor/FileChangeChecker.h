#pragma once

#include "base/Signal.h"
#include "base/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

class SimpleTimer;

/// Watches a fixed list of files by polling their modification times and reports each file whose time moved
/// since the previous poll. A developer aid: the instance reloads itself when one of its resource files changes.
/// Paths whose file is missing when the checker is made are dropped for good. Lives on the thread whose run loop
/// it polls from (the main thread); handlers run inside the poll and may destroy the checker.
class FileChangeChecker {
public:
    /// The time that stands for a file whose times cannot be read.
    static constexpr std::uint32_t kUnreadableTime = 0xFFFFFFFFu;

    FileChangeChecker(unsigned intervalMs, std::vector<String> paths);
    ~FileChangeChecker();
    FileChangeChecker(const FileChangeChecker&) = delete;
    FileChangeChecker& operator=(const FileChangeChecker&) = delete;

    /// Emitted once per poll for every watched file whose modification time differs from the last one seen.
    Signal<const String&>& fileChanged() { return fileChanged_; }

    const std::vector<String>& getWatchedPaths() const { return watchedPaths_; }
    /// One poll over the list; the timer's callback.
    void checkFiles();
    /// The file's modification time in whole seconds, low 32 bits; `kUnreadableTime` when it cannot be read.
    static std::uint32_t getModificationTime(const String& path);

    /// How often the instances poll the files of their reload list.
    static constexpr unsigned kReloadPollMs = 100;
    /// Has every instance made afterwards watch its reload list with a checker of its own. Main thread, while
    /// the module sets itself up.
    static void installForInstances();

private:
    Signal<const String&> fileChanged_;
    std::vector<String> watchedPaths_;
    std::unique_ptr<SimpleTimer> timer_;
    std::vector<std::uint32_t> modificationTimes_;
    // Set by the destructor, so a poll that a handler cut short by destroying the checker stops at once.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace UI
