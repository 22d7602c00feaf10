#pragma once

#include <cstdint>

namespace DSP::Filter {

/// Fixed ranges and curve constants of the distortion element's waveshaper, as scalars and as
/// four-lane vectors for its vector loops. Constant data; any thread.
namespace WaveshaperConstants {

struct Range {
    float minimum;
    float maximum;
};

struct alignas(16) Lanes {
    float lane[4];
};

struct alignas(16) BitLanes {
    uint32_t lane[4];
};

/// Value ranges of the shaper's parameters 0 and 1, 3 and 4.
inline constexpr Range kDriveRange = {-24.0f, 24.0f};
inline constexpr Range kAmountRange = {0.0f, 100.0f};
inline constexpr Range kBiasRange = {-100.0f, 100.0f};

/// Logarithmic taper of base 50: (50^x - 1) / 49 and its inverse ln(1 + 49 y) / ln 50.
inline constexpr float kTaperBaseMinusOne = 49.0f;
inline constexpr float kTaperInverseLogBase = 0.2556222f;
inline constexpr float kTaperLogBase = 3.91202300542814605f;
inline constexpr float kTaperStep = 0.02f;
inline constexpr float kOne = 1.0f;

inline constexpr Lanes kTaperBaseMinusOneLanes = {{49.0f, 49.0f, 49.0f, 49.0f}};
inline constexpr Lanes kTaperInverseLogBaseLanes = {{0.2556222f, 0.2556222f, 0.2556222f, 0.2556222f}};
inline constexpr Lanes kTaperLogBaseLanes = {{kTaperLogBase, kTaperLogBase, kTaperLogBase, kTaperLogBase}};
inline constexpr Lanes kTaperStepLanes = {{0.02f, 0.02f, 0.02f, 0.02f}};
inline constexpr Lanes kOneLanes = {{1.0f, 1.0f, 1.0f, 1.0f}};
/// Clears or flips the sign of four floats at once.
inline constexpr BitLanes kSignMaskLanes = {{0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u}};

} // namespace WaveshaperConstants

} // namespace DSP::Filter
