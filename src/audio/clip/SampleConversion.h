#pragma once

#include <cstdint>

/// The conversions shared by the clip decoders: samples as read from a file, made little-endian, into floats
/// or doubles in [-1, 1). Pure functions; any thread.
namespace Kestrel::Decode {

/// How the samples of a block are stored once they are little-endian.
struct SampleLayout {
    int32_t bytesPerSample = 2; ///< 1 to 4
    bool isFloat = false; ///< 4-byte IEEE floats
    bool unsigned8 = false; ///< 8-bit samples centred on 128 (WAV) rather than signed (AIFF)
};

/// Reverses the bytes of each sample in place.
void SwapSampleBytes(uint8_t* bytes, uint32_t sampleCount, int32_t bytesPerSample) noexcept;

void ConvertSamples(const uint8_t* bytes, uint32_t sampleCount, const SampleLayout& layout, float* out) noexcept;
void ConvertSamples(const uint8_t* bytes, uint32_t sampleCount, const SampleLayout& layout, double* out) noexcept;

} // namespace Kestrel::Decode
