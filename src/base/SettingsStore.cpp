#include "base/SettingsStore.h"
#include "base/DigitValue.h"

#include "platform/FileContents.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/UserSettingsLocation.h"

#include <json/json.h>

#include <limits>
#include <memory>
#include <set>
#include <sstream>

namespace Util {

namespace {

// Far above any real settings file; a larger one is not ours and is left alone.
constexpr std::uint64_t kMaxSettingsFileBytes = 256u * 1024 * 1024;
constexpr const char* kMakerFolder = "halvorn/";
constexpr const char* kHostsFolder = "hosts/";
constexpr const char* kDataMember = "data";
constexpr const char* kHexDigits = "0123456789abcdef";

using Values = std::map<std::string, SettingValue>;
// A pending change: the new value, or nothing for a removal.
using Changes = std::map<std::string, std::optional<SettingValue>>;

std::string toHex(const SettingBytes& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0F]);
    }
    return text;
}

std::optional<SettingBytes> fromHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    SettingBytes bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = Util::DigitValue(text[2 * i], 16);
        const int low = Util::DigitValue(text[2 * i + 1], 16);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

std::string compactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

bool parseJson(const std::string& text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        // Very deep nesting makes the reader throw instead of failing.
        return false;
    }
}

SettingValue fromJson(const Json::Value& value)
{
    switch (value.type()) {
    case Json::stringValue:
        return value.asString();
    case Json::intValue:
        return static_cast<std::int64_t>(value.asInt64());
    case Json::uintValue:
        if (value.asUInt64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value.asUInt64());
        break;
    case Json::realValue:
        return value.asDouble();
    case Json::booleanValue:
        return value.asBool();
    case Json::objectValue:
        if (value.size() == 1 && value.isMember(kDataMember) && value[kDataMember].isString()) {
            if (auto bytes = fromHex(value[kDataMember].asString()))
                return std::move(*bytes);
        }
        break;
    default:
        break;
    }
    return SettingUnknown{compactJson(value)};
}

Json::Value toJson(const SettingValue& setting)
{
    struct Converter {
        Json::Value operator()(const std::string& text) const { return Json::Value(text); }
        Json::Value operator()(std::int64_t number) const { return Json::Value(static_cast<Json::Int64>(number)); }
        Json::Value operator()(double number) const { return Json::Value(number); }
        Json::Value operator()(bool flag) const { return Json::Value(flag); }
        Json::Value operator()(const SettingBytes& bytes) const
        {
            Json::Value object(Json::objectValue);
            object[kDataMember] = toHex(bytes);
            return object;
        }
        Json::Value operator()(const SettingUnknown& unknown) const
        {
            Json::Value parsed;
            return parseJson(unknown.json, parsed) ? parsed : Json::Value();
        }
    };
    return std::visit(Converter{}, setting);
}

// False when the text is not a JSON object: such a file is not a settings file we can merge into.
bool parseSettings(const std::string& text, Values& values)
{
    values.clear();
    if (text.empty())
        return true;
    Json::Value root;
    if (!parseJson(text, root) || !root.isObject())
        return false;
    for (auto it = root.begin(); it != root.end(); ++it)
        values[it.name()] = fromJson(*it);
    return true;
}

std::string serializeSettings(const Values& values)
{
    Json::Value root(Json::objectValue);
    for (const auto& [key, value] : values)
        root[key] = toJson(value);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, root) + "\n";
}

void applyChanges(const Changes& changes, Values& values)
{
    for (const auto& [key, change] : changes) {
        if (change)
            values[key] = *change;
        else
            values.erase(key);
    }
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

/// Moves an unreadable file aside under the first free name of "<name>.bad", "<name>.bad.2", ..., so that no
/// earlier copy is overwritten. The caller holds the file's lock, so no other store picks the same name.
bool keepAside(const std::string& path)
{
    constexpr int kMaxCopies = 1000;
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const std::string aside = path + ".bad" + (copy == 1 ? std::string() : "." + std::to_string(copy));
        if (Platform::fileStamp(aside).exists)
            continue;
        return Platform::FileSystem::renameEntry(path, aside) == 0;
    }
    return false;
}

} // namespace

struct SettingsStore::Layer {
    std::string path;
    Values values; // what reads see: the file as last read, with the pending changes laid over it
    Changes pending; // changed keys not yet written
    Platform::FileStamp stamp; // the file as last read
};

std::string SettingsStore::fileNameForDomain(const std::string& domain)
{
    std::string name = domain;
    for (char& c : name) {
        if (c == '/' || c == '\0')
            c = '_';
    }
    if (name.empty() || name.front() == '.')
        name.insert(name.begin(), '_');
    return name + ".json";
}

std::shared_ptr<SettingsStore> SettingsStore::forDomain(const std::string& domain)
{
    // The host does not change while we run; the folder may (tests redirect it), so it is asked each time.
    static const std::string host = Platform::hostName();
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<SettingsStore>> registry;

    const std::string folder = Platform::userConfigFolder() + kMakerFolder;
    const std::string id = folder + fileNameForDomain(domain);
    std::lock_guard lock(registryMutex);
    if (auto existing = registry[id].lock()) {
        existing->refreshIfChanged();
        return existing;
    }
    auto store = std::make_shared<SettingsStore>(folder, host, domain);
    registry[id] = store;
    return store;
}

SettingsStore::SettingsStore(const std::string& folder, const std::string& hostName, const std::string& domain)
    : thisHost_(std::make_unique<Layer>())
    , allHosts_(std::make_unique<Layer>())
{
    const std::string fileName = fileNameForDomain(domain);
    allHosts_->path = folder + fileName;
    thisHost_->path = folder + kHostsFolder + hostName + "/" + fileName;
    load(*allHosts_);
    load(*thisHost_);
}

SettingsStore::~SettingsStore()
{
    try {
        synchronize();
    } catch (...) {
        // Nothing may escape a destructor; what could not be written is lost with the store.
    }
}

SettingsStore::Layer& SettingsStore::layer(SettingsLayer which) const
{
    return which == SettingsLayer::ThisHost ? *thisHost_ : *allHosts_;
}

const std::string& SettingsStore::filePath(SettingsLayer which) const { return layer(which).path; }

void SettingsStore::load(Layer& layer)
{
    // Writers replace the file by a rename, so a read without the lock still sees one whole version.
    layer.stamp = Platform::fileStamp(layer.path);
    std::string text;
    Values values;
    if (Platform::readFileContents(layer.path, text, kMaxSettingsFileBytes) != Platform::ReadOutcome::Read
        || !parseSettings(text, values))
        values.clear();
    applyChanges(layer.pending, values);
    layer.values = std::move(values);
}

std::optional<SettingValue> SettingsStore::get(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    for (const Layer* source : {thisHost_.get(), allHosts_.get()}) {
        if (auto it = source->values.find(key); it != source->values.end())
            return it->second;
    }
    return std::nullopt;
}

void SettingsStore::set(SettingsLayer which, const std::string& key, SettingValue value)
{
    std::lock_guard lock(mutex_);
    Layer& target = layer(which);
    target.values[key] = value;
    target.pending[key] = std::move(value);
}

void SettingsStore::remove(SettingsLayer which, const std::string& key)
{
    std::lock_guard lock(mutex_);
    Layer& target = layer(which);
    target.values.erase(key);
    target.pending[key] = std::nullopt;
}

std::vector<std::string> SettingsStore::keys() const
{
    std::lock_guard lock(mutex_);
    std::set<std::string> all;
    for (const Layer* source : {thisHost_.get(), allHosts_.get()}) {
        for (const auto& entry : source->values)
            all.insert(entry.first);
    }
    return {all.begin(), all.end()};
}

void SettingsStore::refreshIfChanged()
{
    std::lock_guard lock(mutex_);
    for (Layer* source : {thisHost_.get(), allHosts_.get()}) {
        if (Platform::fileStamp(source->path) != source->stamp)
            load(*source);
    }
}

void SettingsStore::synchronize()
{
    std::lock_guard lock(mutex_);
    synchronizeLayer(*allHosts_);
    synchronizeLayer(*thisHost_);
}

void SettingsStore::synchronizeLayer(Layer& layer)
{
    if (layer.pending.empty() && Platform::fileStamp(layer.path) == layer.stamp)
        return;
    if (!layer.pending.empty())
        Platform::makeFolders(folderOf(layer.path));

    // Without the folder there is nothing to lock and nothing to read; the lock then fails harmlessly.
    Platform::FileLock fileLock(layer.path + ".lock");
    const Platform::FileStamp stamp = Platform::fileStamp(layer.path);
    std::string text;
    Values onDisk;
    const Platform::ReadOutcome outcome = Platform::readFileContents(layer.path, text, kMaxSettingsFileBytes);
    const bool readable = outcome == Platform::ReadOutcome::Missing
        || (outcome == Platform::ReadOutcome::Read && parseSettings(text, onDisk));
    if (!readable)
        onDisk.clear();

    if (layer.pending.empty()) {
        layer.values = std::move(onDisk);
        layer.stamp = stamp;
        return;
    }

    Values merged = std::move(onDisk);
    applyChanges(layer.pending, merged);
    bool written = false;
    // Only write over a file we could read and merge into; an unreadable one is kept aside first.
    if (readable || keepAside(layer.path))
        written = Platform::replaceFileContents(layer.path, serializeSettings(merged));
    layer.values = std::move(merged);
    if (written) {
        layer.pending.clear();
        layer.stamp = Platform::fileStamp(layer.path);
    } else {
        // Keep the changes for the next attempt, and make the next one reread the file.
        layer.stamp = Platform::FileStamp{};
    }
}

} // namespace Util
