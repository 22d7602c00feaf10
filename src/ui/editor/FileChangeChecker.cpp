/*
 * Polls a list of files from a timer and emits a signal for each one whose modification time has
 * changed. The constructor drops missing paths and then records a starting time for each path
 * left, so the two lists share indices. installForInstances() hands the plug-in a factory for such
 * checkers.
 */
#include "ui/editor/FileChangeChecker.h"

#include "base/File.h"
#include "base/SimpleTimer.h"
#include "plugin/Plugin.h"

#include <algorithm>

namespace UI {

FileChangeChecker::FileChangeChecker(unsigned intervalMs, std::vector<String> paths)
    : watchedPaths_(std::move(paths))
{
    // The timer first fires at the loop's next pass; the lists below are complete long before that.
    timer_ = std::make_unique<SimpleTimer>(
        [this] { checkFiles(); }, static_cast<int>(intervalMs), SimpleTimer::LockMode::Wait, nullptr);
    std::erase_if(watchedPaths_, [](const String& path) { return !Util::File::Exists(path); });
    modificationTimes_.reserve(watchedPaths_.size());
    for (const String& path : watchedPaths_)
        modificationTimes_.push_back(getModificationTime(path));
}

FileChangeChecker::~FileChangeChecker()
{
    *alive_ = false;
    timer_.reset();
}

void FileChangeChecker::checkFiles()
{
    // This copy keeps the flag readable after a handler has destroyed the checker and its members.
    const std::shared_ptr<bool> alive = alive_;
    for (std::size_t i = 0; i < watchedPaths_.size(); ++i) {
        const std::uint32_t time = getModificationTime(watchedPaths_[i]);
        // Any difference counts, including an older time. A deleted file is reported once, as its
        // time becomes kUnreadableTime, and again when it returns.
        if (time != modificationTimes_[i]) {
            // Stored before the emission: a handler that polls again sees this change as seen.
            modificationTimes_[i] = time;
            const String path = watchedPaths_[i];
            fileChanged_.emit(path);
            if (!*alive)
                return;
        }
    }
}

std::uint32_t FileChangeChecker::getModificationTime(const String& path)
{
    const Util::File file(path);
    const auto times = file.GetFileTime();
    if (!times)
        return kUnreadableTime;
    return static_cast<std::uint32_t>(times.Value().modificationTime);
}

void FileChangeChecker::installForInstances()
{
    Plugin::setFileWatchMaker([](std::vector<String> paths, std::function<void(const String&)> changed) {
        auto checker = std::make_shared<FileChangeChecker>(kReloadPollMs, std::move(paths));
        checker->fileChanged().connect(std::move(changed));
        // The void pointer keeps the checker's own deleter, so releasing the last copy ends the
        // polling.
        return std::shared_ptr<void>(std::move(checker));
    });
}

} // namespace UI
