#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Adapter {

/// A file written under a hidden name beside its target and renamed onto it only when kept, so that a
/// failure or an interruption leaves the target as it was. Dropped without `keep`, the hidden file goes,
/// and so it does when SIGINT or SIGTERM stops the program first. The file gets the mode of the target
/// it replaces, or that of any new file. Main thread.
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

    /// Writes `bytes` to the hidden file, whole; throws AdapterError when the disk refuses them.
    void write(const std::vector<std::uint8_t>& bytes) const;

    /// Throws AdapterError unless a file could later be written beside `target` (its folder exists and is
    /// writable). Nothing is created.
    static void CheckWritable(const std::string& target, const char* role);

    /// A whole file; throws AdapterError naming `role` when it cannot be read.
    static std::vector<std::uint8_t> ReadAll(const std::string& path, const char* role);

private:
    /// Takes the hidden file off the list that an interruption removes.
    void forget();

    std::string target_;
    std::string temporary_;
    int unfinished_ = -1; ///< this file's entry on that list, if it has one
    bool kept_ = false;
};

} // namespace Adapter
