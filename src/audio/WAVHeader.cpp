/*
 * Picks the fixed fields out of WAVE headers: numbers are little-endian, while ids are read
 * big-endian to match what FourCC builds.
 */
#include "audio/WAVHeader.h"

namespace Audio::WAVHeader {

bool CheckHeader(const uint8_t* bytes, size_t count)
{
    if (!bytes || count < kHeaderBytes)
        return false;
    const uint32_t container = ReadBigEndian32(bytes);
    return (container == kRIFF || container == kRF64) && ReadBigEndian32(bytes + 8) == kWAVE;
}

FormatFields ReadFormat(const uint8_t* body)
{
    FormatFields fields;
    fields.tag = ReadLittleEndian16(body);
    fields.channels = ReadLittleEndian16(body + 2);
    fields.sampleRate = ReadLittleEndian32(body + 4);
    // Bytes 8 to 13, the byte rate and block alignment, are passed over.
    fields.bitsPerSample = ReadLittleEndian16(body + 14);
    return fields;
}

} // namespace Audio::WAVHeader
