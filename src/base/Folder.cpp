#include "base/Folder.h"

#include "base/Path.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>

namespace Util {

namespace fs = Platform::FileSystem;

namespace {

constexpr unsigned kFolderMode = 0755;
constexpr int kMkdirFailed = -1;

std::string withoutTrailingSlashes(const String& path)
{
    std::string text = path.ToStdString();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

File::Error mkdirError(const String& path, int systemError)
{
    return File::Error::ForFolder(File::Error::kCodeWrite, "mkdir() failed with %1/%2", path)
        .AddArg(kMkdirFailed)
        .AddArg(systemError);
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

enum class Keep { RegularFiles, Everything, AllButRegularFiles };

void list(const std::string& openPath, const std::string& entryPrefix, std::vector<String>& out, const String& pattern,
    Keep keep)
{
    bool opened = false;
    const std::vector<std::string> names = fs::folderEntries(openPath, opened);
    for (const std::string& name : names) {
        if (name.empty() || name == "." || name == "..")
            continue;
        const String entryName(name);
        if (!Folder::MatchesPattern(entryName, pattern))
            continue;
        const String full = Path::NormalizeFile(Path::MakeAbsolute(String(entryPrefix + name)));
        // Entries that vanish between the listing and the look-up are skipped.
        const auto entry = fs::status(withoutTrailingSlashes(full));
        if (!entry)
            continue;
        const bool regular = entry->kind == fs::EntryKind::RegularFile;
        if ((keep == Keep::RegularFiles && regular) || keep == Keep::Everything
            || (keep == Keep::AllButRegularFiles && !regular))
            out.push_back(entryName);
    }
}

void sortNames(std::vector<String>& out)
{
    std::sort(out.begin(), out.end(), [](const String& a, const String& b) { return a < b; });
}

} // namespace

bool Folder::Exists(const String& path)
{
    if (path.IsEmpty())
        return false;
    const String normalized = Path::Normalize(path);
    if (!fs::canAccess(normalized.ToStdString(), fs::Access::Exists))
        return false;
    const auto entry = fs::status(withoutTrailingSlashes(normalized));
    return entry && entry->kind == fs::EntryKind::Folder;
}

File::Result<bool> Folder::Create(const String& path, bool recursive)
{
    const String normalized = Path::Normalize(path);
    bool made = true;

    if (!recursive) {
        if (const int error = fs::makeFolder(Path::ExpandHome(normalized).ToStdString(), kFolderMode)) {
            if (!fs::isAlreadyExists(error))
                return mkdirError(path, error);
            made = false;
        }
    } else {
        const std::string text = normalized.ToStdString();
        std::size_t start = 0;
        if (text.rfind("/", 0) == 0)
            start = 1;
        else if (text.rfind("~/", 0) == 0)
            start = 2;
        else
            return File::Error::ForFolder(File::Error::kCodeWrite, "Create() called on invalid path", path);

        // The folder form always ends in '/', so the last level is made like every other.
        for (std::size_t slash = text.find('/', start); slash != std::string::npos; slash = text.find('/', slash + 1)) {
            const String level = Path::ExpandHome(String(text.substr(0, slash)));
            if (Exists(level))
                continue;
            if (const int error = fs::makeFolder(level.ToStdString(), kFolderMode)) {
                if (!fs::isAlreadyExists(error))
                    return mkdirError(path, error);
                made = false;
            } else {
                made = true;
            }
        }
    }

    // A file of that name, or anything else in the way, is a failure: callers go on to put files inside.
    if (!Exists(Path::ExpandHome(normalized)))
        return mkdirError(path, EEXIST);
    return made;
}

File::Result<File::Times> Folder::GetFolderTime(const String& path)
{
    const auto entry = fs::status(Path::Normalize(path).ToStdString());
    if (!entry)
        return File::Error::ForFolder(File::Error::kCodeSeek, "Error getting folder time", path);
    return File::Times{std::int32_t(entry->accessSeconds), std::int32_t(entry->modificationSeconds)};
}

File::Result<> Folder::SetFolderTime(const String& path, const File::Times& times)
{
    if (fs::setTimes(Path::Normalize(path).ToStdString(), times.accessTime, times.modificationTime) != 0)
        return File::Error::ForFolder(File::Error::kCodeSeek, "Error setting folder time", path);
    return {};
}

bool Folder::MatchesPattern(const String& name, const String& pattern)
{
    const std::string_view whole = pattern.IsEmpty() ? std::string_view("*") : pattern.View();
    const std::size_t star = whole.find('*');
    const std::string prefix = lowerAscii(whole.substr(0, star));
    const std::string suffix = star == std::string_view::npos ? std::string() : lowerAscii(whole.substr(star + 1));
    const std::string lower = lowerAscii(name.View());
    // Prefix and suffix may overlap: "a*a" matches "a".
    return lower.size() >= prefix.size() && lower.size() >= suffix.size()
        && lower.compare(0, prefix.size(), prefix) == 0
        && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void Folder::ListFiles(
    const String& folder, std::vector<String>& out, const String& pattern, bool append, bool allEntries)
{
    if (!append)
        out.clear();
    if (!Exists(folder))
        return;
    // Entries are looked up inside the folder's normalised form, which ends in '/', so a caller that leaves
    // the separator off still lists the folder's own entries.
    const std::string normalized = Path::Normalize(folder).ToStdString();
    list(normalized, normalized, out, pattern, allEntries ? Keep::Everything : Keep::RegularFiles);
    sortNames(out);
}

void Folder::ListEntries(
    const String& folder, std::vector<String>& out, const String& pattern, bool append, bool allEntries)
{
    if (!append)
        out.clear();
    const std::string given = folder.ToStdString();
    list(given, given + "/", out, pattern, allEntries ? Keep::Everything : Keep::RegularFiles);
    sortNames(out);
}

void Folder::ListFolders(const String& folder, std::vector<String>& out, const String& pattern, bool append)
{
    if (!append)
        out.clear();
    const std::string given = folder.ToStdString();
    list(given, given + "/", out, pattern, Keep::AllButRegularFiles);
    sortNames(out);
}

} // namespace Util
