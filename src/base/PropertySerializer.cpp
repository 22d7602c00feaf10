#include "base/PropertySerializer.h"

namespace Util {

void PropertySerializer::RegisterType(const String& typeName, SerializeFunction serialize, DeserializeFunction deserialize)
{
    m_serializers[typeName] = std::move(serialize);
    m_deserializers[typeName] = std::move(deserialize);
}

bool PropertySerializer::RegisterEnumNames(const String& typeName, array_ref<const char*> valueNames)
{
    if (valueNames.empty() || IsRegistered(typeName))
        return false;
    std::vector<String> names;
    names.reserve(valueNames.size());
    for (const char* name : valueNames)
        names.emplace_back(name);
    m_enumNames[typeName] = std::move(names);
    return true;
}

std::any PropertySerializer::Deserialize(const String& typeName, const String& text) const
{
    const auto found = m_deserializers.find(typeName);
    if (found == m_deserializers.end())
        return {};
    return found->second(text);
}

checked_value<String> PropertySerializer::Serialize(const String& typeName, const std::any& value) const
{
    const auto found = m_serializers.find(typeName);
    if (found == m_serializers.end())
        return {};
    return found->second(value);
}

const std::vector<String>* PropertySerializer::GetEnumNames(const String& typeName) const
{
    const auto found = m_enumNames.find(typeName);
    return found == m_enumNames.end() ? nullptr : &found->second;
}

} // namespace Util
