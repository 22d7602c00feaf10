/*
 * Computes a font's cache key by chaining one CRC-16 over the chosen fields in a fixed order, so
 * the order of the fold calls is part of the result.
 */
#include "ui/draw/Font.h"

#include "base/CRC16.h"
#include "base/Path.h"

#include <cstring>

namespace UI {

namespace {

template <class T> std::uint16_t foldValue(std::uint16_t crc, const T& value)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 1);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T)); // little-endian host: the stored byte order
    return Util::CRC16::Update(crc, bytes, sizeof(T));
}

std::uint16_t foldText(std::uint16_t crc, const String& text)
{
    return Util::CRC16::Update(crc, text.c_str(), text.Length());
}

} // namespace

std::uint32_t FontSpec::hash() const
{
    std::uint16_t crc = 0;
    if (!filePath.IsEmpty())
        crc = foldText(crc, Util::Path::NormalizeFile(filePath));
    // An unset index folds as -1, so that it does not fold like an explicit face 0.
    const std::int32_t face = faceIndex.IsValid() ? static_cast<std::int32_t>(faceIndex.Value()) : -1;
    crc = foldValue(crc, face);
    if (!family.IsEmpty())
        crc = foldText(crc, family);
    crc = foldValue(crc, size);
    crc = foldValue(crc, useSystemRenderer);
    crc = foldValue(crc, antialiasMode);
    crc = foldValue(crc, rendererKind);
    for (bool flag : {forceAutohint, bold, italic, underline})
        crc = foldValue(crc, static_cast<std::uint8_t>(flag ? 1 : 0));
    // A checksum of 0x1234 becomes 0x12340000, with the lower 16 bits zero.
    return static_cast<std::uint32_t>(crc) << 16;
}

} // namespace UI
