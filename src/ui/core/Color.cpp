#include "ui/core/Color.h"

namespace UI::Color {

namespace {

constexpr std::uint32_t kOpaqueAlpha = 0xFF;
constexpr unsigned kRgbDigits = 6;
// Six colour digits, the separator and two alpha digits.
constexpr unsigned kRgbaDigits = 9;
constexpr unsigned kAlphaPosition = 7;

String hexByte(std::uint32_t value)
{
    return String::Number(static_cast<unsigned>(value & 0xFF), 16, checked_value<int>(2));
}

checked_value<unsigned> readByte(const String& text, unsigned position)
{
    return text.Mid(position, checked_value<int>(2)).ToUInt(16);
}

} // namespace

String toString(std::uint32_t color, bool withHash)
{
    String text = String("%1%2%3%4")
                      .Arg(withHash ? "#" : "")
                      .Arg(hexByte(color >> 16))
                      .Arg(hexByte(color >> 8))
                      .Arg(hexByte(color));
    const std::uint32_t alpha = color >> 24;
    if (alpha < kOpaqueAlpha)
        text += String(".%1").Arg(hexByte(alpha));
    return text;
}

checked_value<unsigned> fromString(const String& text)
{
    String digits = text.Trimmed();
    if (digits.StartsWith("#"))
        digits = digits.Mid(1);
    if (digits.Length() != kRgbDigits && digits.Length() != kRgbaDigits)
        return {};
    const checked_value<unsigned> red = readByte(digits, 0);
    const checked_value<unsigned> green = readByte(digits, 2);
    const checked_value<unsigned> blue = readByte(digits, 4);
    if (!red.m_bValid || !green.m_bValid || !blue.m_bValid)
        return {};
    unsigned alpha = kOpaqueAlpha;
    if (digits.Length() == kRgbaDigits) {
        // The byte before the alpha digits only separates them; "." is what we write, anything is read.
        const checked_value<unsigned> readAlpha = readByte(digits, kAlphaPosition);
        if (!readAlpha.m_bValid)
            return {};
        alpha = readAlpha.m_val;
    }
    return checked_value<unsigned>(
        (alpha << 24) + ((red.m_val << 16) & 0xFF0000u) + ((green.m_val << 8) & 0xFFFFu) + (blue.m_val & 0xFFu), true);
}

} // namespace UI::Color
