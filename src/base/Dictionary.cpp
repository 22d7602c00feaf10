/*
 * Implements a tree of typed values, in which a nested dictionary sits in a box that owns the next
 * level on the heap. Setters get a slot from Find and assign to it; readers can take a copy from
 * Lookup and pass it to a typed getter, which checks the alternative and, for text, bytes and
 * dictionaries, empties the copy. The numbers given to get_if and emplace are positions in the
 * variant and must stay in step with the Type enum.
 */
#include "base/Dictionary.h"

namespace Util {

// ---- DictionaryBox ----

DictionaryBox::DictionaryBox() noexcept = default;
DictionaryBox::DictionaryBox(const Dictionary& dictionary)
    : m_dictionary(std::make_unique<Dictionary>(dictionary))
{
}
DictionaryBox::DictionaryBox(Dictionary&& dictionary)
    : m_dictionary(std::make_unique<Dictionary>(std::move(dictionary)))
{
}
// The copy is deep, through all nested levels; a null box stays null and costs no allocation.
DictionaryBox::DictionaryBox(const DictionaryBox& other)
    : m_dictionary(other.m_dictionary ? std::make_unique<Dictionary>(*other.m_dictionary) : nullptr)
{
}
DictionaryBox::DictionaryBox(DictionaryBox&& other) noexcept = default;
DictionaryBox::~DictionaryBox() = default;

DictionaryBox& DictionaryBox::operator=(const DictionaryBox& other)
{
    if (this != &other) {
        // Copy first, so that a failed allocation leaves this subtree as it was.
        DictionaryBox copy(other);
        m_dictionary = std::move(copy.m_dictionary);
    }
    return *this;
}

DictionaryBox& DictionaryBox::operator=(DictionaryBox&& other) noexcept
{
    m_dictionary = std::move(other.m_dictionary);
    return *this;
}

const Dictionary& DictionaryBox::Get() const noexcept
{
    // Null boxes all refer to this one shared object, which is const so that no reader can fill it
    // for the others.
    static const Dictionary empty;
    return m_dictionary ? *m_dictionary : empty;
}

// The reference stays good until the box is assigned, taken from or destroyed.
Dictionary& DictionaryBox::Edit()
{
    if (!m_dictionary)
        m_dictionary = std::make_unique<Dictionary>();
    return *m_dictionary;
}

Dictionary DictionaryBox::Take() noexcept
{
    if (!m_dictionary)
        return Dictionary();
    // The entries must be moved out before the reset below destroys the dictionary that held them.
    Dictionary taken(std::move(*m_dictionary));
    m_dictionary.reset();
    return taken;
}

// Comparing through Get makes a null box equal to one that holds a dictionary without entries.
bool operator==(const DictionaryBox& a, const DictionaryBox& b) { return a.Get() == b.Get(); }

// ---- DictionaryValue ----

DictionaryValue::DictionaryValue(const Dictionary& value)
    : m_content(std::in_place_index<6>, value)
{
}
DictionaryValue::DictionaryValue(Dictionary&& value)
    : m_content(std::in_place_index<6>, std::move(value))
{
}

DictionaryValue& DictionaryValue::operator=(uint32_t value)
{
    // Building a number cannot throw, so replacing the old alternative directly never leaves the
    // variant without a value.
    m_content.emplace<0>(value);
    return *this;
}

DictionaryValue& DictionaryValue::operator=(int32_t value)
{
    m_content.emplace<1>(value);
    return *this;
}

DictionaryValue& DictionaryValue::operator=(float value)
{
    m_content.emplace<2>(value);
    return *this;
}

DictionaryValue& DictionaryValue::operator=(bool value)
{
    m_content.emplace<3>(value);
    return *this;
}

DictionaryValue& DictionaryValue::operator=(const ::String& value)
{
    if (auto* held = std::get_if<4>(&m_content))
        *held = value;
    else {
        ::String copy(value);
        // The old content is destroyed before the new is built, so the copy that might fail is
        // made beforehand. It also keeps the text alive when the argument lies inside the subtree
        // being replaced.
        m_content.emplace<4>(std::move(copy));
    }
    return *this;
}

DictionaryValue& DictionaryValue::operator=(const DictionaryBytes& value)
{
    // Build the copy before touching the held content: if it cannot be allocated, nothing changes.
    DictionaryBytes copy(value);
    return *this = std::move(copy);
}

DictionaryValue& DictionaryValue::operator=(DictionaryBytes&& value)
{
    if (auto* held = std::get_if<5>(&m_content)) {
        *held = std::move(value);
        // Move assignment promises only a valid source, not an empty one, so the clear makes sure
        // of it.
        value.clear();
    } else {
        m_content.emplace<5>(std::move(value));
        value.clear();
    }
    return *this;
}

DictionaryValue& DictionaryValue::operator=(const Dictionary& value)
{
    // Copying first also allows the argument to be a branch of the subtree that is about to be
    // replaced. The move that follows cannot fail.
    DictionaryBox copy(value);
    m_content = std::move(copy);
    return *this;
}

DictionaryValue& DictionaryValue::operator=(Dictionary&& value)
{
    if (auto* held = std::get_if<6>(&m_content)) {
        // Reusing the held box needs no allocation at all.
        held->Edit() = std::move(value);
    } else {
        // Allocating the box is the one step here that can fail, and it comes before either the
        // argument or the held content has changed.
        DictionaryBox box(std::move(value));
        m_content = std::move(box);
    }
    value.Clear();
    return *this;
}

const Dictionary* DictionaryValue::AsDictionary() const noexcept
{
    const auto* box = std::get_if<6>(&m_content);
    // An emptied box still gives a non-null pointer, so null means only that another alternative
    // is held.
    return box ? &box->Get() : nullptr;
}

Dictionary* DictionaryValue::EditDictionary()
{
    auto* box = std::get_if<6>(&m_content);
    // Unlike the const form, this may allocate, because Edit makes a dictionary for an empty box.
    return box ? &box->Edit() : nullptr;
}

// ---- Dictionary ----

DictionaryValue& Dictionary::Find(const ::String& key) { return m_entries.try_emplace(key).first->second; }

checked_value<DictionaryValue> Dictionary::Lookup(const ::String& key) const
{
    checked_value<DictionaryValue> result;
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        // Nested dictionaries are copied too, so a getter can empty the result without touching
        // this tree, at the cost of duplicating the whole subtree.
        result.m_val = found->second;
        result.m_bValid = true;
    }
    return result;
}

const std::type_info& Dictionary::ValueTypeInfo(const DictionaryValue& value) noexcept
{
    switch (value.GetType()) {
    case DictionaryValue::Type::UInt:
        return typeid(uint32_t);
    case DictionaryValue::Type::Int:
        return typeid(int32_t);
    case DictionaryValue::Type::Float:
        return typeid(float);
    case DictionaryValue::Type::Bool:
        return typeid(bool);
    case DictionaryValue::Type::String:
        return typeid(::String);
    case DictionaryValue::Type::Bytes:
        return typeid(DictionaryBytes);
    case DictionaryValue::Type::Dictionary:
        break;
    }
    // The variant really holds a DictionaryBox here, but callers are told Dictionary, the type
    // they stored.
    return typeid(Dictionary);
}

namespace {

template <size_t Index, typename T, typename Content> checked_value<T> copyAlternative(const Content& content)
{
    // The index must match exactly: a value holding the signed 5 has index 1, so asking for index
    // 0 gives null and an invalid result, not an unsigned 5.
    const auto* held = std::get_if<Index>(&content);
    return held ? checked_value<T>(*held, true) : checked_value<T>();
}

} // namespace

checked_value<uint32_t> Dictionary::GetUInt(const DictionaryValue& value)
{
    return copyAlternative<0, uint32_t>(value.m_content);
}

checked_value<int32_t> Dictionary::GetInt(const DictionaryValue& value)
{
    return copyAlternative<1, int32_t>(value.m_content);
}

checked_value<float> Dictionary::GetFloat(const DictionaryValue& value)
{
    return copyAlternative<2, float>(value.m_content);
}

checked_value<bool> Dictionary::GetBool(const DictionaryValue& value)
{
    return copyAlternative<3, bool>(value.m_content);
}

checked_value<::String> Dictionary::GetString(DictionaryValue& value)
{
    checked_value<::String> result;
    if (auto* held = std::get_if<4>(&value.m_content)) {
        // Only the content leaves; the value remains a String, so a second call on it is still
        // valid but yields empty text.
        result.m_val = std::move(*held);
        *held = ::String();
        result.m_bValid = true;
    }
    return result;
}

checked_value<DictionaryBytes> Dictionary::GetBytes(DictionaryValue& value)
{
    checked_value<DictionaryBytes> result;
    if (auto* held = std::get_if<5>(&value.m_content)) {
        result.m_val = std::move(*held);
        held->clear();
        result.m_bValid = true;
    }
    return result;
}

checked_value<Dictionary> Dictionary::GetDictionary(DictionaryValue& value)
{
    checked_value<Dictionary> result;
    if (auto* held = std::get_if<6>(&value.m_content)) {
        // Take leaves a null box behind, so the value still reports the Dictionary type and reads
        // as having no entries.
        result.m_val = held->Take();
        result.m_bValid = true;
    }
    return result;
}

} // namespace Util
