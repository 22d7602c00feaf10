#pragma once

#include "audio/FourCC.h"

#include <cstddef>
#include <cstdint>

/// The fields of AIFF and AIFC headers that every reader of these files takes the same way: the form, the
/// common chunk, the compression types and the padding of chunks. Pure functions; any thread.
namespace Audio::AIFFHeader {

constexpr uint32_t kForm = FourCC("FORM");
constexpr uint32_t kAIFF = FourCC("AIFF");
constexpr uint32_t kAIFC = FourCC("AIFC");
constexpr uint32_t kCommon = FourCC("COMM");
constexpr uint32_t kSoundData = FourCC("SSND");

constexpr uint32_t kHeaderBytes = 12; ///< "FORM", its size and the form type
constexpr uint32_t kCommonBytes = 18; ///< the common chunk without the compression type of AIFC
constexpr uint32_t kSoundDataFieldBytes = 8; ///< offset and block size before the samples

/// True when `bytes` begin like an AIFF file, or an AIFC one when `acceptAIFC` is set.
bool CheckHeader(const uint8_t* bytes, size_t count, bool acceptAIFC);

/// The fixed fields of a common chunk.
struct CommonFields {
    int16_t channels = 0;
    uint32_t frames = 0;
    int16_t sampleBits = 0;
    double sampleRate = 0.0; ///< Hz, as stored
};

/// The fields of the first `kCommonBytes` bytes of a common chunk.
CommonFields ReadCommon(const uint8_t* bytes);

/// The value of an 80-bit extended float, as the rate of a common chunk is stored.
double ExtendedToDouble(const uint8_t* bytes);

/// What an AIFC compression type says of the samples.
struct Compression {
    bool known = false; ///< one of the uncompressed types that we read
    bool isFloat = false; ///< 32-bit floats, whatever sample size the common chunk gives
    bool bigEndian = true;
};

Compression CompressionOf(uint32_t type);

/// The bytes a chunk takes when `left` bytes follow its header: an odd body is followed by a pad byte, which a
/// file that ends right after the body may lack.
inline uint64_t PaddedSize(uint64_t declared, uint64_t left)
{
    return declared + ((declared & 1) && declared < left ? 1 : 0);
}

} // namespace Audio::AIFFHeader
