#include "base/CRC16.h"

#include <array>

namespace Util {

namespace {

constexpr std::uint16_t kReflectedPolynomial = 0xA001;

// Entry i is the checksum of the single byte i.
constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = std::uint16_t(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ kReflectedPolynomial) : std::uint16_t(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto kTable = makeTable();

} // namespace

CRC16::CRC16(const void* bytes, unsigned length) noexcept
{
    if (bytes && length > 0)
        value_ = Update(0, bytes, length);
}

std::uint16_t CRC16::UpdateByte(std::uint16_t crc, std::uint8_t byte) noexcept
{
    return std::uint16_t((crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]);
}

std::uint16_t CRC16::Update(std::uint16_t crc, const void* bytes, unsigned count) noexcept
{
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    for (unsigned i = 0; i < count; ++i)
        crc = UpdateByte(crc, in[i]);
    return crc;
}

} // namespace Util
