/*
 * Translates between virtual keys and characters, and fits rectangles onto a monitor's work area.
 * Both key translations try the ranges that arithmetic can handle first, then search a table, and
 * give 0 when nothing matches. The screen half picks the work area with the largest overlap, then
 * cuts and slides the rectangle into it. The window system is asked afresh on each call, and the
 * code copes with there being none.
 */
#include "ui/native/Keyboard.h"

#include "platform/WindowSystem.h"
#include "ui/native/PlatformSupport.h"

#include <array>
#include <utility>

namespace UI::Keyboard {

namespace {

constexpr std::uint16_t kFunctionKeyOffset = 63124; // F1 (112) to its character 0xF704
constexpr unsigned kFirstFunctionKey = 112;
// The bounds span 24 keys, whose characters run from 63236 to 63259 (0xF704 to 0xF71B). Both
// translations use the same bounds and offset, which keeps them exact inverses for these keys.
constexpr unsigned kLastFunctionKey = 135;

// Keys whose character is not their own code.
constexpr std::array<std::pair<unsigned, std::uint16_t>, 29> kKeyCharacters{{
    {8, 127},
    {9, 9},
    {13, 13},
    {27, 27},
    {32, 32},
    {33, 0xF72C},
    {34, 0xF72D},
    {35, 0xF72B},
    {36, 0xF729},
    {37, 0xF702},
    {38, 0xF700},
    {39, 0xF703},
    {40, 0xF701},
    {45, 0xF746},
    {46, 0xF728},
    {186, ';'},
    {187, '='},
    {188, ','},
    {189, '-'},
    {190, '.'},
    {191, '/'},
    {192, '`'},
    {219, '['},
    {220, '\\'},
    {221, ']'},
    {222, '\''},
    {kEnterKey, 3},
    {0, 0},
    {0, 0},
}};

// Characters beyond letters, digits and function keys, with the key of the US layout that types them.
// ':' is missing on purpose: callers have long relied on it giving no key.
constexpr std::array<std::pair<std::uint16_t, unsigned>, 50> kCharacterKeys{{
    {3, kEnterKey},
    {9, 9},
    {25, 9},
    {13, 13},
    {27, 27},
    {32, 32},
    {127, 8},
    {0xF700, 38},
    {0xF701, 40},
    {0xF702, 37},
    {0xF703, 39},
    {0xF728, 46},
    {0xF729, 36},
    {0xF72B, 35},
    {0xF72C, 33},
    {0xF72D, 34},
    {0xF746, 45},
    {'!', 49},
    {'@', 50},
    {'#', 51},
    {'$', 52},
    {'%', 53},
    {'^', 54},
    {'&', 55},
    {'*', 56},
    {'(', 57},
    {')', 48},
    {';', 186},
    {'+', 187},
    {'=', 187},
    {',', 188},
    {'<', 188},
    {'-', 189},
    {'_', 189},
    {'.', 190},
    {'>', 190},
    {'/', 191},
    {'?', 191},
    {'`', 192},
    {'~', 192},
    {'[', 219},
    {'{', 219},
    {'\\', 220},
    {'|', 220},
    {']', 221},
    {'}', 221},
    {'\'', 222},
    {'"', 222},
    {0, 0},
    {0, 0},
}};

} // namespace

checked_value<bool> queryCapsLock()
{
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    // An unset result keeps "unknown" apart from "Caps Lock is off".
    if (!system)
        return {};
    return checked_value<bool>((system->getModifiers() & Platform::ModifierCapsLock) != 0);
}

std::uint16_t virtualKeyToCharacter(unsigned virtualKey)
{
    // Only digits and letters share their code with their character, and letters come out in upper
    // case. The range cannot be widened: 37 is the Left key, but as a character it is '%'.
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return static_cast<std::uint16_t>(virtualKey);
    if (virtualKey >= kFirstFunctionKey && virtualKey <= kLastFunctionKey)
        return static_cast<std::uint16_t>(virtualKey + kFunctionKeyOffset);
    for (const auto& [key, character] : kKeyCharacters)
        if (key == virtualKey && character != 0)
            return character;
    return 0;
}

unsigned characterToVirtualKey(std::uint16_t character)
{
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9'))
        return character;
    // Lower-case letters map to the same key as upper-case ones: 'a' is 97, and 97 - 32 = 65, the
    // A key.
    if (character >= 'a' && character <= 'z')
        return character - 32u;
    // For example, 63240 - 63124 = 116, the F5 key.
    if (character >= kFirstFunctionKey + kFunctionKeyOffset && character <= kLastFunctionKey + kFunctionKeyOffset)
        return character - kFunctionKeyOffset;
    // Several characters can share a key, so a round trip may not return the same character: '+'
    // gives 187, and 187 gives back '='. The zero rows only fill the array and are skipped.
    for (const auto& [from, key] : kCharacterKeys)
        if (from == character && key != 0)
            return key;
    return 0;
}

} // namespace UI::Keyboard

namespace UI::Native {

namespace {

// `Rect` takes left, right, top, bottom with inclusive edges: x 0 and width 1920 give right 1919.
Rect toRect(const Platform::WindowRect& r) { return Rect(r.x, r.x + r.width - 1, r.y, r.y + r.height - 1); }

long long overlapArea(const Rect& a, const Rect& b)
{
    const Rect overlap = Rect::intersect(a, b);
    const long long width = overlap.width();
    const long long height = overlap.height();
    // Each side is tested on its own because two negative sides would multiply to a positive area.
    // The 64-bit type holds products that would not fit an `int`.
    return width < 0 || height < 0 ? 0 : width * height;
}

/// Moves the span from `low` to `high` inside the screen's span when it sticks out at one end; it is no
/// longer than the screen's span by then.
void slideInside(int& low, int& high, int screenLow, int screenHigh)
{
    if (low < screenLow) {
        // `high` moves first because the shift is computed from the old `low`.
        high += screenLow - low;
        low = screenLow;
    } else if (high > screenHigh) {
        // A span of 1800 to 2199 on a screen ending at 1919 shifts by 280 to 1520 to 1919, keeping
        // its length of 400.
        low -= high - screenHigh;
        high = screenHigh;
    }
}

} // namespace

Rect getScreenRectContaining(const Rect& rect)
{
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system)
        return rect;
    const std::vector<Platform::ScreenInfo> screens = system->getScreens();
    if (screens.empty())
        return rect;
    // Work areas already leave out panels and docks, so no fixed menu-bar height is taken off.
    Rect best = toRect(screens.front().workArea);
    long long bestArea = overlapArea(best, rect);
    for (std::size_t index = 1; index < screens.size(); ++index) {
        const Rect candidate = toRect(screens[index].workArea);
        const long long area = overlapArea(candidate, rect);
        // The strict comparison keeps the earlier screen on equal areas, including when no screen
        // overlaps at all.
        if (area > bestArea) {
            best = candidate;
            bestArea = area;
        }
    }
    return best;
}

Rect constrainRectToScreen(const Rect& rect)
{
    const Rect screen = getScreenRectContaining(rect);
    // Cutting to an empty work area would leave nothing of the rectangle.
    if (screen.isEmpty())
        return rect;
    Rect c = rect;
    // Cutting comes before sliding, since `slideInside` needs a span that fits. On a screen from 0
    // to 1919, a span of 100 to 2599 is cut to 100 to 2019, then slid to 0 to 1919.
    if (screen.width() < c.width())
        c.right = c.left + screen.width() - 1;
    if (screen.height() < c.height())
        c.bottom = c.top + screen.height() - 1;
    // The union equals the screen only when the rectangle already lies within it, so no move is
    // needed.
    if (Rect::united(screen, c) == screen)
        return c;
    slideInside(c.left, c.right, screen.left, screen.right);
    slideInside(c.top, c.bottom, screen.top, screen.bottom);
    return c;
}

} // namespace UI::Native
