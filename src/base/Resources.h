#pragma once

#include "base/ArrayRef.h"
#include "base/CheckedValue.h"
#include "base/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Util {

/// The program's one registry of resource files (layouts, images, the style sheet, parameter lists), all
/// packed into the archive "resources.resembed" beside the module. The archive is read whole once; look-ups
/// hand out pointers into it, which stay valid until the program unloads.
///
/// For development an override folder can be switched on: a resource is then looked for first as a plain file
/// in that folder, so edits show without a restart. Every version of such a file that was read stays in memory,
/// so pointers handed out earlier keep pointing at the bytes they pointed at.
///
/// Resource bytes are not zero-terminated. Any thread; the registry's own lock keeps look-ups and set-up apart.
class Resources {
public:
    struct OverrideFolder {
        String folder;
        bool enabled = false;
    };

    /// The largest archive that is loaded.
    static constexpr std::uint64_t kMaxArchiveBytes = 100000000;

    /// The program's registry, made on first use.
    static Resources& Instance();

    /// An empty, unloaded registry; the program uses `Instance`, tests make their own.
    Resources();
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    /// Loads `name` (default "resources.resembed") from "Contents/Resources/" and then "Resources/" below `base`;
    /// when both exist, the second is kept. Once an archive is loaded, later calls change nothing and give true.
    /// False, and still unloaded, when neither exists or either cannot be read, is larger than
    /// `kMaxArchiveBytes`, or holds an index that does not fit inside it.
    bool SetBaseLocation(const String& base, checked_value<String> name = {});
    bool IsLoaded() const;

    /// Takes over the folder and the flag; versions read before stay cached.
    void SetOverrideFolder(const OverrideFolder& override);
    OverrideFolder GetOverrideFolder() const;

    /// The bytes of a named resource, or null and 0 when there is none (an absent name is not an error).
    void Lookup(const String& name, const std::uint8_t*& data, std::uint32_t& size);
    array_ref<std::uint8_t> Find(const String& name);

    /// The names in the archive's index, in name order. Override files are not listed.
    std::vector<String> GetNames() const;

private:
    struct Entry {
        std::int32_t offset = 0;
        std::int32_t size = 0;
    };
    using Index = std::map<String, Entry>;

    static bool ParseIndex(const std::vector<std::uint8_t>& archive, Index& index);
    /// An override file's current bytes, or null to fall back on the archive. Called under the lock.
    const std::vector<std::uint8_t>* LookupOverride(const String& name);

    mutable std::mutex mutex_;
    const std::uint8_t* data_ = nullptr;
    std::vector<std::uint8_t> archive_;
    Index index_;
    OverrideFolder override_;
    // Per name, every version read, by modification time in whole seconds.
    std::map<String, std::map<std::int32_t, std::vector<std::uint8_t>>> overrideCache_;
};

} // namespace Util
