#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <typeinfo>
#include <variant>
#include <vector>

namespace Util {

class Dictionary;

/// The byte-block alternative of a dictionary value.
using DictionaryBytes = std::vector<uint8_t>;

/// Owns a nested dictionary on the heap, so that a value can hold a whole subtree of its own type.
/// An empty box stands for an empty dictionary; that is what a moved-from box holds, so handing a
/// subtree over never allocates and never throws.
class DictionaryBox {
public:
    DictionaryBox() noexcept;
    explicit DictionaryBox(const Dictionary& dictionary);
    explicit DictionaryBox(Dictionary&& dictionary);
    DictionaryBox(const DictionaryBox& other);
    DictionaryBox(DictionaryBox&& other) noexcept;
    DictionaryBox& operator=(const DictionaryBox& other);
    DictionaryBox& operator=(DictionaryBox&& other) noexcept;
    ~DictionaryBox();

    /// The subtree; an empty box reads as an empty dictionary.
    const Dictionary& Get() const noexcept;
    /// The subtree for changing, made on first use.
    Dictionary& Edit();
    /// Hands the subtree over and leaves the box empty.
    Dictionary Take() noexcept;

    friend bool operator==(const DictionaryBox& a, const DictionaryBox& b);

private:
    std::unique_ptr<Dictionary> m_dictionary;
};

/// One value of a `Dictionary`: exactly one of seven alternatives, whose index is part of the stored
/// format and never changes. Assignment replaces the alternative without any conversion: assigning an
/// int to a value that held an unsigned makes it an int. A failed allocation while assigning leaves the
/// old alternative in place. No lock; one thread at a time.
class DictionaryValue {
public:
    enum class Type : unsigned { UInt = 0, Int = 1, Float = 2, Bool = 3, String = 4, Bytes = 5, Dictionary = 6 };

    DictionaryValue() = default;
    DictionaryValue(uint32_t value)
        : m_content(std::in_place_index<0>, value)
    {
    }
    DictionaryValue(int32_t value)
        : m_content(std::in_place_index<1>, value)
    {
    }
    DictionaryValue(float value)
        : m_content(std::in_place_index<2>, value)
    {
    }
    DictionaryValue(bool value)
        : m_content(std::in_place_index<3>, value)
    {
    }
    DictionaryValue(const ::String& value)
        : m_content(std::in_place_index<4>, value)
    {
    }
    DictionaryValue(const DictionaryBytes& value)
        : m_content(std::in_place_index<5>, value)
    {
    }
    DictionaryValue(DictionaryBytes&& value) noexcept
        : m_content(std::in_place_index<5>, std::move(value))
    {
    }
    DictionaryValue(const char* value)
        : m_content(std::in_place_index<4>, ::String(value))
    {
    }
    DictionaryValue(const Dictionary& value);
    DictionaryValue(Dictionary&& value);
    // Any other type would convert silently (a double to bool, a size_t to float): name the type instead.
    template <typename T> DictionaryValue(const T&) = delete;

    DictionaryValue& operator=(uint32_t value);
    DictionaryValue& operator=(int32_t value);
    DictionaryValue& operator=(float value);
    DictionaryValue& operator=(bool value);
    DictionaryValue& operator=(const ::String& value);
    DictionaryValue& operator=(const char* value) { return *this = ::String(value); }
    DictionaryValue& operator=(const DictionaryBytes& value);
    /// Takes the block over; the argument is left empty.
    DictionaryValue& operator=(DictionaryBytes&& value);
    DictionaryValue& operator=(const Dictionary& value);
    /// Takes the subtree over; the argument is left empty.
    DictionaryValue& operator=(Dictionary&& value);
    template <typename T> DictionaryValue& operator=(const T&) = delete;

    Type GetType() const noexcept { return static_cast<Type>(m_content.index()); }
    unsigned GetTypeIndex() const noexcept { return static_cast<unsigned>(m_content.index()); }

    /// The content when the value holds that alternative, else null.
    const uint32_t* AsUInt() const noexcept { return std::get_if<0>(&m_content); }
    const int32_t* AsInt() const noexcept { return std::get_if<1>(&m_content); }
    const float* AsFloat() const noexcept { return std::get_if<2>(&m_content); }
    const bool* AsBool() const noexcept { return std::get_if<3>(&m_content); }
    const ::String* AsString() const noexcept { return std::get_if<4>(&m_content); }
    const DictionaryBytes* AsBytes() const noexcept { return std::get_if<5>(&m_content); }
    const Dictionary* AsDictionary() const noexcept;
    /// The nested dictionary for changing in place, or null when the value holds another alternative.
    Dictionary* EditDictionary();

    /// Same alternative and equal content (floats compare as floats, so NaN differs from itself).
    friend bool operator==(const DictionaryValue& a, const DictionaryValue& b) { return a.m_content == b.m_content; }

private:
    friend class Dictionary;
    using Content = std::variant<uint32_t, int32_t, float, bool, ::String, DictionaryBytes, DictionaryBox>;
    Content m_content;
};

/// The system's tree of typed values: a map from `String` keys, in `String` order, to `DictionaryValue`s.
/// It is the in-memory form of instance states, saved element parameters, patches and wavetable
/// descriptions; its text form is JSON (DictionaryJSON.h). Absent keys and wrong types are never
/// errors: look-ups and extractions report them through invalid results. No lock; one thread at a time.
class Dictionary {
public:
    using Entries = std::map<::String, DictionaryValue>;
    using const_iterator = Entries::const_iterator;
    using iterator = Entries::iterator;

    Dictionary() = default;
    Dictionary(const Dictionary&) = default;
    Dictionary(Dictionary&&) noexcept = default;
    Dictionary& operator=(const Dictionary&) = default;
    Dictionary& operator=(Dictionary&&) noexcept = default;

    /// The value under the key, inserted as the unsigned 0 when the key is absent. The one way values
    /// enter a dictionary; the setters below are this followed by an assignment.
    DictionaryValue& Find(const ::String& key);

    void SetUInt(const ::String& key, uint32_t value) { Find(key) = value; }
    void SetInt(const ::String& key, int32_t value) { Find(key) = value; }
    void SetFloat(const ::String& key, float value) { Find(key) = value; }
    void SetBool(const ::String& key, bool value) { Find(key) = value; }
    void SetString(const ::String& key, const ::String& value) { Find(key) = value; }
    void SetBytes(const ::String& key, const DictionaryBytes& value) { Find(key) = value; }
    void SetBytes(const ::String& key, DictionaryBytes&& value) { Find(key) = std::move(value); }
    void SetDictionary(const ::String& key, const Dictionary& value) { Find(key) = value; }
    void SetDictionary(const ::String& key, Dictionary&& value) { Find(key) = std::move(value); }

    /// A copy of the value under the key; invalid (holding the unsigned 0) when absent. Never inserts.
    checked_value<DictionaryValue> Lookup(const ::String& key) const;

    /// The run-time type of the alternative the value holds.
    static const std::type_info& ValueTypeInfo(const DictionaryValue& value) noexcept;

    // Typed extraction: valid with the content exactly when the value holds that alternative, else
    // invalid with the type's empty value. No conversion ever happens. The text, byte-block and
    // dictionary forms hand the content over and leave the value empty, which is why they take the
    // copy that `Lookup` returned.
    static checked_value<uint32_t> GetUInt(const DictionaryValue& value);
    static checked_value<int32_t> GetInt(const DictionaryValue& value);
    static checked_value<float> GetFloat(const DictionaryValue& value);
    static checked_value<bool> GetBool(const DictionaryValue& value);
    static checked_value<::String> GetString(DictionaryValue& value);
    static checked_value<DictionaryBytes> GetBytes(DictionaryValue& value);
    static checked_value<Dictionary> GetDictionary(DictionaryValue& value);
    static checked_value<::String> GetString(DictionaryValue&& value) { return GetString(value); }
    static checked_value<DictionaryBytes> GetBytes(DictionaryValue&& value) { return GetBytes(value); }
    static checked_value<Dictionary> GetDictionary(DictionaryValue&& value) { return GetDictionary(value); }

    bool Contains(const ::String& key) const { return m_entries.count(key) != 0; }
    bool Remove(const ::String& key) { return m_entries.erase(key) != 0; }
    void Clear() noexcept { m_entries.clear(); }
    bool IsEmpty() const noexcept { return m_entries.empty(); }
    size_t Size() const noexcept { return m_entries.size(); }

    const_iterator begin() const noexcept { return m_entries.begin(); }
    const_iterator end() const noexcept { return m_entries.end(); }
    iterator begin() noexcept { return m_entries.begin(); }
    iterator end() noexcept { return m_entries.end(); }

    friend bool operator==(const Dictionary& a, const Dictionary& b) { return a.m_entries == b.m_entries; }

private:
    Entries m_entries;
};

} // namespace Util
