#pragma once

#include <cstdint>

namespace Util {

/// The 16-bit checksum with the reflected polynomial 0xA001 (0x8005 bit-reversed), starting from 0, with no
/// final inversion: `Util::CRC16(data, length)` is the checksum of a block, and the static members fold further
/// bytes into a running value. The table is a constant, so any thread may use it.
class CRC16 {
public:
    /// The checksum of `length` bytes; 0 for a null pointer or no bytes.
    CRC16(const void* bytes, unsigned length) noexcept;

    std::uint16_t Value() const noexcept { return value_; }
    operator std::uint16_t() const noexcept { return value_; }

    static std::uint16_t UpdateByte(std::uint16_t crc, std::uint8_t byte) noexcept;
    static std::uint16_t Update(std::uint16_t crc, const void* bytes, unsigned count) noexcept;

private:
    std::uint16_t value_ = 0;
};

} // namespace Util
