#include "base/Resources.h"

#include "base/File.h"
#include "base/Folder.h"
#include "base/Path.h"

#include <cstring>

namespace Util {

namespace {

constexpr const char* kDefaultArchiveName = "resources.resembed";
// Where the archive may lie below the base folder, in the order tried; a later find replaces an earlier one.
constexpr const char* kArchivePrefixes[] = {"Contents/Resources/", "Resources/"};
constexpr std::size_t kOffsetAndSizeBytes = 8;

std::int32_t readLittleEndian32(const std::uint8_t* bytes)
{
    const std::uint32_t value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
        | std::uint32_t(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

// Reads a whole file and its modification time (0 when the time cannot be had). False when it cannot be read.
bool readWithTime(const String& path, std::vector<std::uint8_t>& bytes, std::int32_t& modificationTime)
{
    File file(path);
    if (!file.Open(File::OpenRead))
        return false;
    const checked_value<std::uint64_t> remaining = file.Remaining();
    if (!remaining.m_bValid || remaining.m_val > Resources::kMaxArchiveBytes)
        return false;
    File::Result<std::vector<std::uint8_t>> read = file.ReadAll();
    if (!read)
        return false;
    const File::Result<File::Times> times = file.GetFileTime();
    modificationTime = times ? times.Value().modificationTime : 0;
    bytes = std::move(read.Value());
    return true;
}

std::int32_t modificationTimeOf(const String& path)
{
    File file(path);
    if (!file.Open(File::OpenRead))
        return 0;
    const File::Result<File::Times> times = file.GetFileTime();
    return times ? times.Value().modificationTime : 0;
}

// Resource names are relative paths inside the override folder; anything that could step out of it is not a
// name we look for there.
bool staysInsideFolder(const String& name)
{
    const std::string_view text = name.View();
    if (text.empty() || text.front() == '/' || text.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (text.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

Resources& Resources::Instance()
{
    static Resources registry;
    return registry;
}

Resources::Resources() = default;
Resources::~Resources() = default;

bool Resources::SetBaseLocation(const String& base, checked_value<String> name)
{
    std::lock_guard lock(mutex_);
    if (data_)
        return true;

    if (base.IsEmpty())
        return false;
    const String folder = Path::MakeFolder(base);
    const String archiveName = name.m_bValid ? name.m_val : String(kDefaultArchiveName);
    std::vector<std::uint8_t> bytes;
    bool found = false;
    for (const char* prefix : kArchivePrefixes) {
        const String path = Path::Join(folder, String(prefix) + archiveName);
        if (!File::Exists(path))
            continue;
        File file(path);
        if (!file.Open(File::OpenRead))
            return false;
        const checked_value<std::uint64_t> size = file.Size();
        if (!size.m_bValid || size.m_val > kMaxArchiveBytes)
            return false;
        File::Result<std::vector<std::uint8_t>> read = file.ReadAll();
        if (!read)
            return false;
        bytes = std::move(read.Value());
        found = true;
    }

    // The bytes and their index are taken over together, or not at all, so a failure leaves the registry
    // unloaded for a later call to try again.
    Index index;
    if (!found || !ParseIndex(bytes, index))
        return false;
    archive_ = std::move(bytes);
    index_ = std::move(index);
    // An archive always holds at least the byte that ends its index, so the pointer is never null once loaded.
    data_ = archive_.data();
    return true;
}

bool Resources::IsLoaded() const
{
    std::lock_guard lock(mutex_);
    return data_ != nullptr;
}

bool Resources::ParseIndex(const std::vector<std::uint8_t>& archive, Index& index)
{
    index.clear();
    const std::size_t length = archive.size();
    std::size_t position = 0;
    for (;;) {
        // The index must end with an empty name inside the file.
        if (position >= length)
            return false;
        if (archive[position] == 0)
            return true;
        const void* terminator = std::memchr(archive.data() + position, 0, length - position);
        if (!terminator)
            return false;
        const std::size_t nameEnd = static_cast<const std::uint8_t*>(terminator) - archive.data();
        if (length - (nameEnd + 1) < kOffsetAndSizeBytes)
            return false;
        const std::uint8_t* numbers = archive.data() + nameEnd + 1;
        Entry entry{readLittleEndian32(numbers), readLittleEndian32(numbers + 4)};
        if (entry.offset < 0 || entry.size < 0 || std::uint64_t(entry.offset) + std::uint64_t(entry.size) > length)
            return false;
        // A later entry of the same name replaces the earlier one.
        index[String::FromBytes(archive.data() + position, nameEnd - position)] = entry;
        position = nameEnd + 1 + kOffsetAndSizeBytes;
    }
}

void Resources::SetOverrideFolder(const OverrideFolder& override)
{
    std::lock_guard lock(mutex_);
    override_ = override;
}

Resources::OverrideFolder Resources::GetOverrideFolder() const
{
    std::lock_guard lock(mutex_);
    return override_;
}

const std::vector<std::uint8_t>* Resources::LookupOverride(const String& name)
{
    if (!override_.enabled || !staysInsideFolder(name) || !Folder::Exists(override_.folder))
        return nullptr;
    const String path = Path::Join(Path::MakeFolder(override_.folder), name);

    auto cached = overrideCache_.find(name);
    if (cached == overrideCache_.end()) {
        if (!File::Exists(path))
            return nullptr;
    } else {
        auto version = cached->second.find(modificationTimeOf(path));
        if (version != cached->second.end())
            return version->second.empty() ? nullptr : &version->second;
    }

    std::vector<std::uint8_t> bytes;
    std::int32_t modificationTime = 0;
    if (!readWithTime(path, bytes, modificationTime))
        return nullptr;
    // An earlier read under the same time stays in place: a pointer may be out to it.
    auto& versions = overrideCache_[name];
    const auto [version, added] = versions.try_emplace(modificationTime, std::move(bytes));
    return version->second.empty() ? nullptr : &version->second;
}

void Resources::Lookup(const String& name, const std::uint8_t*& data, std::uint32_t& size)
{
    data = nullptr;
    size = 0;
    if (name.IsEmpty())
        return;
    std::lock_guard lock(mutex_);
    if (const std::vector<std::uint8_t>* file = LookupOverride(name)) {
        data = file->data();
        size = static_cast<std::uint32_t>(file->size());
        return;
    }
    if (!data_)
        return;
    const auto entry = index_.find(name);
    if (entry == index_.end())
        return;
    // The index was checked against the archive's length when it was loaded.
    data = data_ + entry->second.offset;
    size = static_cast<std::uint32_t>(entry->second.size);
}

array_ref<std::uint8_t> Resources::Find(const String& name)
{
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    Lookup(name, data, size);
    return size ? array_ref<std::uint8_t>(data, size) : array_ref<std::uint8_t>();
}

std::vector<String> Resources::GetNames() const
{
    std::lock_guard lock(mutex_);
    std::vector<String> names;
    names.reserve(index_.size());
    for (const auto& entry : index_)
        names.push_back(entry.first);
    return names;
}

} // namespace Util
