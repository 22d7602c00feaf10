#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

/// Thin wrappers over the file and folder calls of the operating system. Paths are passed exactly as given:
/// normalising them is the caller's business. Every call that can fail returns the system error number
/// (0 on success) or fills one in, so callers can report it; nothing throws and nothing keeps state.
/// Any thread.
namespace Platform::FileSystem {

/// How `openStream` opens a file. The access and the creation flags map onto open(2).
struct OpenRequest {
    bool read = true;
    bool write = false;
    bool create = false;
    bool truncate = false;
    bool append = false;
    bool exclusive = false;
};

/// Opens `path` with open(2) (permission bits 0666 before the process mask) and attaches a buffered stream with
/// the fdopen(3) mode `streamMode`. Null on failure, with `errorNumber` set.
std::FILE* openStream(const std::string& path, const OpenRequest& request, const char* streamMode, int& errorNumber);

/// fclose(3); the stream is gone whatever the outcome. Returns 0 or the system error number.
int closeStream(std::FILE* stream);

/// fread(3) in one-byte units. `errorNumber` is the error left after a short read (0 at the end of the file).
std::size_t readStream(std::FILE* stream, void* destination, std::size_t count, int& errorNumber);

/// fwrite(3) in one-byte units; `errorNumber` as for `readStream`.
std::size_t writeStream(std::FILE* stream, const void* source, std::size_t count, int& errorNumber);

/// fseeko(3) from the start. Returns 0 or the system error number.
int seekStream(std::FILE* stream, std::uint64_t offset);

/// ftello(3); empty when the position cannot be had.
std::optional<std::uint64_t> tellStream(std::FILE* stream);

/// The length of the open file, from fstat(2) on its descriptor.
std::optional<std::uint64_t> streamSize(std::FILE* stream);

/// The stream's end-of-file indicator.
bool streamAtEnd(std::FILE* stream);

enum class EntryKind { RegularFile, Folder, Other };

struct EntryStatus {
    EntryKind kind = EntryKind::Other;
    std::uint64_t sizeBytes = 0;
    std::int64_t accessSeconds = 0;
    std::int64_t modificationSeconds = 0;
};

/// stat(2), following symbolic links. Empty when the entry cannot be examined, with `errorNumber` set.
std::optional<EntryStatus> status(const std::string& path, int& errorNumber);
std::optional<EntryStatus> status(const std::string& path);

enum class Access { Exists, Read, Write };

/// access(2) with the given test; true when it returns 0.
bool canAccess(const std::string& path, Access test);

/// remove(3): a file or an empty folder. Returns 0 or the system error number.
int removeEntry(const std::string& path);

/// rename(2), which replaces an existing destination in one step. Returns 0 or the system error number.
int renameEntry(const std::string& from, const std::string& to);

/// utimes(2) with whole seconds. Returns 0 or the system error number.
int setTimes(const std::string& path, std::int64_t accessSeconds, std::int64_t modificationSeconds);

/// chmod(2). Returns 0 or the system error number.
int setPermissions(const std::string& path, unsigned mode);

/// mkdir(2). Returns 0 or the system error number.
int makeFolder(const std::string& path, unsigned mode);

/// Whether a system error number means that an entry of that name exists already.
bool isAlreadyExists(int errorNumber) noexcept;

/// The names in a folder as readdir(3) gives them, "." and ".." included. Empty when the folder cannot be opened,
/// and `opened` then false.
std::vector<std::string> folderEntries(const std::string& path, bool& opened);

/// The current working folder without a trailing separator; empty when getcwd(3) fails.
std::string currentFolder();

} // namespace Platform::FileSystem
