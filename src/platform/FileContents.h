#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

/// Whole-file reading and replacing for small files that must never be seen half written (settings and the
/// like). Any thread; the functions keep no state.

enum class ReadOutcome { Read, Missing, Failed };

/// Reads the whole regular file at `path` into `bytes`. `Missing` when nothing is there; `Failed` when it is not
/// a regular file, cannot be read, or is larger than `maxBytes`. `bytes` is emptied unless the result is `Read`.
ReadOutcome readFileContents(const std::string& path, std::string& bytes, std::uint64_t maxBytes);

/// Writes `bytes` to a new file beside `path`, flushes it to the disk, then renames it over `path`, so that a
/// reader sees either the old file or the new one whole. Missing parent folders are created. Returns false and
/// leaves `path` untouched when any step fails.
bool replaceFileContents(const std::string& path, std::string_view bytes);

/// Flushes the file at `path` to the disk, as the last step before renaming it over the file it replaces:
/// without it a crash soon after the rename can leave an empty file in place of both. False when the file
/// cannot be opened or flushed.
bool syncFile(const std::string& path);

/// Flushes the folder that holds `path`, so that a rename or a new entry in it survives a crash. Best
/// effort: a folder that cannot be opened is left as it is.
void syncFolderOf(const std::string& path);

/// Creates the folder and every missing folder above it. True when the folder exists afterwards.
bool makeFolders(const std::string& path);

/// What identifies one version of a file: a file replaced by `replaceFileContents` gets a new stamp even when
/// its size and time happen to match, because it is a new file.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStamp(const std::string& path);

} // namespace Platform
