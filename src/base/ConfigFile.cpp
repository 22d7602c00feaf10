#include "base/ConfigFile.h"

#include "base/SettingsStore.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace Util {

namespace {

constexpr std::size_t kFloatDataBytes = 8;
constexpr std::size_t kPlainFloatBytes = 4;

// Text on its way to the store: the C-string view, and nothing at all when that is not UTF-8.
std::string storedText(const String& text)
{
    std::string bytes = text.c_str();
    return Platform::IsValidUTF8(bytes) ? bytes : std::string();
}

// Every "//" becomes "/" until none is left, so a run of slashes counts as one.
std::string foldKey(const String& key)
{
    const std::string text = storedText(key);
    std::string folded;
    folded.reserve(text.size());
    for (char c : text) {
        if (c == '/' && !folded.empty() && folded.back() == '/')
            continue;
        folded.push_back(c);
    }
    return folded;
}

std::string foldPath(const String& path)
{
    std::string folded = foldKey(path);
    while (!folded.empty() && folded.back() == '/')
        folded.pop_back();
    return folded;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// Group (before the last '/', empty without one) and name (after it).
std::pair<std::string_view, std::string_view> splitKey(std::string_view key)
{
    const auto slash = key.rfind('/');
    if (slash == std::string_view::npos)
        return {std::string_view(), key};
    return {key.substr(0, slash), key.substr(slash + 1)};
}

// A stored number, when it is one and converts exactly to an integer of type T.
template <typename T> std::optional<T> exactNumber(const std::optional<SettingValue>& value)
{
    if (!value)
        return std::nullopt;
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) {
        if (*integer < std::numeric_limits<T>::min() || *integer > std::numeric_limits<T>::max())
            return std::nullopt;
        return static_cast<T>(*integer);
    }
    if (const auto* real = std::get_if<double>(&*value)) {
        // Both limits are powers of two or one less, so the comparison against -min is exact.
        const double lowest = static_cast<double>(std::numeric_limits<T>::min());
        if (!(*real >= lowest && *real < -lowest) || std::trunc(*real) != *real)
            return std::nullopt;
        return static_cast<T>(*real);
    }
    if (const auto* flag = std::get_if<bool>(&*value))
        return static_cast<T>(*flag ? 1 : 0);
    return std::nullopt;
}

// A stored block that a reader accepts: data of 1 to kMaxDataBytes bytes.
std::optional<SettingBytes> acceptedData(std::optional<SettingValue> value)
{
    auto* bytes = value ? std::get_if<SettingBytes>(&*value) : nullptr;
    if (!bytes || bytes->empty() || bytes->size() > ConfigFile::kMaxDataBytes)
        return std::nullopt;
    return std::move(*bytes);
}

} // namespace

ConfigFile::ConfigFile(const String& domain)
    : domain_(domain)
    , store_(SettingsStore::forDomain(storedText(domain)))
{
}

ConfigFile::~ConfigFile()
{
    try {
        Synchronize();
    } catch (...) {
        // A destructor must not throw; the store keeps what it could not write and tries again later.
    }
}

String ConfigFile::GetDomain() const { return domain_; }

void ConfigFile::GetGroups(std::vector<String>& out, const String& path) const
{
    out.clear();
    const std::string prefix = foldPath(path);
    std::set<std::string> groups;
    for (const std::string& key : store_->keys()) {
        std::string_view candidate = splitKey(key).first;
        if (!prefix.empty()) {
            if (candidate.size() <= prefix.size() || candidate[prefix.size()] != '/'
                || !equalIgnoringAsciiCase(candidate.substr(0, prefix.size()), prefix))
                continue;
            candidate.remove_prefix(prefix.size() + 1);
        }
        candidate = candidate.substr(0, candidate.find('/'));
        if (!candidate.empty())
            groups.emplace(candidate);
    }
    for (const std::string& group : groups)
        out.emplace_back(group);
}

void ConfigFile::GetKeys(std::vector<String>& out, const String& path) const
{
    out.clear();
    const std::string group = foldPath(path);
    for (const std::string& key : store_->keys()) {
        const auto [keyGroup, name] = splitKey(key);
        if (equalIgnoringAsciiCase(keyGroup, group))
            out.emplace_back(std::string(name));
    }
}

String ConfigFile::GetString(const String& key, const String& defaultValue) const
{
    const auto value = store_->get(foldKey(key));
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    if (!text)
        return defaultValue;
    // Texts come back as the system gives them: an empty one is the null String.
    return text->empty() ? String() : String(*text);
}

void ConfigFile::SetString(const String& key, const String& value)
{
    store_->set(SettingsLayer::AllHosts, foldKey(key), storedText(value));
}

float ConfigFile::GetFloat(const String& key, float defaultValue) const
{
    const auto bytes = acceptedData(store_->get(foldKey(key)));
    if (!bytes)
        return defaultValue;
    std::uint32_t bits = 0;
    if (bytes->size() == kFloatDataBytes) {
        if ((*bytes)[0] != 0 || (*bytes)[1] != 0 || (*bytes)[2] != 0 || (*bytes)[3] != 0)
            return defaultValue;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint32_t((*bytes)[4 + i]) << (8 * i);
    } else if (bytes->size() == kPlainFloatBytes) {
        // The form older versions wrote: the float alone, most significant byte first.
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | (*bytes)[i];
    } else {
        return defaultValue;
    }
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ConfigFile::SetFloat(const String& key, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    SettingBytes bytes(kFloatDataBytes, 0);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    store_->set(SettingsLayer::AllHosts, foldKey(key), std::move(bytes));
}

bool ConfigFile::GetBool(const String& key, bool defaultValue) const
{
    const auto number = exactNumber<std::int32_t>(store_->get(foldKey(key)));
    return number ? *number != 0 : defaultValue;
}

void ConfigFile::SetBool(const String& key, bool value)
{
    store_->set(SettingsLayer::AllHosts, foldKey(key), std::int64_t{value ? 1 : 0});
}

std::int32_t ConfigFile::GetInt(const String& key, std::int32_t defaultValue) const
{
    return exactNumber<std::int32_t>(store_->get(foldKey(key))).value_or(defaultValue);
}

void ConfigFile::SetInt(const String& key, std::int32_t value)
{
    store_->set(SettingsLayer::AllHosts, foldKey(key), std::int64_t{value});
}

void ConfigFile::SetIntForHost(const String& key, std::int32_t value)
{
    store_->set(SettingsLayer::ThisHost, foldKey(key), std::int64_t{value});
}

void ConfigFile::SetStringForHost(const String& key, const String& value)
{
    store_->set(SettingsLayer::ThisHost, foldKey(key), storedText(value));
}

void ConfigFile::RemoveKeyForHost(const String& key) { store_->remove(SettingsLayer::ThisHost, foldKey(key)); }

std::int32_t ConfigFile::GetInt64(const String& key, std::int32_t defaultValue) const
{
    const auto number = exactNumber<std::int64_t>(store_->get(foldKey(key)));
    return number ? static_cast<std::int32_t>(static_cast<std::uint32_t>(*number)) : defaultValue;
}

void ConfigFile::SetInt64(const String& key, std::int64_t value)
{
    store_->set(SettingsLayer::AllHosts, foldKey(key), value);
}

std::uint32_t ConfigFile::GetUInt(const String& key, std::uint32_t defaultValue) const
{
    const auto number = exactNumber<std::int32_t>(store_->get(foldKey(key)));
    return number ? static_cast<std::uint32_t>(*number) : defaultValue;
}

void ConfigFile::SetUInt(const String& key, std::uint32_t value)
{
    store_->set(SettingsLayer::AllHosts, foldKey(key), std::int64_t{static_cast<std::int32_t>(value)});
}

void ConfigFile::GetData(const String& key, std::vector<std::uint8_t>& out) const
{
    if (auto bytes = acceptedData(store_->get(foldKey(key))))
        out = std::move(*bytes);
    else
        out.clear();
}

void ConfigFile::SetData(const String& key, const void* bytes, std::uint32_t length)
{
    SettingBytes block;
    if (bytes && length > 0) {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        block.assign(first, first + length);
    }
    store_->set(SettingsLayer::AllHosts, foldKey(key), std::move(block));
}

void ConfigFile::SetData(const String& key, const std::vector<std::uint8_t>& bytes)
{
    SetData(key, bytes.empty() ? nullptr : bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void ConfigFile::RemoveKey(const String& key) { store_->remove(SettingsLayer::AllHosts, foldKey(key)); }

void ConfigFile::CopyKeyFromDomain(const String& key, const String& sourceDomain)
{
    const std::string name = storedText(key);
    auto source = SettingsStore::forDomain(storedText(sourceDomain));
    if (auto value = source->get(name))
        store_->set(SettingsLayer::AllHosts, name, std::move(*value));
}

void ConfigFile::Synchronize() { store_->synchronize(); }

ConfigFileKey::ConfigFileKey(ConfigFile* settings, const String& key, const String& defaultValue)
    : settings_(settings)
    , key_(key)
    , value_(settings ? settings->GetString(key, defaultValue) : defaultValue)
{
}

ConfigFileKey::~ConfigFileKey()
{
    if (settings_)
        settings_->SetString(key_, value_);
}

ConfigFileKey& ConfigFileKey::operator=(const String& value)
{
    value_ = value;
    return *this;
}

} // namespace Util
