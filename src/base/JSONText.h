#pragma once

// Internal to the base layer: include this only from .cpp files, so that the JSON library's headers
// stay out of everything that includes ours.

#include <json/value.h>

#include <string>

namespace Util::JSONText {

/// Deepest nesting of objects and lists that `Parse` accepts; deeper text is refused rather than
/// followed down the stack.
constexpr int kMaxNesting = 1000;

/// Parses one JSON value (normally the document's root object) from the bytes [begin, end) into `root`.
/// Comments (// and /* */) are skipped; text after the value is ignored. Numbers are read the same in
/// every locale, and a number too large for a double reads as an infinity, so the "1e+9999" that
/// `FormatStyled` writes for one comes back. On any syntax error, or nesting deeper than `kMaxNesting`,
/// returns false and leaves `root` null. Never throws for bad text. Any thread.
bool Parse(const char* begin, const char* end, Json::Value& root);

/// The end of the document held in [begin, end): a caller's buffer may carry one terminating zero,
/// which is no part of the text; every other byte is, the last one of another writer's text included.
const char* DocumentEnd(const char* begin, const char* end);

/// The styled layout of stored documents: one member per line, three blanks of indentation per level,
/// " : " between a name and its value, "{}" for an empty object, a line feed at the end. Reals are
/// printed with 17 significant digits in the shorter of fixed and exponent form (1.0 gives "1"), NaN as
/// null and the infinities as 1e+9999 and -1e+9999. Text stays UTF-8; only quote, backslash and control
/// characters are escaped. Locale-independent. Any thread.
std::string FormatStyled(const Json::Value& root);

} // namespace Util::JSONText
