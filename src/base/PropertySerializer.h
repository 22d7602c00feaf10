#pragma once

#include "base/ArrayRef.h"
#include "base/CheckedValue.h"
#include "base/String.h"

#include <any>
#include <functional>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Util {

/// The text converters of property values, one pair per type name ("Int", "Rect", an enumeration's
/// name...). Layout files and the style sheet are read through it, and the layout designer writes
/// properties back through it. The editor canvas owns one and fills it before any layout is read;
/// afterwards it is only read. UI thread.
class PropertySerializer {
public:
    /// Text of a value; invalid when the value cannot be written (for example, it has another type).
    using SerializeFunction = std::function<checked_value<String>(const std::any& value)>;
    /// Value of a text; empty when the text cannot be read.
    using DeserializeFunction = std::function<std::any(const String& text)>;

    PropertySerializer() = default;
    PropertySerializer(const PropertySerializer&) = delete;
    PropertySerializer& operator=(const PropertySerializer&) = delete;

    /// Registers (or replaces) the converters of a type name.
    void RegisterType(const String& typeName, SerializeFunction serialize, DeserializeFunction deserialize);

    /// Registers converters for an enumeration whose value i is written as names[i], and keeps the list
    /// of names under the type name. Names are matched exactly when reading. False, with nothing changed,
    /// when the list is empty or the type name already has converters.
    template <typename Enum>
        requires std::is_enum_v<Enum>
    bool RegisterNamedEnumType(const String& typeName, array_ref<const char*> valueNames);

    /// The value of `text` read as `typeName`; empty for an unknown type name or unreadable text.
    /// A registered but empty function throws std::bad_function_call.
    std::any Deserialize(const String& typeName, const String& text) const;
    /// The text of `value` written as `typeName`; invalid for an unknown type name or an unwritable value.
    /// A registered but empty function throws std::bad_function_call.
    checked_value<String> Serialize(const String& typeName, const std::any& value) const;

    bool IsRegistered(const String& typeName) const { return m_deserializers.count(typeName) != 0; }
    /// The value names of a registered enumeration, or null.
    const std::vector<String>* GetEnumNames(const String& typeName) const;

private:
    bool RegisterEnumNames(const String& typeName, array_ref<const char*> valueNames);

    std::map<String, SerializeFunction> m_serializers;
    std::unordered_map<String, DeserializeFunction> m_deserializers;
    std::map<String, std::vector<String>> m_enumNames;
};

template <typename Enum>
    requires std::is_enum_v<Enum>
bool PropertySerializer::RegisterNamedEnumType(const String& typeName, array_ref<const char*> valueNames)
{
    if (!RegisterEnumNames(typeName, valueNames))
        return false;
    const std::vector<String> names = m_enumNames[typeName];
    SerializeFunction serialize = [names](const std::any& value) -> checked_value<String> {
        const Enum* held = std::any_cast<Enum>(&value);
        if (held == nullptr)
            return {};
        const auto index = static_cast<std::make_unsigned_t<std::underlying_type_t<Enum>>>(*held);
        if (index >= names.size())
            return {};
        return checked_value<String>(names[index], true);
    };
    DeserializeFunction deserialize = [names](const String& text) -> std::any {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == text)
                return std::any(static_cast<Enum>(i));
        }
        return {};
    };
    RegisterType(typeName, std::move(serialize), std::move(deserialize));
    return true;
}

} // namespace Util
