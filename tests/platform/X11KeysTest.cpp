#include "platform/X11Keys.h"
#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

namespace {

namespace Key = Platform::KeyCharacter;

// Keysym numbers are the X protocol's (its keysym table), written out so that no Xlib header is needed.
TEST(X11Keys, KeysymsBecomeTheEditorsCharactersAndText)
{
    struct Case {
        std::uint32_t keysym;
        std::uint16_t character;
        const char* text;
    } const cases[] = {
        {0x0061, 'a', "a"}, // a
        {0x0041, 'a', "A"}, // A: the key is the same, the text is not
        {0x0021, '!', "!"}, // exclam
        {0x003A, ':', ":"}, // colon
        {0x00E9, 0xE9, "\xC3\xA9"}, // eacute
        {0x010020AC, 0x20AC, "\xE2\x82\xAC"}, // the euro sign through the Unicode range
        {0x0101F600, 0, "\xF0\x9F\x98\x80"}, // beyond 16 bits: text only
        {0xFF0D, Key::Return, ""}, // Return
        {0xFF8D, Key::Enter, ""}, // KP_Enter
        {0xFF09, Key::Tab, ""}, // Tab
        {0xFE20, Key::BackTab, ""}, // ISO_Left_Tab
        {0xFF1B, Key::Escape, ""}, // Escape
        {0xFF08, Key::Backspace, ""}, // BackSpace
        {0xFFFF, Key::Delete, ""}, // Delete
        {0xFF63, Key::Insert, ""}, // Insert
        {0xFF50, Key::Home, ""}, // Home
        {0xFF57, Key::End, ""}, // End
        {0xFF55, Key::PageUp, ""}, // Prior
        {0xFF56, Key::PageDown, ""}, // Next
        {0xFF51, Key::Left, ""}, // Left
        {0xFF52, Key::Up, ""}, // Up
        {0xFF53, Key::Right, ""}, // Right
        {0xFF54, Key::Down, ""}, // Down
        {0xFF96, Key::Left, ""}, // KP_Left
        {0xFFBE, Key::F1, ""}, // F1
        {0xFFD5, Key::F1 + 23, ""}, // F24
        {0xFFB7, '7', "7"}, // KP_7
        {0xFFAB, '+', "+"}, // KP_Add
        {0xFE51, 0, ""}, // dead_acute
        {0xFFE3, 0, ""}, // Control_L
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::keyCharacterForKeysym(c.keysym), c.character) << std::hex << c.keysym;
        EXPECT_EQ(Platform::utf8FromCodePoint(Platform::unicodeForKeysym(c.keysym)), c.text) << std::hex << c.keysym;
    }
}

TEST(X11Keys, CtrlIsCommandAltIsOptionSuperIsControl)
{
    // Shift 1, Lock 2, Control 4, Mod1 8, Mod4 64: the protocol's state bits.
    struct Case {
        unsigned state;
        std::uint32_t modifiers;
    } const cases[] = {
        {0x01, Platform::ModifierShift},
        {0x02, Platform::ModifierCapsLock},
        {0x04, Platform::ModifierCommand},
        {0x08, Platform::ModifierOption},
        {0x40, Platform::ModifierControl},
        {0x10, 0}, // Num Lock is nothing
        {0x4D,
            Platform::ModifierShift | Platform::ModifierCommand | Platform::ModifierOption | Platform::ModifierControl},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::modifiersFromX11State(c.state), c.modifiers) << c.state;
        EXPECT_EQ(Platform::x11StateFromModifiers(c.modifiers), c.state & ~0x10u) << c.state;
    }
    EXPECT_EQ(Platform::utf8FromCodePoint(0xD800), "");
    EXPECT_EQ(Platform::utf8FromCodePoint(0x110000), "");
}

} // namespace
