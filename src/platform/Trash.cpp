#include "platform/Trash.h"

#include "platform/Desktop.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Trash {

namespace {

constexpr unsigned kTrashFolderMode = 0700;
constexpr int kMaximumNameAttempts = 10000;

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The record holds the original location as a URI path: everything but the unreserved bytes and '/' escaped.
std::string escapePath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const unsigned char byte : path) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/';
        if (plain) {
            escaped += char(byte);
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

std::string localDeletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

int makeFolderIfMissing(const std::string& path)
{
    if (::mkdir(path.c_str(), kTrashFolderMode) == 0 || errno == EEXIST) {
        struct stat info { };
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return 0;
        return ENOTDIR;
    }
    return errno;
}

// Missing parents are made too, so that a fresh home gets its Trash; a missing folder must never be mistaken for
// a missing item.
int makeTrashFolders(const std::string& trash)
{
    for (std::size_t slash = trash.find('/', 1); slash != std::string::npos; slash = trash.find('/', slash + 1)) {
        const std::string level = trash.substr(0, slash);
        if (::mkdir(level.c_str(), kTrashFolderMode) != 0 && errno != EEXIST)
            return errno == ENOENT ? ENOTDIR : errno;
    }
    if (int error = makeFolderIfMissing(trash))
        return error;
    if (int error = makeFolderIfMissing(trash + "/files"))
        return error;
    return makeFolderIfMissing(trash + "/info");
}

// Nearest existing ancestor (or the path itself) and its device, for a Trash folder that may not exist yet.
bool deviceOfExisting(std::string path, dev_t& device)
{
    for (;;) {
        struct stat info { };
        if (::stat(path.c_str(), &info) == 0) {
            device = info.st_dev;
            return true;
        }
        if (path == "/")
            return false;
        path = parentOf(path);
    }
}

// The top of the mounted volume that holds `path`: the last ancestor on the same device.
std::string volumeTop(const std::string& path, dev_t device)
{
    std::string top = parentOf(path);
    while (top != "/") {
        const std::string up = parentOf(top);
        struct stat info { };
        if (::stat(up.c_str(), &info) != 0 || info.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// A volume's shared ".Trash" counts only as a real folder with the sticky bit, never as a link.
std::string volumeTrash(const std::string& top, std::string& recordedPrefix)
{
    const std::string base = top == "/" ? std::string() : top;
    recordedPrefix = base + "/";
    const std::string uid = std::to_string(::getuid());
    const std::string shared = base + "/.Trash";
    struct stat info { };
    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        const std::string own = shared + "/" + uid;
        if (makeTrashFolders(own) == 0)
            return own;
    }
    return base + "/.Trash-" + uid;
}

std::string candidateName(const std::string& name, int attempt)
{
    if (attempt == 0)
        return name;
    const std::size_t dot = name.find_last_of('.');
    const std::string suffix = " " + std::to_string(attempt + 1);
    if (dot == std::string::npos || dot == 0)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// The record is made with O_EXCL: whoever creates it owns the name, so two programs trashing items of the same
// name never overwrite each other's entry.
int reserveRecord(
    const std::string& trash, const std::string& name, const std::string& recordedPath, std::string& chosen)
{
    const std::string contents
        = "[Trash Info]\nPath=" + escapePath(recordedPath) + "\nDeletionDate=" + localDeletionDate() + "\n";
    for (int attempt = 0; attempt < kMaximumNameAttempts; ++attempt) {
        const std::string candidate = candidateName(name, attempt);
        const std::string record = trash + "/info/" + candidate + ".trashinfo";
        const int descriptor = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return errno == ENOENT ? ENOTDIR : errno;
        }
        struct stat existing { };
        if (::lstat((trash + "/files/" + candidate).c_str(), &existing) == 0) {
            // An item without its record: leave it alone and take the next name.
            ::close(descriptor);
            ::unlink(record.c_str());
            continue;
        }
        const ssize_t written = ::write(descriptor, contents.data(), contents.size());
        const int writeError = errno;
        if (::close(descriptor) != 0 || written != ssize_t(contents.size())) {
            ::unlink(record.c_str());
            return written < 0 ? writeError : EIO;
        }
        chosen = candidate;
        return 0;
    }
    return EEXIST;
}

int moveInto(const std::string& trash, const std::string& path, const std::string& recordedPath)
{
    if (int error = makeTrashFolders(trash))
        return error;
    std::string name;
    if (int error = reserveRecord(trash, lastComponent(path), recordedPath, name))
        return error;
    if (::rename(path.c_str(), (trash + "/files/" + name).c_str()) != 0) {
        const int error = errno;
        ::unlink((trash + "/info/" + name + ".trashinfo").c_str());
        return error;
    }
    return 0;
}

} // namespace

std::string homeTrashFolder()
{
    const std::string data = Desktop::baseFolder("XDG_DATA_HOME", "/.local/share");
    return data.empty() ? std::string() : data + "/Trash/";
}

int moveToTrash(const std::string& givenPath)
{
    std::string path = givenPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path.front() != '/' || path == "/")
        return EINVAL;

    struct stat item { };
    if (::lstat(path.c_str(), &item) != 0)
        return errno;

    const std::string home = homeTrashFolder();
    dev_t homeDevice{};
    if (!home.empty() && deviceOfExisting(home, homeDevice) && homeDevice == item.st_dev) {
        // Never throw the Trash into itself.
        const std::string trash = home.substr(0, home.size() - 1);
        if (path == trash || path.compare(0, home.size(), home) == 0)
            return EINVAL;
        return moveInto(trash, path, path);
    }

    // Another volume: its own Trash, which records paths relative to the volume's top.
    std::string prefix;
    const std::string top = volumeTop(path, item.st_dev);
    const std::string trash = volumeTrash(top, prefix);
    if (path.compare(0, trash.size(), trash) == 0)
        return EINVAL;
    return moveInto(trash, path, path.substr(prefix.size()));
}

} // namespace Platform::Trash
