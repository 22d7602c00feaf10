#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Adapter {

/// A file written under a hidden name beside its target and renamed onto it only when kept, so that a
/// failure or an interruption leaves the target as it was. Dropped without `keep`, the hidden file goes.
/// One thread.
class FileBeside {
public:
    /// Makes the hidden file; throws AdapterError when the target's folder cannot take it.
    explicit FileBeside(const std::string& target);
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    const std::string& path() const { return temporary_; }
    /// Renames the hidden file onto the target; throws AdapterError, changing nothing, when it cannot.
    void keep();

    /// Writes `bytes` to the hidden file, whole; throws AdapterError when the disk refuses them.
    void write(const std::vector<std::uint8_t>& bytes) const;

    /// Throws AdapterError unless a file could later be written beside `target` (its folder exists and is
    /// writable). Nothing is created.
    static void CheckWritable(const std::string& target, const char* role);

    /// A whole file; throws AdapterError naming `role` when it cannot be read.
    static std::vector<std::uint8_t> ReadAll(const std::string& path, const char* role);

private:
    std::string target_;
    std::string temporary_;
    bool kept_ = false;
};

} // namespace Adapter
