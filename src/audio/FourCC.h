#pragma once

#include <cstdint>

/// Reading the fields of audio file headers: four-character chunk ids as the big-endian number of their four
/// bytes ("LIST" is 0x4C495354), and integers in either byte order from unaligned bytes. Any thread.
namespace Audio {

constexpr uint32_t FourCC(const char (&id)[5])
{
    return (uint32_t(uint8_t(id[0])) << 24) | (uint32_t(uint8_t(id[1])) << 16) | (uint32_t(uint8_t(id[2])) << 8)
        | uint32_t(uint8_t(id[3]));
}

inline uint16_t ReadBigEndian16(const uint8_t* bytes)
{
    return uint16_t((uint32_t(bytes[0]) << 8) | uint32_t(bytes[1]));
}

inline uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

inline uint16_t ReadLittleEndian16(const uint8_t* bytes)
{
    return uint16_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8));
}

inline uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

inline uint64_t ReadLittleEndian64(const uint8_t* bytes)
{
    return uint64_t(ReadLittleEndian32(bytes)) | (uint64_t(ReadLittleEndian32(bytes + 4)) << 32);
}

} // namespace Audio
