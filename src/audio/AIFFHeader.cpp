/*
 * Decodes the big-endian fields of AIFF and AIFC headers from bytes the caller has already read.
 * CheckHeader is told how many bytes it gets; the others take a bare pointer and rely on the
 * caller for 18 bytes of a common chunk or 10 of an extended float.
 */
#include "audio/AIFFHeader.h"

#include <cmath>

namespace Audio::AIFFHeader {

namespace {

constexpr uint32_t kCompressionNone = FourCC("NONE");
constexpr uint32_t kCompressionSwapped = FourCC("sowt");
constexpr uint32_t kCompressionFloat = FourCC("fl32");
constexpr uint32_t kCompressionFloatUpper = FourCC("FL32");
constexpr int kExponentHigh = 16414; // 16383 + 31: the upper mantissa word is an integer of 32 bits
constexpr int kExponentLow = 16446; // 16383 + 63

} // namespace

bool CheckHeader(const uint8_t* bytes, size_t count, bool acceptAIFC)
{
    if (!bytes || count < kHeaderBytes || ReadBigEndian32(bytes) != kForm)
        return false;
    const uint32_t type = ReadBigEndian32(bytes + 8);
    return type == kAIFF || (acceptAIFC && type == kAIFC);
}

CommonFields ReadCommon(const uint8_t* bytes)
{
    CommonFields fields;
    fields.channels = int16_t(ReadBigEndian16(bytes));
    fields.frames = ReadBigEndian32(bytes + 2);
    fields.sampleBits = int16_t(ReadBigEndian16(bytes + 6));
    fields.sampleRate = ExtendedToDouble(bytes + 8);
    return fields;
}

double ExtendedToDouble(const uint8_t* bytes)
{
    const uint16_t signAndExponent = ReadBigEndian16(bytes);
    const int exponent = signAndExponent & 0x7FFF;
    // At 44100 Hz the stored exponent is 16398 and the upper word 0xAC440000, so the first term is
    // 0xAC440000 × 2^-16 = 44100 and the second is 0.
    const double value = std::ldexp(double(ReadBigEndian32(bytes + 2)), exponent - kExponentHigh)
        + std::ldexp(double(ReadBigEndian32(bytes + 6)), exponent - kExponentLow);
    return (signAndExponent & 0x8000) ? -value : value;
}

Compression CompressionOf(uint32_t type)
{
    switch (type) {
    case kCompressionNone:
        return {true, false, true};
    case kCompressionSwapped:
        return {true, false, false};
    case kCompressionFloat:
    case kCompressionFloatUpper:
        return {true, true, true};
    default:
        // `known` stays false here, so callers test it before using the other two flags.
        return {};
    }
}

} // namespace Audio::AIFFHeader
