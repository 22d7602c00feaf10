#include "PresetFile.h"

#include "AdapterError.h"
#include "FileBeside.h"
#include "Nearest.h"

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

/// The bytes of standard Base64 text; what is no Base64 character is skipped.
std::string decodeBase64(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto index = kAlphabet.find(c);
        if (index == std::string::npos)
            continue;
        bits = (bits << 6) | unsigned(index);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(char((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

/// Whether extra bytes choose anything: an empty dictionary, as every factory preset stores, chooses nothing.
bool choosesSomething(const std::string& base64)
{
    std::string text = decodeBase64(base64);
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
            preset.hasChoicesBeyondParameters_
                = preset.hasChoicesBeyondParameters_ || choosesSomething(attribute(*extra, "Data"));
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

std::string PresetFile::Locate(const std::string& nameOrPath, const std::vector<std::string>& folders)
{
    std::error_code error;
    const bool looksLikePath = nameOrPath.find('/') != std::string::npos
        || lower(fs::path(nameOrPath).extension().string()) == kPresetExtension;
    if (fs::exists(nameOrPath, error) && !fs::is_directory(nameOrPath, error))
        return nameOrPath;
    if (looksLikePath)
        throw AdapterError("the preset file " + nameOrPath + " does not exist");

    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        std::vector<fs::path> presets;
        collectPresets(folder, presets);
        std::sort(presets.begin(), presets.end());
        for (const fs::path& preset : presets) {
            if (lower(preset.stem().string()) == lower(nameOrPath))
                return preset.string();
            if (std::find(names.begin(), names.end(), preset.stem().string()) == names.end())
                names.push_back(preset.stem().string());
        }
    }
    if (names.empty())
        throw AdapterError(
            "no preset is named \"" + nameOrPath + "\", and there are no presets yet; give a preset file's path");
    throw AdapterError("no preset is named \"" + nameOrPath
        + "\"; nearest: " + Nearest::QuotedList(Nearest::Names(nameOrPath, names)) + " (or give a preset file's path)");
}

} // namespace Adapter
