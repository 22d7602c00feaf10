/*
 * Moves one float through the clipboard in two forms, raw bytes under a type id and plain text.
 * The copy side writes both at once; the paste side reads the bytes if that type is present and
 * otherwise hands the text to the caller's parser.
 */
#include "ui/widgets/controls/ValueClipboard.h"

#include "base/Clipboard.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace UI {

String ValueClipboard::text(float value) { return String("%1").Arg(value, kTextDecimals, checked_value<char>('f')); }

void ValueClipboard::copy(std::uint32_t typeId, float value, const String& text)
{
    std::vector<std::uint8_t> bytes(sizeof(float));
    std::memcpy(bytes.data(), &value, sizeof(float));
    Util::Clipboard::SetData(checked_value<unsigned>(typeId), bytes, text);
}

checked_value<float> ValueClipboard::paste(
    std::uint32_t typeId, unsigned maxBytes, const std::function<checked_value<float>(const String&)>& parseText)
{
    checked_value<float> value;
    if (Util::Clipboard::HasData(typeId)) {
        std::vector<std::uint8_t> bytes;
        Util::Clipboard::GetData(typeId, bytes, maxBytes);
        // Data of the right type that is too short ends the paste; the text is not tried instead.
        if (bytes.size() < sizeof(float))
            return {};
        float read = 0.0f;
        std::memcpy(&read, bytes.data(), sizeof(float));
        value = checked_value<float>(read);
    } else {
        value = parseText(Util::Clipboard::GetText());
    }
    // Both branches meet here, so a NaN from the parser is refused as well.
    if (!value.m_bValid || std::isnan(value.m_val))
        return {};
    return value;
}

} // namespace UI
