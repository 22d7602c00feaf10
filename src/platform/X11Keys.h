#pragma once

// How X11 keys and modifier states become the editor's key characters and modifier bits. Keysyms and
// state masks are passed as plain numbers (the X protocol's values), so that this reads without Xlib.
// Pure functions; any thread.

#include <cstdint>
#include <string>

namespace Platform {

/// The editor's character for a keysym looked up with Shift alone applied (see `KeyCharacter`): letters
/// in lower case, the shifted symbols as they are, keypad keys as the keys they stand for, and 0 for
/// keysyms that give no character (dead keys, modifiers).
std::uint16_t keyCharacterForKeysym(std::uint32_t keysym);

/// The Unicode code point that a keysym types; 0 when it types nothing.
std::uint32_t unicodeForKeysym(std::uint32_t keysym);

/// A code point as UTF-8; empty for 0, surrogates and values past Unicode.
std::string utf8FromCodePoint(std::uint32_t codePoint);

/// `ModifierBits` of an X11 key or button state: Ctrl is Command, Alt (Mod1) is Option, Super (Mod4) is
/// Control, and Lock is Caps Lock.
std::uint32_t modifiersFromX11State(unsigned state);
/// The X11 state that gives `modifiers` back (for keys handed on to another window).
unsigned x11StateFromModifiers(std::uint32_t modifiers);

} // namespace Platform
