/*
 * Classifies and prints sub-format GUIDs from their 16 stored bytes, in which the first three
 * parts are little-endian numbers and the last eight bytes are taken singly.
 */
#include "audio/WaveGuid.h"

#include "audio/FourCC.h"

#include <cstring>

namespace Audio::WaveGuid {

namespace {
// Everything after Data1 of the PCM and IEEE-float sub-formats.
constexpr uint8_t kSharedTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int kHex = 16;
} // namespace

uint32_t SubFormat(const uint8_t* guid)
{
    const uint32_t data1 = ReadLittleEndian32(guid);
    // Tail and number must both match. A result of 0 can mean "other" because the accepted numbers
    // are 1 and 3.
    if (std::memcmp(guid + 4, kSharedTail, sizeof kSharedTail) != 0 || (data1 != kPCM && data1 != kFloat))
        return 0;
    return data1;
}

String Text(const uint8_t* guid)
{
    String text = String("%1/%2/%3/%4%4%4%4%4%4%4%4")
                      .Arg(unsigned(ReadLittleEndian32(guid)), kHex)
                      .Arg(unsigned(ReadLittleEndian16(guid + 4)), kHex)
                      .Arg(unsigned(ReadLittleEndian16(guid + 6)), kHex);
    for (int i = 8; i < 16; ++i)
        text = text.Arg(unsigned(guid[i]), kHex);
    return text;
}

} // namespace Audio::WaveGuid
