/*
 * Checks the key tables in both directions against fixed samples, then how a rectangle is moved
 * onto a screen, all without a real display. The table tests call plain lookups and need no setup.
 * The screen tests share a fixture that installs a headless window system with two screens for the
 * length of one test and then puts null back, the state the last test depends on.
 */
#include "ui/native/Keyboard.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <utility>

using UI::Rect;

TEST(KeyTables, CharactersMapToTheKeysOfTheUSLayout)
{
    // Several characters may share a key: '0' and ')' both give 48, and 'a' and 'A' both give 65.
    // A result of 0 means no key, as for ':' although ';' has one.
    const std::pair<std::uint16_t, unsigned> cases[] = {
        {'a', 65},
        {'A', 65},
        {'z', 90},
        {'0', 48},
        {':', 0},
        {';', 186},
        {25, 9},
        {9, 9},
        {0xF71B, 135},
        {0xF704, 112},
        {3, 4096},
        {13, 13},
        {127, 8},
        {8, 0},
        {'!', 49},
        {')', 48},
        {'@', 50},
        {'"', 222},
        {'|', 220},
        {'~', 192},
        {0xF700, 38},
        {0xF72D, 34},
        {0xF746, 45},
        {0xE000, 0},
    };
    for (auto [character, key] : cases)
        EXPECT_EQ(UI::Keyboard::characterToVirtualKey(character), key) << "character " << character;
}

TEST(KeyTables, KeysMapToTheCharactersTheyType)
{
    const std::pair<unsigned, std::uint16_t> cases[] = {
        {4096, 3},
        {13, 13},
        {112, 0xF704},
        {135, 0xF71B},
        {111, 0},
        {8, 127},
        {65, 'A'},
        {57, '9'},
        {186, ';'},
        {222, '\''},
        {45, 0xF746},
        {33, 0xF72C},
        {0, 0},
        {136, 0},
    };
    for (auto [key, character] : cases)
        EXPECT_EQ(UI::Keyboard::virtualKeyToCharacter(key), character) << "key " << key;
}

TEST(KeyTables, EveryKeyWithACharacterComesBackFromIt)
{
    // The round trip can hold from key to character and back, but not the other way: 'a' gives 65,
    // and 65 gives 'A'.
    for (unsigned key = 1; key < 4097; ++key) {
        const std::uint16_t character = UI::Keyboard::virtualKeyToCharacter(key);
        if (character != 0 && key != 9) {
            EXPECT_EQ(UI::Keyboard::characterToVirtualKey(character), key) << "key " << key;
        }
    }
}

namespace {

struct TwoScreens : ::testing::Test {
    TwoScreens()
    {
        Platform::ScreenInfo primary;
        primary.bounds = {0, 0, 1600, 1200};
        primary.workArea = {0, 28, 1600, 1172};
        Platform::ScreenInfo secondary;
        secondary.bounds = {1600, 0, 1024, 768};
        secondary.workArea = secondary.bounds;
        system.setScreens({primary, secondary});
        Platform::WindowSystem::install(&system);
    }
    ~TwoScreens() override { Platform::WindowSystem::install(nullptr); }

    // Declared before the window system, which is built on it, so that it is destroyed after it.
    Platform::RunLoop loop;
    Platform::HeadlessWindowSystem system{loop};
};

} // namespace

TEST_F(TwoScreens, RectanglesAreMovedOntoTheScreenThatShowsMostOfThem)
{
    // Rect takes left, right, top, bottom with the far edges included, while the screens are given
    // as x, y, width, height. The primary thus ends at column 1599, and 1400 to 1799 moves left by
    // 200.
    const struct {
        Rect in;
        Rect out;
        const char* what;
    } cases[] = {
        {Rect(1400, 1799, 100, 399), Rect(1200, 1599, 100, 399), "over the right edge of the primary"},
        {Rect(100, 499, 0, 1999), Rect(100, 499, 28, 1199), "taller than the work area: cut, then at its top"},
        {Rect(1700, 1999, 100, 299), Rect(1700, 1999, 100, 299), "wholly on the secondary"},
        {Rect(2500, 2799, 100, 299), Rect(2324, 2623, 100, 299), "hanging off the secondary"},
        {Rect(1500, 1699, 100, 199), Rect(1400, 1599, 100, 199), "equal parts on both: the first listed"},
        {Rect(-500, -401, -500, -401), Rect(0, 99, 28, 127), "on no screen: the primary"},
        {Rect(300, 399, 300, 399), Rect(300, 399, 300, 399), "already inside"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UI::Native::constrainRectToScreen(c.in), c.out) << c.what;
}

TEST(ScreensWithoutAWindowSystem, LeaveRectanglesAlone)
{
    const Rect far(5000, 5099, 5000, 5099);
    EXPECT_EQ(UI::Native::constrainRectToScreen(far), far);
    EXPECT_FALSE(UI::Keyboard::queryCapsLock().IsValid());
}
