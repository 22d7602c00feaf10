#pragma once

#include <cstdint>

namespace Util {

/// Converts `sampleCount` interleaved little-endian integer PCM samples to floats in [-1, 1).
/// Widths of 1 (unsigned, 128 is silence), 2, 3 and 4 bytes are understood; any other width writes
/// nothing. Real-time safe: no allocation, each sample touched once. Any thread.
void ConvertPCMToFloat(uint32_t sampleCount, const void* source, float* destination, uint32_t bytesPerSample) noexcept;

/// For each i below `count`, in order: output[i] takes buffer[i], then buffer[i] takes input[i].
/// The words are moved untouched, so float samples keep their exact bit patterns (NaN payloads
/// included). The three blocks must not overlap. Real-time safe. Any thread.
void ExchangeSamples(uint32_t count, const uint32_t* input, uint32_t* buffer, uint32_t* output) noexcept;

/// Float overload of the above for callers that hold samples as floats.
void ExchangeSamples(uint32_t count, const float* input, float* buffer, float* output) noexcept;

} // namespace Util
