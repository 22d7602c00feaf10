/*
 * Translates X11 keysyms and modifier states into the editor's own numbers, and modifiers back
 * again. A key press can be read in two ways: keyCharacterForKeysym names the key for shortcut
 * tables, while unicodeForKeysym gives the character it types, which utf8FromCodePoint turns into
 * bytes. The first falls back on the second, and both search the same small table of special and
 * keypad keys. The functions share nothing but constants, so they can be called in any order.
 */
#include "platform/X11Keys.h"

#include "platform/WindowSystem.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace Platform {

namespace {

// A keysym in this range is the base plus the code point: 0x010020AC stands for U+20AC, the euro
// sign.
constexpr std::uint32_t kUnicodeKeysymBase = 0x01000000u;
constexpr std::uint32_t kLastCodePoint = 0x10FFFFu;

// Both lookups scan these pairs from the top and stop at the first usable match, so a second row
// for the same keysym would have no effect on key characters.
struct KeysymCharacter {
    std::uint32_t keysym;
    std::uint16_t character;
};

// Keys that carry a code of their own rather than the character they type.
constexpr KeysymCharacter kFunctionKeys[] = {
    {XK_Return, KeyCharacter::Return},
    {XK_KP_Enter, KeyCharacter::Enter},
    {XK_Tab, KeyCharacter::Tab},
    {XK_KP_Tab, KeyCharacter::Tab},
    {XK_ISO_Left_Tab, KeyCharacter::BackTab},
    {XK_Escape, KeyCharacter::Escape},
    {XK_BackSpace, KeyCharacter::Backspace},
    {XK_Delete, KeyCharacter::Delete},
    {XK_KP_Delete, KeyCharacter::Delete},
    {XK_Insert, KeyCharacter::Insert},
    {XK_KP_Insert, KeyCharacter::Insert},
    {XK_Home, KeyCharacter::Home},
    {XK_KP_Home, KeyCharacter::Home},
    {XK_End, KeyCharacter::End},
    {XK_KP_End, KeyCharacter::End},
    {XK_Page_Up, KeyCharacter::PageUp},
    {XK_KP_Page_Up, KeyCharacter::PageUp},
    {XK_Page_Down, KeyCharacter::PageDown},
    {XK_KP_Page_Down, KeyCharacter::PageDown},
    {XK_Up, KeyCharacter::Up},
    {XK_KP_Up, KeyCharacter::Up},
    {XK_Down, KeyCharacter::Down},
    {XK_KP_Down, KeyCharacter::Down},
    {XK_Left, KeyCharacter::Left},
    {XK_KP_Left, KeyCharacter::Left},
    {XK_Right, KeyCharacter::Right},
    {XK_KP_Right, KeyCharacter::Right},
    {XK_KP_Space, ' '},
    {XK_KP_Equal, '='},
    {XK_KP_Multiply, '*'},
    {XK_KP_Add, '+'},
    {XK_KP_Separator, ','},
    {XK_KP_Subtract, '-'},
    {XK_KP_Decimal, '.'},
    {XK_KP_Divide, '/'},
};

// F1 to F24 get codes counted up from KeyCharacter::F1; F25 and above match no rule here and end
// as 0.
constexpr int kFunctionKeyCount = 24;

} // namespace

// The tests run from the most specific to the most general, and the first that matches decides.
// Special keys and letters have to be settled before the fallback, which knows only typed
// characters.
std::uint16_t keyCharacterForKeysym(std::uint32_t keysym)
{
    for (const KeysymCharacter& key : kFunctionKeys)
        if (key.keysym == keysym)
            return key.character;
    if (keysym >= XK_F1 && keysym < XK_F1 + kFunctionKeyCount)
        return static_cast<std::uint16_t>(KeyCharacter::F1 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<std::uint16_t>('0' + (keysym - XK_KP_0));
    // This must come before the fallback, which would return capitals unchanged. With Shift held,
    // XK_C gives 'c', so a table entry needs one spelling per letter.
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<std::uint16_t>(keysym - XK_A + 'a');
    // Control codes are dropped too. 0x7F needs its own test because the Unicode keysym 0x0100007F
    // passes through unicodeForKeysym.
    const std::uint32_t typed = unicodeForKeysym(keysym);
    // Characters beyond 16 bits have no place in the key tables; the text still carries them.
    if (typed < 0x20 || typed > 0xFFFF || typed == 0x7F)
        return 0;
    return static_cast<std::uint16_t>(typed);
}

std::uint32_t unicodeForKeysym(std::uint32_t keysym)
{
    // Latin-1 keysyms are their own code points; newer layouts name any character through the Unicode
    // range of keysyms. Older keysym blocks (Greek, Cyrillic...) are sent by current layouts in that
    // range too, so they are not tabulated here.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return keysym;
    if (keysym >= kUnicodeKeysymBase + 0x20 && keysym <= kUnicodeKeysymBase + kLastCodePoint)
        return keysym - kUnicodeKeysymBase;
    // The table also holds keys that type nothing, so just its rows with a printable ASCII
    // character count here: XK_KP_Add types '+'.
    for (const KeysymCharacter& key : kFunctionKeys)
        if (key.keysym == keysym && key.character >= 0x20 && key.character < 0x7F)
            return key.character;
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return '0' + (keysym - XK_KP_0);
    return 0;
}

// The lead byte tells the sequence length and each following byte carries six bits. U+20AC takes
// the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
std::string utf8FromCodePoint(std::uint32_t c)
{
    std::string out;
    if (c == 0 || c > kLastCodePoint || (c >= 0xD800 && c <= 0xDFFF))
        return out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// State bits without a counterpart here, such as Mod2 or the pressed mouse buttons, are dropped.
std::uint32_t modifiersFromX11State(unsigned state)
{
    std::uint32_t modifiers = 0;
    if (state & ShiftMask)
        modifiers |= ModifierShift;
    if (state & ControlMask)
        modifiers |= ModifierCommand;
    if (state & Mod1Mask)
        modifiers |= ModifierOption;
    if (state & Mod4Mask)
        modifiers |= ModifierControl;
    if (state & LockMask)
        modifiers |= ModifierCapsLock;
    return modifiers;
}

// Mirrors modifiersFromX11State bit for bit; a mapping changed in one must change in the other, or
// forwarded keys arrive with different modifiers.
unsigned x11StateFromModifiers(std::uint32_t modifiers)
{
    unsigned state = 0;
    if (modifiers & ModifierShift)
        state |= ShiftMask;
    if (modifiers & ModifierCommand)
        state |= ControlMask;
    if (modifiers & ModifierOption)
        state |= Mod1Mask;
    if (modifiers & ModifierControl)
        state |= Mod4Mask;
    if (modifiers & ModifierCapsLock)
        state |= LockMask;
    return state;
}

} // namespace Platform
