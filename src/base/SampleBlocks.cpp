/*
 * Turns integer PCM into floats and passes blocks of 32-bit words through a buffer. The conversion
 * picks one loop by byte width and builds wider samples from single bytes, so neither source
 * alignment nor host byte order matters. The exchange, repeated with the same buffer and count,
 * delays the signal by one block.
 */
#include "base/SampleBlocks.h"

#include <cstring>

namespace Util {

namespace {

constexpr float kScale8 = 1.0f / 128.0f;
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr float kScale32 = 1.0f / 2147483648.0f;
constexpr int kUnsigned8Silence = 128;

} // namespace

void ConvertPCMToFloat(uint32_t sampleCount, const void* source, float* destination, uint32_t bytesPerSample) noexcept
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    switch (bytesPerSample) {
    case 1:
        // Byte 0 gives -1.0, 128 gives 0.0 and 255 gives 127/128.
        for (uint32_t i = 0; i < sampleCount; ++i)
            destination[i] = static_cast<float>(static_cast<int>(bytes[i]) - kUnsigned8Silence) * kScale8;
        break;
    case 2:
        for (uint32_t i = 0; i < sampleCount; ++i, bytes += 2) {
            // The signed cast brings in the sign: bytes 00 80 form 0x8000, which becomes -32768
            // and then -1.0.
            const auto value = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
            destination[i] = static_cast<float>(value) * kScale16;
        }
        break;
    case 3:
        for (uint32_t i = 0; i < sampleCount; ++i, bytes += 3) {
            // Place the three bytes in the top of a 32-bit word so the arithmetic shift carries the sign.
            const uint32_t raw = (uint32_t(bytes[0]) << 8) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 24);
            // Bytes FF FF FF make raw 0xFFFFFF00, which shifts down to -1, not 16777215.
            const int32_t value = static_cast<int32_t>(raw) >> 8;
            destination[i] = static_cast<float>(value) * kScale24;
        }
        break;
    case 4:
        for (uint32_t i = 0; i < sampleCount; ++i, bytes += 4) {
            const uint32_t raw = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16)
                | (uint32_t(bytes[3]) << 24);
            // A float holds 24 significant bits, so large samples are rounded here; the narrower
            // widths convert exactly.
            destination[i] = static_cast<float>(static_cast<int32_t>(raw)) * kScale32;
        }
        break;
    default:
        break;
    }
}

void ExchangeSamples(uint32_t count, const uint32_t* input, uint32_t* buffer, uint32_t* output) noexcept
{
    for (uint32_t i = 0; i < count; ++i) {
        // The old word must leave before the input replaces it, or the output would merely repeat
        // the input.
        output[i] = buffer[i];
        buffer[i] = input[i];
    }
}

void ExchangeSamples(uint32_t count, const float* input, float* buffer, float* output) noexcept
{
    // Copy bit patterns rather than assign floats, so signalling NaNs pass through unchanged.
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(output + i, buffer + i, sizeof(float));
        std::memcpy(buffer + i, input + i, sizeof(float));
    }
}

} // namespace Util
