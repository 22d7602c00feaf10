#pragma once

#include "base/String.h"

#include <cstdint>

/// The sub-format GUIDs of extensible WAVE format chunks, as the 16 bytes stored in the file. Any thread.
namespace Audio::WaveGuid {

constexpr uint32_t kPCM = 1;
constexpr uint32_t kFloat = 3;

/// The sub-format number of a GUID in the family that the PCM and IEEE-float formats share, or 0 for any
/// other GUID.
uint32_t SubFormat(const uint8_t* guid);

/// "Data1/Data2/Data3/" and the eight bytes of Data4, all in upper-case hexadecimal without padding.
String Text(const uint8_t* guid);

} // namespace Audio::WaveGuid
