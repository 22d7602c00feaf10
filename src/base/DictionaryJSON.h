#pragma once

#include "base/CheckedValue.h"
#include "base/Dictionary.h"

#include <cstddef>
#include <string>

namespace Util {

// The stored text form of a dictionary. Every entry is a member {"Type": name, "Value": content} of its
// dictionary's object, with the type names "UInt", "Int", "Float", "Bool", "String", "Base64" and
// "Dictionary". Members appear in ascending byte order of their names. Floats are written with 17
// significant digits (0.1f gives 0.10000000149011612, 1.0f gives 1), NaN as null and the infinities as
// 1e+9999 and -1e+9999; text is written up to its first zero byte. The layout indents by three blanks
// per level and ends with a line feed. Both functions are locale-independent; any thread.

/// The document text of the dictionary; an empty one gives "{}" and a line feed.
std::string DictionaryToJSON(Dictionary dictionary);

/// Strict conversion of a document. The last byte is never parsed (stored texts end with a line feed,
/// or the caller's buffer with a zero byte); zero bytes give a valid empty dictionary. Text that does
/// not parse, a root that is not an object, an entry that is not {"Type", "Value"} or an unknown type
/// name give an invalid empty dictionary; a nested dictionary that fails on its own is kept empty. A
/// "Value" of the wrong JSON kind for its type (a string under "Int", a negative "UInt") throws a
/// `std::exception`.
checked_value<Dictionary> JSONToDictionary(const char* bytes, size_t length);
inline checked_value<Dictionary> JSONToDictionary(const std::string& text)
{
    return JSONToDictionary(text.data(), text.size());
}

} // namespace Util
