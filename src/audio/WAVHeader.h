#pragma once

#include "audio/FourCC.h"

#include <cstddef>
#include <cstdint>

/// The fields of RIFF and RF64 WAVE headers that every reader of these files takes the same way: the
/// container, the ds64 chunk and the format chunk. Pure functions; any thread.
namespace Audio::WAVHeader {

constexpr uint32_t kRIFF = FourCC("RIFF");
constexpr uint32_t kRF64 = FourCC("RF64");
constexpr uint32_t kWAVE = FourCC("WAVE");
constexpr uint32_t kDs64 = FourCC("ds64");
constexpr uint32_t kFormat = FourCC("fmt ");
constexpr uint32_t kData = FourCC("data");

constexpr uint32_t kHeaderBytes = 12; ///< the container, its size and "WAVE"
constexpr uint32_t kDs64SmallestBody = 28;
constexpr uint32_t kDs64LargestBody = 1024;
constexpr uint32_t kDs64DataSizeOffset = 8;
constexpr uint32_t kFormatBodyBytes = 16; ///< the fields every format chunk has
/// After the extension size of an extensible format: valid bits, channel mask and the sub-format GUID.
constexpr uint32_t kExtensibleBytes = 22;
constexpr uint32_t kExtensibleMaskOffset = 2;
constexpr uint32_t kExtensibleGuidOffset = 6;
/// A 32-bit size that stands for the 64-bit one of the ds64 chunk.
constexpr uint32_t kSizeMeansDs64 = 0xFFFFFFFF;

constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

/// True when `bytes` begin like a RIFF or RF64 WAVE file.
bool CheckHeader(const uint8_t* bytes, size_t count);

/// True for a ds64 body size that a reader accepts.
constexpr bool IsDs64BodySize(uint32_t size) { return size >= kDs64SmallestBody && size <= kDs64LargestBody; }

/// The 64-bit data size of a ds64 body of at least `kDs64SmallestBody` bytes.
inline uint64_t Ds64DataSize(const uint8_t* body) { return ReadLittleEndian64(body + kDs64DataSizeOffset); }

/// The fields of the first `kFormatBodyBytes` bytes of a format chunk.
struct FormatFields {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0; ///< Hz
    uint16_t bitsPerSample = 0;
};

FormatFields ReadFormat(const uint8_t* body);

} // namespace Audio::WAVHeader
