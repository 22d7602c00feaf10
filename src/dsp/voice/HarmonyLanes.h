#pragma once

#include "dsp/voice/HarmonyDelegate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE__) && defined(__x86_64__)
#include <immintrin.h>
#define TESSALY_HARMONY_AVX 1
#endif

/// The harmony delegate's arithmetic on lanes of four floats: one lane for each voice, so that one pass of
/// vector arithmetic advances every voice, and the logarithm and exponential of HarmonyDelegate::fastLn and
/// fastExp lane by lane with the same results; which lane and group each voice takes, the voices' lanes, and
/// one sample of a group of four. Any thread: the functions have no state, and `VoiceLanes`, `GroupState`
/// and `GroupInputs` belong to whoever holds them (the delegate, on the audio thread).
namespace DSP::AutoHarmonize::HarmonyLanes {

// 2^23 / ln 2 and the exponent bias, slightly lowered so that the two approximations invert each other.
inline constexpr float kLogScale = 12102203.0f;
inline constexpr float kLogOffset = 1065292800.0f;
// The bit pattern of +infinity.
inline constexpr float kInfinityBits = 2139095040.0f;

using Lanes = float __attribute__((vector_size(16)));
using IntLanes = int32_t __attribute__((vector_size(16)));
inline constexpr unsigned kLaneWidth = 4;

inline Lanes splat(float x) noexcept { return Lanes{x, x, x, x}; }

/// int64_t(std::nearbyint(x)): the conversion instruction rounds in the current mode as nearbyint does,
/// without a library call per voice and sample.
inline int64_t roundToSample(float x) noexcept
{
#if defined(__SSE__) && defined(__x86_64__)
    return _mm_cvtss_si64(_mm_set_ss(x));
#else
    return int64_t(std::nearbyint(x));
#endif
}

/// `fastExp` on four lanes, with the same results: the clamps replace its two early returns.
inline Lanes fastExpLanes(Lanes y) noexcept
{
    const Lanes zero = splat(0.0f);
    const Lanes infinity = splat(kInfinityBits);
    Lanes bits = y * splat(kLogScale) + splat(kLogOffset);
    bits = bits > zero ? bits : zero;
    bits = bits >= infinity ? infinity : bits;
    return reinterpret_cast<Lanes>(__builtin_convertvector(bits, IntLanes));
}

/// `fastLn` on four lanes, with the same results.
inline Lanes fastLnLanes(Lanes x) noexcept
{
    return (__builtin_convertvector(reinterpret_cast<IntLanes>(x), Lanes) - splat(kLogOffset)) / splat(kLogScale);
}

// The per-sample state of all voices sits in lanes of four, so that one pass of vector
// arithmetic advances every voice; the padding lanes compute values that nobody reads.
// The first voice, the lead wherever the delegate serves, has a group to itself: while it is heard
// alone every other group can rest, and its own, with no oscillator turning, can stand still.
constexpr unsigned kLeadPadding = kLaneWidth - 1;
constexpr unsigned laneOf(unsigned voice) noexcept { return voice == 0 ? 0 : voice + kLeadPadding; }
constexpr unsigned groupOf(unsigned voice) noexcept { return laneOf(voice) / kLaneWidth; }
// Rounded up to whole eight-lane registers, so that the wider step leaves no group of four behind.
constexpr unsigned kLaneGroups
    = (HarmonyDelegate::kMaxVoices + kLeadPadding + 2 * kLaneWidth - 1) / (2 * kLaneWidth) * 2;

/// The groups of `count` (at least one) consecutive voices from `firstVoice`, one bit each.
inline uint32_t groupsOf(unsigned firstVoice, unsigned count) noexcept
{
    return (2u << groupOf(firstVoice + count - 1)) - (1u << groupOf(firstVoice));
}

constexpr size_t kRowFloats = kLaneGroups * kLaneWidth;

/// The voices' oscillators, smoothing and depths, lane by lane. Each rotor steps as
/// s += step * c, then c -= step * s.
struct VoiceLanes {
    Lanes smoothed[kLaneGroups] = {};
    Lanes speed[kLaneGroups] = {};
    Lanes detune[kLaneGroups] = {};
    Lanes pitchLfoStep[kLaneGroups] = {};
    Lanes pitchLfoS[kLaneGroups] = {};
    Lanes pitchLfoC[kLaneGroups] = {};
    Lanes phaseNegSin[kLaneGroups] = {};
    Lanes phaseCos[kLaneGroups] = {};
    Lanes pitchLfoDepth[kLaneGroups] = {};
    Lanes timeLfoStep[kLaneGroups] = {};
    Lanes timeLfoS[kLaneGroups] = {};
    Lanes timeLfoC[kLaneGroups] = {};
    Lanes timeLfoDepth[kLaneGroups] = {};
    /// What a read takes besides the ratio, beside the rest, so that it follows no pointer.
    Lanes followDelay[kLaneGroups] = {};
    Lanes formantRatio[kLaneGroups] = {};

    VoiceLanes()
    {
        for (unsigned g = 0; g < kLaneGroups; ++g) {
            speed[g] = splat(1.0f);
            detune[g] = splat(1.0f);
            phaseCos[g] = splat(1.0f);
            formantRatio[g] = splat(1.0f);
        }
        resetOscillators();
    }

    void resetOscillators() noexcept
    {
        for (unsigned g = 0; g < kLaneGroups; ++g) {
            pitchLfoS[g] = splat(0.0f);
            pitchLfoC[g] = splat(1.0f);
            timeLfoS[g] = splat(0.0f);
            timeLfoC[g] = splat(1.0f);
        }
    }

    static float& at(Lanes* lanes, unsigned lane) noexcept { return reinterpret_cast<float*>(lanes)[lane]; }
    static float at(const Lanes* lanes, unsigned lane) noexcept { return reinterpret_cast<const float*>(lanes)[lane]; }
};

/// What one group of four lanes carries from sample to sample.
struct GroupState {
    Lanes smoothed;
    Lanes pitchS;
    Lanes pitchC;
    Lanes timeS;
    Lanes timeC;
};

/// What a group's step reads besides its state: its targets and the settings that shape its ratios.
struct GroupInputs {
    Lanes target;
    Lanes speed;
    Lanes detune;
    Lanes pitchStep;
    Lanes pitchDepth;
    Lanes phaseCos;
    Lanes phaseNegSin;
    Lanes timeStep;
};

inline bool sameBits(const GroupInputs& a, const GroupInputs& b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

/// One sample of a group, in the arithmetic of every other step; returns the ratios it writes.
inline Lanes stepGroup(GroupState& s, const GroupInputs& in, bool first) noexcept
{
    s.pitchS = s.pitchS + in.pitchStep * s.pitchC;
    s.pitchC = s.pitchC - in.pitchStep * s.pitchS;
    const Lanes lfo = in.pitchDepth * (s.pitchC * in.phaseCos + s.pitchS * in.phaseNegSin);
    s.smoothed = first ? in.target : s.smoothed + (in.target - s.smoothed) * in.speed;
    const Lanes values = fastExpLanes(s.smoothed + lfo) * in.detune;
    s.timeS = s.timeS + in.timeStep * s.timeC;
    s.timeC = s.timeC - in.timeStep * s.timeS;
    return values;
}

#ifdef TESSALY_HARMONY_AVX
// Asked once, when the library loads: processors with AVX advance eight voices per step.
inline const bool kHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#endif

} // namespace DSP::AutoHarmonize::HarmonyLanes
