#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Adapter {

/// A file written under a hidden name beside its target and renamed onto it only when kept, so that a
/// failure or an interruption leaves the target as it was. Dropped without `keep`, the hidden file goes,
/// and so it does when a signal stops the program first (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, the
/// timers', the user's and the limits'); hidden files of ours that a harder stop left behind are removed
/// from a folder once they are a day old, the next time one is written there.
/// The hidden file is ours alone (0600) while it is written; kept, it has the mode of the target it
/// replaces, or that of any new file. Main thread.
class FileBeside {
public:
    /// Makes the hidden file; throws AdapterError when the target's folder cannot take it.
    explicit FileBeside(const std::string& target);
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    const std::string& path() const { return temporary_; }
    /// Flushes the hidden file to the disk and renames it onto the target, then flushes the folder; throws
    /// AdapterError, changing nothing, when it cannot.
    void keep();

    /// Keeps every file or none: all are flushed before any is renamed, and when a rename fails, the
    /// targets already replaced get their old contents back (or go, where they were new) before the
    /// AdapterError.
    static void KeepAll(std::initializer_list<FileBeside*> files);

    /// Writes `bytes` to the hidden file, whole; throws AdapterError when the disk refuses them.
    void write(const std::vector<std::uint8_t>& bytes) const;

    /// Throws AdapterError unless a file could later be written beside `target` and renamed onto it (its
    /// folder exists and is writable, and `target`, where it exists, is a plain file that we may write and,
    /// in a sticky folder, may replace). Nothing is created.
    static void CheckWritable(const std::string& target, const char* role);

    /// A whole regular file of at most `maxBytes`; throws AdapterError naming `role` when it cannot be
    /// read, is no regular file (a device, a pipe, a folder) or is larger.
    static std::vector<std::uint8_t> ReadAll(const std::string& path, const char* role, std::size_t maxBytes);

    /// True when both names lead to one file (the same device and inode, however they are spelled), or,
    /// where neither exists yet, to the same place.
    static bool SameFile(const std::string& first, const std::string& second);

    /// The hidden files of ours beside any target are named ".NAME" + kHiddenMark + six letters or digits.
    static constexpr const char* kHiddenMark = ".tessaly-partial-";

private:
    /// Takes the hidden file off the list that an interruption removes.
    void forget();

    std::string target_;
    std::string temporary_;
    unsigned mode_ = 0; ///< the mode the kept file gets
    int unfinished_ = -1; ///< this file's entry on that list, if it has one
    bool kept_ = false;
};

} // namespace Adapter
