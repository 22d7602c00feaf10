#include "ContentInstaller.h"

#include "AdapterError.h"
#include "platform/Desktop.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Adapter {

namespace fs = std::filesystem;

namespace {

// What the user's folders hold of the factory's, as we copied it: a line per file, its hash and its name
// below one of the two roots. A file whose contents still have the recorded hash is the factory's own copy,
// which a newer build may replace; any other is the user's.
constexpr const char* kRecordName = ".factory-content";
// Held while one installer works on the user's folders, beside the record.
constexpr const char* kLockName = ".factory-content.lock";
constexpr const char* kContentRoot = "content/";
constexpr const char* kDocumentsRoot = "documents/";
// Recorded for a file that is the user's, or that the user removed: no contents hash to it.
constexpr const char* kUsersOwn = "-";

using Record = std::map<std::string, std::string>;

/// The 64-bit FNV-1a hash of a file's contents, in hexadecimal; empty when it cannot be read.
std::string hashOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::uint64_t hash = 0xcbf29ce484222325ull;
    char buffer[1 << 14];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ std::uint8_t(buffer[i])) * 0x100000001b3ull;
        if (!in)
            break;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

Record readRecord(const fs::path& path)
{
    Record record;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            record[line.substr(tab + 1)] = line.substr(0, tab);
    return record;
}

/// Writes the record beside its name and renames it into place; a record that cannot be written only
/// means that the next run treats the copies as the user's.
void writeRecord(const fs::path& path, const Record& record)
{
    const fs::path partial = path.parent_path() / (path.filename().string() + ".partial");
    {
        std::ofstream out(partial, std::ios::trunc);
        for (const auto& [name, hash] : record)
            out << hash << '\t' << name << '\n';
        if (!out.flush())
            return;
    }
    std::error_code error;
    fs::rename(partial, path, error);
    if (error)
        fs::remove(partial, error);
}

/// Keeps other installers out of the user's folders while it is held. Two instances started at once in a
/// fresh home would otherwise copy into the same hidden folders, each removing what the other had begun, and
/// one would start without its content. The second waits, then finds the content in place. The file stays
/// (removing it would let a third installer lock a file of another name); the system frees the lock should
/// the process end while holding it. Where the file cannot be made, the install goes on unlocked and says
/// what it could not copy as before.
class InstallLock {
public:
    explicit InstallLock(const fs::path& folder)
    {
        std::error_code error;
        fs::create_directories(folder, error);
        descriptor_ = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor_ >= 0)
            while (::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~InstallLock()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

private:
    int descriptor_ = -1;
};

/// "a", "a and b", "a, b and c".
std::string spokenList(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

/// The copies from the factory folder that failed. Where the command can do its work without them, they are
/// said in one line once all were tried: they mostly share a cause (a folder that cannot be written), and
/// a line for each would bury the command's own output. Otherwise the first one throws.
class Failures {
public:
    Failures(const fs::path& factoryFolder, std::string* notInstalled)
        : factoryFolder_(factoryFolder)
        , notInstalled_(notInstalled)
    {
    }

    void add(const fs::path& target)
    {
        targets_.push_back(target);
        if (!notInstalled_)
            throw AdapterError(line());
    }

    /// Gives `notInstalled` the line, or empty when everything was copied.
    void tell() const
    {
        if (notInstalled_)
            *notInstalled_ = targets_.empty() ? std::string() : line();
    }

private:
    /// "cannot copy Tessaly Help.pdf and Global Presets into /…/Documents/Halvorn/Tessaly from /…/Content;
    /// check that /…/Documents/Halvorn/Tessaly is writable", each folder once.
    std::string line() const
    {
        std::vector<fs::path> folders;
        for (const fs::path& target : targets_)
            if (std::find(folders.begin(), folders.end(), target.parent_path()) == folders.end())
                folders.push_back(target.parent_path());
        std::vector<std::string> parts;
        for (const fs::path& folder : folders) {
            std::vector<std::string> names;
            for (const fs::path& target : targets_)
                if (target.parent_path() == folder)
                    names.push_back(target.filename().string());
            parts.push_back(spokenList(names) + " into " + folder.string());
        }
        std::vector<std::string> folderNames;
        for (const fs::path& folder : folders)
            folderNames.push_back(folder.string());
        return "cannot copy " + spokenList(parts) + " from " + factoryFolder_.string() + "; check that "
            + spokenList(folderNames) + (folders.size() == 1 ? " is" : " are") + " writable";
    }

    fs::path factoryFolder_;
    std::string* notInstalled_;
    std::vector<fs::path> targets_;
};

/// Copies `source` onto `target` through a hidden file beside it renamed into place, so the user never
/// sees half a document. False when it could not.
bool copyFile(const fs::path& source, const fs::path& target, Failures& failures)
{
    std::error_code error;
    const fs::path parent = target.parent_path();
    const fs::path partial = parent / ("." + target.filename().string() + ".partial");
    fs::create_directories(parent, error);
    fs::remove(partial, error);
    error.clear();
    fs::copy_file(source, partial, error);
    if (!error)
        fs::rename(partial, target, error);
    if (error) {
        fs::remove(partial, error);
        failures.add(target);
        return false;
    }
    return true;
}

/// Brings one factory file to the user: copied where it is missing (unless the record says the user removed
/// it and `restoreRemoved` is false), replaced where the user's is the factory's own older copy, and left
/// alone where the user changed it. Where no record was kept yet (`adopting`), only a file just like the
/// factory's is known to be its copy; a missing or different one is taken as the user's choice. True when
/// it copied.
bool refreshFile(const fs::path& source, const fs::path& target, const std::string& key, Record& record,
    bool restoreRemoved, bool adopting, Failures& failures)
{
    const std::string sourceHash = hashOf(source);
    if (sourceHash.empty())
        return false;
    const auto recorded = record.find(key);
    std::error_code error;
    const bool present = fs::exists(target, error);
    const std::string targetHash = present ? hashOf(target) : std::string();
    if (present && targetHash == sourceHash) {
        record[key] = sourceHash;
        return false;
    }
    // Missing: copied, unless the user removed it. Present and different: replaced only where it is still
    // the factory's own older copy.
    const bool known = recorded != record.end();
    const bool copy = present ? known && recorded->second == targetHash : restoreRemoved || (!known && !adopting);
    if (!copy) {
        if (adopting || !present)
            record.emplace(key, kUsersOwn);
        return false;
    }
    if (!copyFile(source, target, failures))
        return false;
    record[key] = sourceHash;
    return true;
}

/// Every regular file below `folder`, by its path relative to it, in a steady order.
std::vector<fs::path> filesBelow(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            files.push_back(fs::relative(it->path(), folder, error));
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::string ContentInstaller::UserContentFolder()
{
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = fs::path(home) / ".local" / "share";
    else
        throw AdapterError("neither XDG_DATA_HOME nor HOME is set; set one so that Tessaly can keep its content");
    return (data / "Halvorn" / "Tessaly").string() + "/";
}

std::string ContentInstaller::UserPresetFolder()
{
    // The same look-up as the module's own documents folder, so that the browser lists what is installed here.
    std::string documents = Platform::Desktop::userFolder("XDG_DOCUMENTS_DIR");
    if (documents.empty()) {
        const std::string home = Platform::Desktop::homeFolder();
        if (home.empty())
            throw AdapterError(
                "neither XDG_DOCUMENTS_DIR nor HOME is set; set one so that Tessaly can keep its presets");
        documents = home + "/Documents";
    }
    return (fs::path(documents) / "Halvorn" / "Tessaly" / "Global Presets").string() + "/";
}

std::vector<std::string> ContentInstaller::InstallForUser(const std::string& factoryFolder, std::string* notInstalled)
{
    return InstallMissing(factoryFolder, UserContentFolder(), UserPresetFolder(), notInstalled);
}

std::vector<std::string> ContentInstaller::InstallMissing(const std::string& factoryFolder,
    const std::string& userFolder, const std::string& presetFolder, std::string* notInstalled)
{
    std::vector<std::string> copied;
    Failures failures(factoryFolder, notInstalled);
    std::error_code error;
    if (!fs::is_directory(factoryFolder, error)) {
        failures.tell();
        return copied;
    }

    const InstallLock lock(userFolder);
    // "<documents>/Halvorn/Tessaly/" is the parent of the preset folder.
    const fs::path documents = fs::path(presetFolder).parent_path().parent_path();
    const fs::path recordPath = fs::path(userFolder) / kRecordName;
    const bool adopting = !fs::exists(recordPath, error);
    Record record = readRecord(recordPath);
    const Record before = record;
    const auto keyOf = [&documents, &userFolder](const fs::path& target) {
        std::error_code relativeError;
        const fs::path inContent = fs::relative(target, userFolder, relativeError);
        if (!relativeError && !inContent.empty() && *inContent.begin() != "..")
            return kContentRoot + inContent.generic_string();
        return kDocumentsRoot + fs::relative(target, documents, relativeError).generic_string();
    };

    std::vector<fs::directory_entry> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(factoryFolder, error))
        if (entry.is_directory())
            folders.push_back(entry);
    std::sort(folders.begin(), folders.end());
    for (const fs::directory_entry& entry : folders) {
        const std::string name = entry.path().filename().string();
        if (name == kFactoryHelpFolderName) {
            // The guide is wanted in both places, so a copy removed from one comes back.
            bool any = false;
            for (const fs::path& file : filesBelow(entry.path()))
                for (const fs::path& destination : {documents, fs::path(userFolder)})
                    any = refreshFile(entry.path() / file, destination / file.filename(),
                              keyOf(destination / file.filename()), record, true, adopting, failures)
                        || any;
            if (any)
                copied.push_back(name);
            continue;
        }
        const bool presets = name == kFactoryPresetFolderName;
        const fs::path target = presets ? fs::path(presetFolder).parent_path() : fs::path(userFolder) / name;
        if (fs::exists(target, error)) {
            // A folder the user has gets the factory's newer files in place of its own older copies, and the
            // factory's new files; what the user changed or removed stays so.
            bool any = false;
            for (const fs::path& file : filesBelow(entry.path()))
                any = refreshFile(
                          entry.path() / file, target / file, keyOf(target / file), record, false, adopting, failures)
                    || any;
            if (any)
                copied.push_back(name);
            continue;
        }
        // Copy into a hidden sibling and rename, so that a folder the user sees is always complete.
        const fs::path parent = target.parent_path();
        const fs::path partial = parent / ("." + target.filename().string() + ".partial");
        fs::remove_all(partial, error);
        fs::create_directories(parent, error);
        fs::copy(entry.path(), partial, fs::copy_options::recursive, error);
        if (!error)
            fs::rename(partial, target, error);
        if (error) {
            fs::remove_all(partial, error);
            failures.add(target);
            continue;
        }
        for (const fs::path& file : filesBelow(target))
            record[keyOf(target / file)] = hashOf(target / file);
        copied.push_back(name);
    }
    if (record != before) {
        fs::create_directories(userFolder, error);
        writeRecord(recordPath, record);
    }
    failures.tell();
    return copied;
}

} // namespace Adapter
