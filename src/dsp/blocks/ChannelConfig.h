#pragma once

#include <cstdint>

namespace DSP {

/// The channel layout code with which the host names an instance's channels, 0 to 38.
/// Codes 11 to 32 are discrete layouts of (code - 8) channels; 33 has no channels.
using ChannelConfig = uint32_t;

/// Number of channels of a layout code; 0 for unknown codes.
uint32_t GetChannelCount(ChannelConfig config) noexcept;

/// True for the discrete layouts, 11 to 32.
bool IsDiscreteChannelConfig(ChannelConfig config) noexcept;

/// Speaker identifier of one channel of a layout; 0 when the channel does not exist.
uint32_t GetSpeakerId(ChannelConfig config, uint32_t channel) noexcept;

/// True for the speakers a listener faces (ids 1, 4, 5, 6, 12 and 13).
bool IsFrontSpeaker(uint32_t speakerId) noexcept;

/// The layout code used for a plain channel count; 33 (no channels) for 0 or more than 24.
ChannelConfig ChannelConfigForCount(uint32_t channels) noexcept;

/// Called by the element framework whenever an element is built. Intentionally empty: it is a
/// single place to hang diagnostics on while debugging element construction.
void ElementHook(const void* element) noexcept;

} // namespace DSP
