#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <any>
#include <map>
#include <utility>

namespace Util {

class PropertySerializer;
class Resources;

/// Default property values per style class: for a (class name, property name) pair, a typed value
/// read from the editor's style sheet resource. Property holders take their initial values and their
/// style-class defaults from it. Filled once on the UI thread before any holder uses it, then only read.
class StyleSheet {
public:
    struct Entry {
        std::any value;
        String typeName; // the type name the value was read as
    };

    /// The resource every editor canvas reads its style sheet from.
    static constexpr const char* kResourceName = "UI/StyleSheet.json";

    StyleSheet() = default;
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

    /// Adds the entries of a style sheet document,
    /// {"Classes": [{"ClassName", "Properties": [{"PropertyName", "PropertyType", "Value"}]}]}, turning
    /// each value text into a typed value with `serializer`. True when the whole document was read;
    /// false at the first problem (bad JSON, a missing member, a member that is not text, a type without
    /// converter, a text that does not convert), keeping the entries read before it.
    bool Load(const String& text, const PropertySerializer& serializer);

    /// `Load` of the resource `kResourceName`. A missing or empty resource leaves the sheet as it was
    /// (empty, for a new sheet) and gives false.
    bool LoadResource(Resources& resources, const PropertySerializer& serializer);

    /// Stores an entry, replacing an earlier one of the same pair.
    void Set(const String& className, const String& propertyName, const String& typeName, std::any value);

    /// The entry of the pair, or null.
    const Entry* Find(const String& className, const String& propertyName) const;

    /// The value of the pair when present and of type T.
    template <typename T> checked_value<T> GetProperty(const String& className, const String& propertyName) const
    {
        const Entry* entry = Find(className, propertyName);
        const T* value = entry ? std::any_cast<T>(&entry->value) : nullptr;
        return value ? checked_value<T>(*value, true) : checked_value<T>();
    }

    size_t Size() const noexcept { return m_entries.size(); }

private:
    std::map<std::pair<String, String>, Entry> m_entries;
};

} // namespace Util
