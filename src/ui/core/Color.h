#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <cstdint>

namespace UI {

/// The one text form of a 32-bit colour 0xAARRGGBB, shared by window properties, the stored custom
/// palette, the property editor and the colour picker: "RRGGBB" in upper-case hexadecimal, with an
/// optional leading "#", followed by ".AA" only when the colour is not opaque. Any thread.
namespace Color {

String toString(std::uint32_t color, bool withHash);
/// Reads what `toString` writes, "#" or not, in either letter case and with blanks around it. Any other
/// text gives an unset result carrying 0.
checked_value<unsigned> fromString(const String& text);

} // namespace Color

} // namespace UI
