#include "PresetFile.h"

#include "AdapterError.h"
#include "FileBeside.h"
#include "Nearest.h"
#include "SavedState.h"

#include "base/HvTiXmlDocument.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Adapter {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRootElement = "Tessaly";
constexpr const char* kPresetExtension = ".xml";
// Far more than any preset holds, with the longest comment a user would write.
constexpr std::size_t kMaxPresetBytes = std::size_t(256) << 20;

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string attribute(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? value : "";
}

/// Whether extra bytes choose anything: an empty dictionary, as every factory preset stores, chooses nothing.
bool choosesSomething(const std::string& base64)
{
    std::string text = SavedState::DecodeBase64(base64);
    text.erase(std::remove_if(text.begin(), text.end(),
                   [](char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); }),
        text.end());
    return !text.empty() && text != "{}";
}

/// The presets of a folder and its subfolders, by their names.
void collectPresets(const fs::path& folder, std::vector<fs::path>& found)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && lower(it->path().extension().string()) == kPresetExtension)
            found.push_back(it->path());
    }
}

} // namespace

PresetFile PresetFile::Read(const std::string& path)
{
    std::error_code error;
    if (!fs::exists(path, error))
        throw AdapterError("the preset file " + path + " does not exist");
    if (fs::is_directory(path, error))
        throw AdapterError("cannot read the preset " + path + "; give a Tessaly preset (.xml) or a preset's name");
    const std::vector<std::uint8_t> bytes = FileBeside::ReadAll(path, "preset", kMaxPresetBytes);
    // Read as the module reads its presets: a document nested deeper than any preset is refused before
    // the parser, which descends the stack for every level, could run out of it.
    TiXmlDocument document;
    if (!HvTiXmlDocument::Parse(document, reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        throw AdapterError("cannot read the preset " + path + "; give a Tessaly preset (.xml) or a preset's name");
    const TiXmlElement* root = document.RootElement();
    if (!root || std::string(root->Value()) != kRootElement)
        throw AdapterError(path + " is not a Tessaly preset; give a preset saved by Tessaly's preset browser");

    PresetFile preset;
    for (const TiXmlElement* category = root->FirstChildElement(); category;
         category = category->NextSiblingElement()) {
        // A category the file does not store keeps the values the instance has.
        if (attribute(*category, "Enabled") != "1")
            continue;
        for (const TiXmlElement* param = category->FirstChildElement("Param"); param;
             param = param->NextSiblingElement("Param")) {
            const std::string element = attribute(*param, "ElementID");
            const std::string name = attribute(*param, "ParamID");
            const std::string value = attribute(*param, "Value");
            if (!element.empty() && !name.empty() && !value.empty())
                preset.settings_.push_back({element + " " + name, value});
        }
        for (const TiXmlElement* extra = category->FirstChildElement("ExtraBytes"); extra;
             extra = extra->NextSiblingElement("ExtraBytes"))
            if (const std::string data = attribute(*extra, "Data"); choosesSomething(data))
                preset.choices_[attribute(*extra, "ElementID")] = SavedState::DecodeBase64(data);
    }
    return preset;
}

std::vector<std::string> PresetFile::assignments(const ParamTable& params) const
{
    std::vector<std::string> assignments;
    for (const Setting& setting : settings_) {
        const ParamInfo* param = params.find(setting.name);
        if (!param || lower(param->name) != lower(setting.name))
            continue;
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(setting.value.c_str(), &end);
        if (end == setting.value.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
            continue;
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", std::clamp(value, double(param->minimum), double(param->maximum)));
        assignments.push_back(param->name + "=" + text);
    }
    return assignments;
}

std::vector<PresetFile::Entry> PresetFile::List(const std::vector<std::string>& folders)
{
    std::vector<Entry> entries;
    for (const std::string& folder : folders) {
        std::vector<fs::path> presets;
        collectPresets(folder, presets);
        std::sort(presets.begin(), presets.end());
        for (const fs::path& preset : presets) {
            std::error_code error;
            const std::string name = fs::relative(preset, folder, error).replace_extension().generic_string();
            if (error || name.empty())
                continue;
            // A folder later in the list holds what an earlier one lacks: the same name is the earlier one's.
            const bool listed = std::any_of(entries.begin(), entries.end(),
                [&name](const Entry& entry) { return lower(entry.name) == lower(name); });
            if (!listed)
                entries.push_back({name, preset.string()});
        }
    }
    return entries;
}

PresetFile::Located PresetFile::Locate(const std::string& nameOrPath, const std::vector<std::string>& folders)
{
    std::error_code error;
    if (fs::exists(nameOrPath, error) && !fs::is_directory(nameOrPath, error))
        return {nameOrPath, {}};
    const std::vector<Entry> entries = List(folders);
    const std::string wanted = lower(nameOrPath);
    // A name alone may be a preset's in any subfolder.
    std::vector<std::string> same;
    if (nameOrPath.find('/') == std::string::npos)
        for (const Entry& entry : entries)
            if (lower(fs::path(entry.name).filename().string()) == wanted && lower(entry.name) != wanted)
                same.push_back(entry.name);
    // The whole name wins, and the others of that name are told; among subfolders alone the user chooses.
    for (const Entry& entry : entries)
        if (lower(entry.name) == wanted)
            return {entry.path, same};
    if (same.size() == 1)
        for (const Entry& entry : entries)
            if (entry.name == same.front())
                return {entry.path, {}};
    if (same.size() > 1)
        throw AdapterError("\"" + nameOrPath + "\" names " + std::to_string(same.size()) + " presets, "
            + Nearest::QuotedList(same) + "; give --preset one of those names");

    const bool looksLikePath = nameOrPath.empty()
        || lower(fs::path(nameOrPath).extension().string()) == kPresetExtension || nameOrPath.front() == '/'
        || nameOrPath.rfind("./", 0) == 0 || nameOrPath.rfind("../", 0) == 0;
    if (looksLikePath)
        throw AdapterError("the preset file " + nameOrPath + " does not exist");
    if (entries.empty())
        throw AdapterError(
            "no preset is named \"" + nameOrPath + "\", and there are no presets yet; give a preset file's path");
    std::vector<std::string> names;
    for (const Entry& entry : entries) {
        names.push_back(entry.name);
        // A user who types a bare name means a preset's own name, wherever it lies.
        const std::string bare = fs::path(entry.name).filename().string();
        if (nameOrPath.find('/') == std::string::npos && bare != entry.name
            && std::find(names.begin(), names.end(), bare) == names.end())
            names.push_back(bare);
    }
    throw AdapterError("no preset is named \"" + nameOrPath
        + "\"; nearest: " + Nearest::QuotedList(Nearest::Names(nameOrPath, names))
        + " (tessaly presets lists them all, or give a preset file's path)");
}

} // namespace Adapter
