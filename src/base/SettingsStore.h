#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Util {

/// A setting as it stands in the settings file.
/// `Unknown` holds an entry of a form this program does not read, in its JSON text, so that it is written back
/// unchanged instead of being lost.
struct SettingUnknown {
    std::string json;
    bool operator==(const SettingUnknown&) const = default;
};
using SettingBytes = std::vector<std::uint8_t>;
using SettingValue = std::variant<std::string, std::int64_t, double, bool, SettingBytes, SettingUnknown>;

/// Which file a change goes to. Reads look at this host's file first, then at the one shared by all hosts.
enum class SettingsLayer { AllHosts, ThisHost };

/// The settings of one domain, kept in memory and in two JSON files:
///   `<config>/halvorn/<domain>.json`                     shared by every machine of the user
///   `<config>/halvorn/hosts/<host name>/<domain>.json`   this machine only
///
/// There is one store per domain and location in the process, shared by every settings object of that
/// domain, so a change made through one object is seen at once through the others. Changes are remembered
/// key by key until `synchronize`, which takes the file's lock, reads what other processes wrote, lays only
/// this store's changed keys over it and replaces the file in one rename. Two programs that change
/// different keys therefore both keep their changes.
///
/// A file that cannot be parsed is moved aside to "<name>.bad" (then "<name>.bad.2" and so on, so that every
/// such file is kept) before it is replaced, never silently overwritten. Write failures keep the changes pending for
/// the next `synchronize`.
///
/// Any thread: every operation takes the store's own lock.
class SettingsStore {
public:
    /// The store of `domain` at the current settings location (read from the environment now).
    static std::shared_ptr<SettingsStore> forDomain(const std::string& domain);

    /// A store over files in `folder` (ending in '/'); `forDomain` uses the user's settings folder.
    SettingsStore(const std::string& folder, const std::string& hostName, const std::string& domain);
    /// Writes what is still pending.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::optional<SettingValue> get(const std::string& key) const;
    void set(SettingsLayer layer, const std::string& key, SettingValue value);
    void remove(SettingsLayer layer, const std::string& key);

    /// Every key of both layers, sorted, each once.
    std::vector<std::string> keys() const;

    /// Writes the pending changes and takes in what others wrote.
    void synchronize();

    /// Rereads a file that changed on disk since it was last read, keeping this store's pending changes on top.
    void refreshIfChanged();

    const std::string& filePath(SettingsLayer layer) const;

    /// The file name a domain is stored under: a '/' or a leading '.' could leave the settings folder, so they
    /// become '_'.
    static std::string fileNameForDomain(const std::string& domain);

private:
    struct Layer;

    Layer& layer(SettingsLayer which) const;
    static void load(Layer& layer);
    static void synchronizeLayer(Layer& layer);

    mutable std::mutex mutex_;
    std::unique_ptr<Layer> thisHost_;
    std::unique_ptr<Layer> allHosts_;
};

} // namespace Util
