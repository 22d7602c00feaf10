#pragma once

#include "base/String.h"

#include <algorithm>

namespace UI {

/// Bytes of the UTF-8 character that starts at byte `position` of the text: 1 for plain ASCII, a stray
/// continuation byte or a sequence cut short, so that a walk always moves on and never splits a character
/// that is whole.
inline unsigned utf8CharacterLength(const String& text, unsigned position)
{
    const auto lead = static_cast<unsigned char>(text[position]);
    unsigned length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    length = std::min(length, text.Length() - position);
    for (unsigned k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[position + k]) & 0xC0) != 0x80)
            return k;
    return length;
}

} // namespace UI
