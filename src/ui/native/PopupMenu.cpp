#include "ui/native/PopupMenu.h"

#include "platform/WindowSystem.h"
#include "ui/native/Keyboard.h"
#include "ui/native/modal/ModalPanelWindow.h"

#include <cctype>

namespace UI::Native {

namespace {
constexpr std::uint16_t kDeleteKey = 46;
constexpr std::uint16_t kBackspaceKey = 8;
constexpr char16_t kDeleteEquivalent = 127;
constexpr char16_t kBackspaceEquivalent = 8;

char16_t lowerCase(std::uint16_t character)
{
    return character < 128 ? static_cast<char16_t>(std::tolower(character)) : static_cast<char16_t>(character);
}

unsigned maskFromToolkit(unsigned flags)
{
    unsigned mask = 0;
    if (flags & PopupMenu::kShiftFlag)
        mask |= KeyEquivalent::kShiftMask;
    if (flags & PopupMenu::kControlFlag)
        mask |= KeyEquivalent::kControlMask;
    if (flags & PopupMenu::kOptionFlag)
        mask |= KeyEquivalent::kOptionMask;
    if (flags & PopupMenu::kCommandFlag)
        mask |= KeyEquivalent::kCommandMask;
    return mask;
}

String keyName(char16_t c)
{
    using namespace Platform::KeyCharacter;
    if (c == kDeleteEquivalent)
        return String("Delete");
    if (c == kBackspaceEquivalent)
        return String("Backspace");
    if (c >= F1 && c < F1 + 24)
        return String("F%1").Arg(static_cast<int>(c - F1 + 1));
    switch (c) {
    case Up:
        return String("Up");
    case Down:
        return String("Down");
    case Left:
        return String("Left");
    case Right:
        return String("Right");
    case Home:
        return String("Home");
    case End:
        return String("End");
    case PageUp:
        return String("Page Up");
    case PageDown:
        return String("Page Down");
    case Delete:
        return String("Delete");
    case Insert:
        return String("Insert");
    case Tab:
        return String("Tab");
    case Return:
        return String("Return");
    case Escape:
        return String("Esc");
    case ' ':
        return String("Space");
    default:
        break;
    }
    if (c < 128) {
        const char text[2] = {static_cast<char>(std::toupper(c)), 0};
        return String(text);
    }
    std::string utf8;
    if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
    } else {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
    return String(utf8);
}
} // namespace

bool PopupMenu::isItemSelectable(unsigned index) const
{
    if (index >= items.size() || items[index].separator || !items[index].enabled)
        return false;
    return !ownerMenu || !ModalPanelScope::isAnyUp();
}

KeyEquivalent KeyEquivalent::fromInsertion(int virtualKey, unsigned toolkitModifiers)
{
    KeyEquivalent result;
    if (virtualKey == 0)
        return result;
    const std::uint16_t character = Keyboard::virtualKeyToCharacter(static_cast<unsigned>(virtualKey));
    if (character == 0)
        return result;
    char16_t c = lowerCase(character);
    if (virtualKey == kDeleteKey)
        c = kDeleteEquivalent;
    else if (virtualKey == kBackspaceKey)
        c = kBackspaceEquivalent;
    result.characters = std::u16string(1, c);
    result.mask = maskFromToolkit(toolkitModifiers);
    return result;
}

KeyEquivalent KeyEquivalent::fromShortcut(
    bool control, bool shift, bool option, bool command, unsigned short virtualKey)
{
    KeyEquivalent result;
    const std::uint16_t character = Keyboard::virtualKeyToCharacter(virtualKey);
    if (character == 0)
        return result;
    result.characters = std::u16string(1, lowerCase(character));
    result.mask = (control ? kControlMask : 0u) | (shift ? kShiftMask : 0u) | (option ? kOptionMask : 0u)
        | (command ? kCommandMask : 0u);
    return result;
}

String KeyEquivalent::label() const
{
    if (characters.empty())
        return String();
    // The physical keys: Command is Ctrl, Option is Alt and Control is Super on this platform.
    std::string text;
    if (mask & kShiftMask)
        text += "Shift+";
    if (mask & kControlMask)
        text += "Super+";
    if (mask & kOptionMask)
        text += "Alt+";
    if (mask & kCommandMask)
        text += "Ctrl+";
    return String(text + keyName(characters.front()).ToStdString());
}

bool KeyEquivalent::matches(std::uint16_t character, std::uint32_t platformModifiers) const
{
    if (characters.empty())
        return false;
    char16_t typed = lowerCase(character);
    if (character == Platform::KeyCharacter::Delete)
        typed = kDeleteEquivalent;
    else if (character == Platform::KeyCharacter::Backspace)
        typed = kBackspaceEquivalent;
    if (typed != characters.front())
        return false;
    unsigned held = 0;
    if (platformModifiers & Platform::ModifierShift)
        held |= kShiftMask;
    if (platformModifiers & Platform::ModifierControl)
        held |= kControlMask;
    if (platformModifiers & Platform::ModifierOption)
        held |= kOptionMask;
    if (platformModifiers & Platform::ModifierCommand)
        held |= kCommandMask;
    return held == mask;
}

String cleanItemText(const String& text)
{
    std::string s = text.ToStdString();
    std::string out;
    if (s.find("&&") != std::string::npos) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            out += s[i];
            if (s[i] == '&' && i + 1 < s.size() && s[i + 1] == '&')
                ++i;
        }
    } else {
        for (char c : s)
            if (c != '&')
                out += c;
    }
    return String(out);
}

String removeAllAmpersands(const String& text)
{
    std::string out;
    for (char c : text.ToStdString())
        if (c != '&')
            out += c;
    return String(out);
}

} // namespace UI::Native
