#pragma once

#include "base/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Util {

class SettingsStore;

/// Typed, named settings of one settings domain (for example "com.halvorn", shared by all of the maker's
/// products). Keys are paths of names separated by "/", so settings form groups that can be listed; a doubled
/// "/" counts as one.
///
/// Each type keeps one stored form, which other versions of the program read too: strings as text; booleans,
/// 32-bit and unsigned integers as 32-bit numbers (unsigned by its bits); 64-bit integers as 64-bit numbers;
/// floats as eight bytes of data (four zero bytes, then the float little-endian); byte blocks as data. A
/// getter gives its default when the key is missing or holds another form; setters never fail.
///
/// Objects of one domain share their values within the process at once; `Synchronize` (also run by the
/// destructor) writes this process's changes and takes in other processes' changes. Values set "for host"
/// belong to this machine only and are read before the others.
///
/// Any thread; one object may be used by several threads, the shared store serialises them.
class ConfigFile {
public:
    explicit ConfigFile(const String& domain);
    virtual ~ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    virtual String GetDomain() const;

    /// The names of the groups directly below `path` (ASCII case ignored), sorted, each once.
    virtual void GetGroups(std::vector<String>& out, const String& path) const;
    /// The names of the keys directly in `path` (ASCII case ignored); the top level for an empty path.
    virtual void GetKeys(std::vector<String>& out, const String& path) const;

    virtual String GetString(const String& key, const String& defaultValue) const;
    virtual void SetString(const String& key, const String& value);
    virtual float GetFloat(const String& key, float defaultValue) const;
    virtual void SetFloat(const String& key, float value);
    virtual bool GetBool(const String& key, bool defaultValue) const;
    virtual void SetBool(const String& key, bool value);
    virtual std::int32_t GetInt(const String& key, std::int32_t defaultValue) const;
    virtual void SetInt(const String& key, std::int32_t value);

    virtual void SetIntForHost(const String& key, std::int32_t value);
    virtual void SetStringForHost(const String& key, const String& value);
    virtual void RemoveKeyForHost(const String& key);

    /// Reads a stored 64-bit number and gives its low 32 bits: callers rely on the truncation.
    virtual std::int32_t GetInt64(const String& key, std::int32_t defaultValue) const;
    virtual void SetInt64(const String& key, std::int64_t value);
    virtual std::uint32_t GetUInt(const String& key, std::uint32_t defaultValue) const;
    virtual void SetUInt(const String& key, std::uint32_t value);

    /// Fills `out` with a stored block of 1 to `kMaxDataBytes` bytes, or empties it.
    virtual void GetData(const String& key, std::vector<std::uint8_t>& out) const;
    virtual void SetData(const String& key, const void* bytes, std::uint32_t length);
    virtual void SetData(const String& key, const std::vector<std::uint8_t>& bytes);

    virtual void RemoveKey(const String& key);

    /// Copies the value of `key` (taken as given, not folded) from `sourceDomain` into this domain in whatever
    /// form it has; nothing happens when the source has no value.
    virtual void CopyKeyFromDomain(const String& key, const String& sourceDomain);

    virtual void Synchronize();

    /// The longest byte block a getter accepts.
    static constexpr std::uint32_t kMaxDataBytes = 1000000;

private:
    String domain_;
    std::shared_ptr<SettingsStore> store_;
};

/// One string setting mirrored in memory: read when made, written back (changed or not) when destroyed.
/// Assignment changes only the copy in memory. Belongs to the thread that uses its settings object.
class ConfigFileKey {
public:
    /// `settings` may be null: the key then only holds `defaultValue` and writes nothing.
    ConfigFileKey(ConfigFile* settings, const String& key, const String& defaultValue);
    ~ConfigFileKey();
    ConfigFileKey(const ConfigFileKey&) = delete;
    ConfigFileKey& operator=(const ConfigFileKey&) = delete;

    const String& GetValue() const noexcept { return value_; }
    operator const String&() const noexcept { return value_; }
    ConfigFileKey& operator=(const String& value);

private:
    ConfigFile* settings_ = nullptr;
    String key_;
    String value_;
};

} // namespace Util
