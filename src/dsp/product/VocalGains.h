#pragma once

#include <utility>

namespace DSP::VocalGains {

/// 10^(dB / 20); levels below -400 dB are silence.
float DbToLinear(float db) noexcept;

/// A harmony voice's gain control (0 to 100) spans -30 dB to 0 dB; 0 itself is off. An inactive voice
/// must contribute nothing: the synthesizer modes would otherwise still play its carrier at -30 dB.
float HarmonyVoiceLinearGain(float percent) noexcept;
inline bool HarmonyVoiceActive(float percent) noexcept { return percent > 0.0f; }

/// An oscillator or noise gain in dB whose range minimum means off.
float SynthGainLinear(float db, float rangeMinimumDb) noexcept;

/// The doubler control (0 to 100) as the gains of harmony voices 2 and 3: the lower half brings voice 2
/// in along a logarithmic curve, the upper half hands over to voice 3. Stored presets depend on this
/// exact curve, the drop of voice 2 at 50 included.
std::pair<float, float> DoublerVoiceGains(float doubler) noexcept;

} // namespace DSP::VocalGains
