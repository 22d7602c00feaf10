#pragma once

#include "base/String.h"

#include <cstdint>
#include <vector>

namespace Util {

/// Binary values as text in the standard Base64 alphabet with '=' padding, as stored in dictionaries, settings
/// and state texts. Stateless; any thread.
namespace Base64 {

/// Exactly (count + 2) / 3 * 4 characters; no bytes give an empty text that is not null.
String Encode(const void* bytes, unsigned count);

/// The null String for no bytes, otherwise `Encode`.
String EncodeBytes(const std::vector<std::uint8_t>& bytes);

/// Every character outside the alphabet (line breaks, blanks, anything else) is passed over. '=' characters
/// close the last group: one leaves two bytes of it, two leave one. A last group cut short without any '=' is
/// dropped. `out` ends up holding exactly the bytes decoded.
void Decode(const String& text, std::vector<std::uint8_t>& out);

} // namespace Base64
} // namespace Util
