/*
 * Turns stored samples of one to four bytes into floats or doubles, choosing the conversion by
 * sample width. Integers are scaled by a power of two so that full negative scale becomes -1, and
 * 4-byte floats are taken as they are. The input has to be little-endian, so big-endian data goes
 * through `SwapSampleBytes` first.
 */
#include "audio/clip/SampleConversion.h"

#include "base/SampleBlocks.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cstring>

namespace Kestrel::Decode {

namespace {

// Fraction bits of each integer width: all bits but the sign, so 16-bit samples are divided by
// 2^15.
constexpr int kFraction8 = 7;
constexpr int kFraction16 = 15;
constexpr int kFraction24 = 23;
constexpr int kFraction32 = 31;
constexpr int kUnsigned8Centre = 128;

// The bytes FF FF FF become 0xFFFFFF00 and then -1; 00 00 80 becomes 0x80000000 and then -8388608.
int32_t signed24(const uint8_t* sample) noexcept
{
    // The three bytes go to the top of a word so that the arithmetic shift carries the sign down.
    const uint32_t raw = (uint32_t(sample[0]) << 8) | (uint32_t(sample[1]) << 16) | (uint32_t(sample[2]) << 24);
    return int32_t(raw) >> 8;
}

// Unsigned 0 becomes -128 and then -1.0, 128 becomes 0, and 255 becomes 127/128.
template <typename Sample> void convert8(const uint8_t* bytes, uint32_t count, bool isUnsigned, Sample* out) noexcept
{
    const Sample scale = Sample(1) / Sample(1 << kFraction8);
    for (uint32_t i = 0; i < count; ++i) {
        const int value = isUnsigned ? int(bytes[i]) - kUnsigned8Centre : int(int8_t(bytes[i]));
        out[i] = Sample(value) * scale;
    }
}

} // namespace

void SwapSampleBytes(uint8_t* bytes, uint32_t sampleCount, int32_t bytesPerSample) noexcept
{
    // Single bytes have no order, and the test also stops a width of zero or less.
    if (bytesPerSample < 2)
        return;
    for (uint32_t i = 0; i < sampleCount; ++i, bytes += bytesPerSample)
        std::reverse(bytes, bytes + bytesPerSample);
}

void ConvertSamples(const uint8_t* bytes, uint32_t sampleCount, const SampleLayout& layout, float* out) noexcept
{
    switch (layout.bytesPerSample) {
    case 1:
        convert8(bytes, sampleCount, layout.unsigned8, out);
        break;
    case 2:
    case 3:
        Util::ConvertPCMToFloat(sampleCount, bytes, out, uint32_t(layout.bytesPerSample));
        break;
    case 4:
        if (layout.isFloat)
            std::memcpy(out, bytes, size_t(sampleCount) * sizeof(float));
        else
            Util::ConvertPCMToFloat(sampleCount, bytes, out, 4);
        break;
    // An unsupported width leaves `out` unwritten, so callers must have checked the width before.
    default:
        break;
    }
}

void ConvertSamples(const uint8_t* bytes, uint32_t sampleCount, const SampleLayout& layout, double* out) noexcept
{
    // The read buffers come from the allocator and their samples start at offset 0, so 2- and 4-byte samples are
    // suitably aligned for the vector layer.
    switch (layout.bytesPerSample) {
    case 1:
        convert8(bytes, sampleCount, layout.unsigned8, out);
        break;
    case 2:
        IPP::ConvertInt16ToDouble(sampleCount, reinterpret_cast<const int16_t*>(bytes), out, kFraction16);
        break;
    case 3: {
        // There is no 3-byte integer type to cast to, so each sample is assembled by itself:
        // 0x400000 is 4194304, and divided by 2^23 gives 0.5.
        const double scale = 1.0 / double(1 << kFraction24);
        for (uint32_t i = 0; i < sampleCount; ++i)
            out[i] = double(signed24(bytes + 3 * size_t(i))) * scale;
        break;
    }
    case 4:
        if (layout.isFloat)
            IPP::ConvertFloatToDouble(sampleCount, reinterpret_cast<const float*>(bytes), out);
        else
            IPP::ConvertInt32ToDouble(sampleCount, reinterpret_cast<const int32_t*>(bytes), out, kFraction32);
        break;
    default:
        break;
    }
}

} // namespace Kestrel::Decode
