#pragma once

#include "base/File.h"
#include "base/String.h"

#include <vector>

namespace Util {

/// Operations on folder paths: existence, creation, times and sorted listings filtered by a simple pattern.
/// Errors carry the path in its folder form. No state; any thread.
class Folder {
public:
    /// A folder (not a file) exists at the path; any problem reads as false.
    static bool Exists(const String& path);

    /// Makes the folder, and with `recursive` every missing level above it ("~/" counts as the home folder).
    /// The value is true when the folder was made, false when it was there already. Unless a folder exists at
    /// the path afterwards the result is an error (code 4), also when a file holds the name.
    static File::Result<bool> Create(const String& path, bool recursive);

    static File::Result<File::Times> GetFolderTime(const String& path);
    static File::Result<> SetFolderTime(const String& path, const File::Times& times);

    /// Names of the regular files in `folder` (of every entry with `allEntries`) that match `pattern`, added
    /// to `out` (emptied first unless `append`), and the whole of `out` then sorted by bytes.
    ///
    /// A pattern holds at most one '*': the names that begin with what comes before it and end with what comes
    /// after it match, ignoring ASCII case. Without a '*' the names that begin with the pattern match; an empty
    /// pattern matches everything.
    static void ListFiles(
        const String& folder, std::vector<String>& out, const String& pattern, bool append, bool allEntries);
    /// As `ListFiles`, for a folder path used as given.
    static void ListEntries(
        const String& folder, std::vector<String>& out, const String& pattern, bool append, bool allEntries);
    /// The entries that are not regular files: folders, and whatever else a listing holds.
    static void ListFolders(const String& folder, std::vector<String>& out, const String& pattern, bool append);

    /// Whether `name` matches `pattern` by the rules of the listings.
    static bool MatchesPattern(const String& name, const String& pattern);
};

} // namespace Util
