#pragma once

#include <cstdint>

namespace DSP {

/// Which copy of an element parameter an operation touches. 0 is the copy the audio thread
/// processes with; every other value means the copy the editor, host and saved state see.
using ElementThreadID = std::uint32_t;

inline constexpr ElementThreadID kDSPThread = 0;
inline constexpr ElementThreadID kUIThread = 1;

/// Where a parameter change came from, carried with every write so that a change the host made
/// is not reported back to it, and a forwarded change is forwarded only once.
struct ParamValueSource {
    /// 0: the system itself (editor, presets, settings, element code); 1: the host.
    std::uint32_t origin = 0;
    /// The side on which the change entered the system.
    ElementThreadID thread = kDSPThread;

    friend bool operator==(const ParamValueSource&, const ParamValueSource&) = default;
};

inline constexpr std::uint32_t kOriginSystem = 0;
inline constexpr std::uint32_t kOriginHost = 1;

static_assert(sizeof(ParamValueSource) == 8);

} // namespace DSP
