#include "base/HvTiXmlElement.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <tinyxml.h>

const TiXmlAttribute* HvTiXmlAttributeSet::Find(const TiXmlElement& element, const char* name, bool caseSensitive)
{
    if (name == nullptr)
        return nullptr;
    const size_t nameLength = std::strlen(name);
    const String foldedName = caseSensitive ? String() : String(name).ToLower();
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string& candidate = attribute->NameTStr();
        if (caseSensitive) {
            if (candidate.size() == nameLength && std::memcmp(candidate.data(), name, nameLength) == 0)
                return attribute;
        } else if (String(candidate.c_str()).ToLower() == foldedName) {
            return attribute;
        }
    }
    return nullptr;
}

String HvTiXmlElement::AttributeString(const TiXmlElement& element, const char* name, bool caseSensitive)
{
    const TiXmlAttribute* attribute = HvTiXmlAttributeSet::Find(element, name, caseSensitive);
    if (attribute == nullptr || attribute->ValueStr().empty())
        return String();
    return String(attribute->ValueStr().c_str());
}

std::string HvTiXmlElement::FindAttributeString(const TiXmlElement& element, const char* name, int* leadingInteger)
{
    const TiXmlAttribute* attribute = HvTiXmlAttributeSet::Find(element, name, true);
    const std::string value = attribute ? attribute->ValueStr() : std::string();
    if (leadingInteger) {
        // Read as atoi does, but clamp instead of overflowing on absurdly long digit runs.
        const long parsed = value.empty() ? 0 : std::strtol(value.c_str(), nullptr, 10);
        *leadingInteger = static_cast<int>(parsed < INT_MIN ? INT_MIN : parsed > INT_MAX ? INT_MAX : parsed);
    }
    return value;
}
