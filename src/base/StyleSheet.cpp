#include "base/StyleSheet.h"

#include "base/JSONText.h"
#include "base/PropertySerializer.h"
#include "base/Resources.h"

namespace Util {

namespace {

/// The text of a member that must be present and not null. Numbers and booleans count as their text;
/// an object or a list is a fault of the sheet, not something to throw over while the editor opens.
bool memberText(const Json::Value& object, const char* name, String& text)
{
    if (!object.isObject() || !object.isMember(name))
        return false;
    const Json::Value& member = object[name];
    if (member.isNull() || member.isObject() || member.isArray())
        return false;
    text = String(member.asString().c_str());
    return true;
}

} // namespace

bool StyleSheet::Load(const String& text, const PropertySerializer& serializer)
{
    const std::string_view bytes = text.View();
    Json::Value root;
    if (!JSONText::Parse(bytes.data(), bytes.data() + bytes.size(), root))
        return false;
    if (!root.isObject() || !root.isMember("Classes"))
        return false;
    const Json::Value& classes = root["Classes"];
    // A null list holds no classes; anything else that is not a list is a fault of the sheet.
    if (!classes.isArray() && !classes.isNull())
        return false;
    for (const Json::Value& styleClass : classes) {
        String className;
        if (!memberText(styleClass, "ClassName", className) || !styleClass.isMember("Properties"))
            return false;
        const Json::Value& properties = styleClass["Properties"];
        if (!properties.isArray() && !properties.isNull())
            return false;
        for (const Json::Value& property : properties) {
            String propertyName;
            String typeName;
            String valueText;
            if (!memberText(property, "PropertyName", propertyName) || !memberText(property, "PropertyType", typeName)
                || !memberText(property, "Value", valueText))
                return false;
            std::any value = serializer.Deserialize(typeName, valueText);
            if (!value.has_value())
                return false;
            Set(className, propertyName, typeName, std::move(value));
        }
    }
    return true;
}

bool StyleSheet::LoadResource(Resources& resources, const PropertySerializer& serializer)
{
    const array_ref<uint8_t> bytes = resources.Find(kResourceName);
    if (bytes.empty())
        return false;
    return Load(String::FromBytes(bytes.data(), bytes.size()), serializer);
}

void StyleSheet::Set(const String& className, const String& propertyName, const String& typeName, std::any value)
{
    Entry& entry = m_entries[{className, propertyName}];
    entry.value = std::move(value);
    entry.typeName = typeName;
}

const StyleSheet::Entry* StyleSheet::Find(const String& className, const String& propertyName) const
{
    const auto found = m_entries.find({className, propertyName});
    return found == m_entries.end() ? nullptr : &found->second;
}

} // namespace Util
