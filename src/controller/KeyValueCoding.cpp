#include "controller/KeyValueCoding.h"

#include <string>

namespace Controller {

std::any KeyValueCoding::ValueForKeyPath(const String& path)
{
    const std::string text = path.ToStdString();
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return ValueForKey(path);
    std::any head = ValueForKey(String(text.substr(0, dot)));
    if (auto* const* node = std::any_cast<KeyValueCoding*>(&head); node && *node)
        return (*node)->ValueForKeyPath(String(text.substr(dot + 1)));
    return {};
}

std::set<String> KeyValueCoding::Keys() { return {}; }

} // namespace Controller
