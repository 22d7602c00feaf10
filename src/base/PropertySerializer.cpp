#include "base/PropertySerializer.h"

namespace Util {

bool PropertySerializer::RegisterType(
    const String& typeName, SerializeFunction serialize, DeserializeFunction deserialize)
{
    if (m_serializers.count(typeName) != 0 || m_deserializers.count(typeName) != 0)
        return false;
    m_serializers.emplace(typeName, std::move(serialize));
    m_deserializers.emplace(typeName, std::move(deserialize));
    return true;
}

std::vector<String> PropertySerializer::CopyNames(array_ref<const char* const> valueNames)
{
    std::vector<String> names;
    names.reserve(valueNames.size());
    for (const char* name : valueNames)
        names.emplace_back(name);
    return names;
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
