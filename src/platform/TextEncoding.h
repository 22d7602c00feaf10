#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

/// Character sets the text conversions know.
enum class TextEncoding { UTF8, UTF16, UTF32, MacRoman };

/// Re-encodes `bytes` from one character set to another; UTF-16 and UTF-32 are in the machine's byte
/// order and carry no byte-order mark. Nothing when a byte sequence is not valid in the source set or
/// has no form in the target. Any thread.
std::optional<std::string> ConvertText(std::string_view bytes, TextEncoding from, TextEncoding to);

/// True when `bytes` is well-formed UTF-8. Any thread.
bool IsValidUTF8(std::string_view bytes);

} // namespace Platform
