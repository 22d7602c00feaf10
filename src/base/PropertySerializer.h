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

    /// Registers the converters of a type name. False, with the earlier pair left in force, when the
    /// name already has a serializer or a deserializer: entries are never replaced or removed.
    bool RegisterType(const String& typeName, SerializeFunction serialize, DeserializeFunction deserialize);

    /// Registers typed converters: values that hold exactly a T are written by `serialize`, and a text
    /// that `deserialize` accepts becomes a value holding a T.
    template <typename T>
    bool RegisterType(const String& typeName, std::function<String(const T&)> serialize,
        std::function<checked_value<T>(const String&)> deserialize)
    {
        return RegisterType(typeName,
            SerializeFunction([serialize](const std::any& value) { return SerializeAny<T>(value, serialize); }),
            DeserializeFunction([deserialize](const String& text) { return DeserializeAny<T>(text, deserialize); }));
    }

    /// The text of a value that holds exactly a T (an empty value holds nothing); otherwise invalid.
    template <typename T>
    static checked_value<String> SerializeAny(const std::any& value, const std::function<String(const T&)>& serialize)
    {
        const T* held = std::any_cast<T>(&value);
        if (held == nullptr)
            return {};
        return checked_value<String>(serialize(*held), true);
    }
    /// A value holding the T that `deserialize` read; empty when it refused the text.
    template <typename T>
    static std::any DeserializeAny(
        const String& text, const std::function<checked_value<T>(const String&)>& deserialize)
    {
        checked_value<T> parsed = deserialize(text);
        if (!parsed.m_bValid)
            return {};
        return std::any(std::move(parsed.m_val));
    }

    /// Registers converters for an enumeration whose value i is written as names[i], and keeps the list
    /// of names under the type name. Names are read without regard to ASCII letter case, but blanks
    /// around them are not forgiven. False, with nothing changed, when the list is empty or the type
    /// name is taken.
    template <typename Enum>
    requires std::is_enum_v<Enum>
    bool RegisterNamedEnumType(const String& typeName, array_ref<const char* const> valueNames);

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
    template <typename Enum> static size_t IndexOf(Enum value)
    {
        return static_cast<std::make_unsigned_t<std::underlying_type_t<Enum>>>(value);
    }
    static std::vector<String> CopyNames(array_ref<const char* const> valueNames);
    void SetEnumNames(const String& typeName, std::vector<String> names) { m_enumNames[typeName] = std::move(names); }

    std::map<String, SerializeFunction> m_serializers;
    std::unordered_map<String, DeserializeFunction> m_deserializers;
    std::map<String, std::vector<String>> m_enumNames;
};

template <typename Enum>
requires std::is_enum_v<Enum>
bool PropertySerializer::RegisterNamedEnumType(const String& typeName, array_ref<const char* const> valueNames)
{
    if (valueNames.empty())
        return false;
    std::vector<String> names = CopyNames(valueNames);
    std::vector<String> lowerNames;
    lowerNames.reserve(names.size());
    for (const String& name : names)
        lowerNames.push_back(name.ToLower());

    std::function<String(const Enum&)> toText = [names](const Enum& value) { return names[IndexOf(value)]; };
    // Only the reader makes values, and none out of range; a stray one is not written at all rather than
    // written under a name that would read back as another value.
    const size_t count = names.size();
    SerializeFunction serialize = [toText, count](const std::any& value) -> checked_value<String> {
        const Enum* held = std::any_cast<Enum>(&value);
        if (held == nullptr || IndexOf(*held) >= count)
            return {};
        return SerializeAny<Enum>(value, toText);
    };
    std::function<checked_value<Enum>(const String&)> fromText
        = [lowerNames](const String& text) -> checked_value<Enum> {
        const String lower = text.ToLower();
        for (size_t i = 0; i < lowerNames.size(); ++i) {
            if (lowerNames[i] == lower)
                return checked_value<Enum>(static_cast<Enum>(i), true);
        }
        return checked_value<Enum>(static_cast<Enum>(0), false);
    };
    DeserializeFunction deserialize = [fromText](const String& text) { return DeserializeAny<Enum>(text, fromText); };
    if (!RegisterType(typeName, std::move(serialize), std::move(deserialize)))
        return false;
    SetEnumNames(typeName, std::move(names));
    return true;
}

} // namespace Util
