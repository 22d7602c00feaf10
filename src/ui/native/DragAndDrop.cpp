/*
 * Translates between the toolkit's drag names and operation bits and those of the platform, and
 * converts file paths to and from a URI list. For an incoming drag, dragInfoFor translates what
 * the event offers up front but leaves the data itself to the fetch callback, which turns the
 * requested name back into a type and asks the window for it.
 */
#include "ui/native/DragAndDrop.h"

#include "base/SystemInfo.h"
#include "platform/WindowSystem.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace UI::Native {

namespace {

constexpr const char* kStringName = "String";
constexpr const char* kTextType = "text/plain;charset=utf-8";
constexpr std::string_view kOwnTypePrefix = "application/x-com.halvorn.datatype.";
constexpr std::string_view kFileScheme = "file://";

struct OperationPair {
    std::uint32_t toolkit;
    std::uint32_t platform;
};

// The same three operations on either side; naming each pair keeps a move from arriving as a link.
constexpr OperationPair kOperations[] = {
    {DragInfo::Copy, Platform::DragCopy},
    {DragInfo::Move, Platform::DragMove},
    {DragInfo::Link, Platform::DragLink},
};

/// The byte that the two hexadecimal digits of a "%XX" escape stand for; unset when they are not two such
/// digits.
std::optional<char> escapedByte(std::string_view digits)
{
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    // from_chars also succeeds on a valid prefix, so the end is compared too: "2F" gives 47, a
    // slash, while "4G" stops after one digit and is refused.
    if (digits.size() != 2 || error != std::errc() || stop != end)
        return std::nullopt;
    return static_cast<char>(value);
}

} // namespace

std::string dragTypeForName(const String& name)
{
    if (name == String(kStringName))
        return kTextType;
    return std::string(kOwnTypePrefix) + name.c_str();
}

String nameForDragType(const std::string& type)
{
    // Both spellings of text map to one name, so the toolkit need not know which the source used.
    if (type == kTextType || type == "UTF8_STRING")
        return String(kStringName);
    // Undoes dragTypeForName: a name "Preset" travels as the prefix plus "Preset" and comes back
    // as "Preset".
    if (type.starts_with(kOwnTypePrefix))
        return String(type.substr(kOwnTypePrefix.size()));
    return String(type);
}

std::uint32_t platformDragOperations(std::uint32_t toolkit)
{
    // Bits without an entry in the table are dropped.
    std::uint32_t platform = 0;
    for (const OperationPair& pair : kOperations)
        if (toolkit & pair.toolkit)
            platform |= pair.platform;
    return platform;
}

std::uint32_t toolkitDragOperations(std::uint32_t platform)
{
    std::uint32_t toolkit = 0;
    for (const OperationPair& pair : kOperations)
        if (platform & pair.platform)
            toolkit |= pair.toolkit;
    return toolkit;
}

DragInfo dragInfoFor(Platform::NativeWindow& window, const Platform::WindowEvent& event)
{
    DragInfo info;
    info.allowedOperations = toolkitDragOperations(event.dragOperations);
    for (const std::string& type : event.dragTypes)
        info.offeredTypes.insert(nameForDragType(type));
    // The callback keeps a plain pointer, so it may be called only while the window exists. The
    // list of types is copied, so the event itself need not last.
    Platform::NativeWindow* source = &window;
    std::vector<std::string> offered = event.dragTypes;
    info.fetch = [source, offered](const String& name) -> std::optional<std::vector<unsigned char>> {
        // Text may come under either of its names, whichever the source offered.
        std::string type = dragTypeForName(name);
        // The type with the charset is preferred; the other is asked for only when it was offered
        // and the first was not.
        if (name == String(kStringName) && std::find(offered.begin(), offered.end(), type) == offered.end()
            && std::find(offered.begin(), offered.end(), "UTF8_STRING") != offered.end())
            type = "UTF8_STRING";
        return source->getDropData(type);
    };
    return info;
}

std::vector<String> pathsFromUriList(const std::string& list)
{
    std::vector<String> paths;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        // The last line counts even without a line break; start then moves past the end and the
        // loop finishes.
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        // Lines may end in CR LF; a CR left in place would become part of the path.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Comment lines and URIs of other schemes are skipped without affecting the rest of the
        // list.
        if (line.empty() || line[0] == '#' || !line.starts_with(kFileScheme))
            continue;
        // "file://host/path": the host part is empty or names this machine; the path starts at its slash.
        const std::size_t pathStart = line.find('/', kFileScheme.size());
        if (pathStart == std::string::npos)
            continue;
        std::string path;
        bool valid = true;
        for (std::size_t i = pathStart; i < line.size(); ++i) {
            if (line[i] != '%') {
                path += line[i];
                continue;
            }
            // Both digits must lie within the line, so an escape cut short, such as a final "%4",
            // is invalid.
            const std::optional<char> byte
                = i + 2 < line.size() ? escapedByte(std::string_view(line).substr(i + 1, 2)) : std::nullopt;
            if (!byte) {
                // One bad escape drops the whole entry, since a partial path could name a
                // different file; later lines are still read.
                valid = false;
                break;
            }
            // Bytes are appended as they come, so a UTF-8 character escaped as "%C3%A9" is put
            // together again from its two bytes.
            path += *byte;
            i += 2;
        }
        if (valid && !path.empty())
            paths.push_back(String(path));
    }
    return paths;
}

std::string uriListFromPaths(const std::vector<String>& paths)
{
    std::string list;
    for (const String& path : paths) {
        list += Util::FileURLFromPath(path).ToStdString();
        // Each entry ends in CR LF, the last one included; no paths give an empty string.
        list += "\r\n";
    }
    return list;
}

} // namespace UI::Native
