#pragma once

#include <cstdint>

namespace DSP {

/// Where a host's samples enter the processing: a sample that is not a number, is infinite, or is louder
/// than any real signal counts as silence. One stray value from an upstream plug-in would otherwise settle
/// in a filter's memory and make everything after it not a number, for good. Any thread; allocates nothing.
namespace InputGuard {

/// +60 dBFS: a thousand times full scale, far beyond what a microphone chain or a hot mix delivers, and
/// far below where squares and sums of squares overflow single precision.
constexpr float kLoudestSample = 1000.0f;

constexpr bool IsPlayable(float sample) noexcept
{
    // A NaN fails both comparisons.
    return sample >= -kLoudestSample && sample <= kLoudestSample;
}

/// Copies `frames` samples from `input` to `output` (which may be `input`), each unplayable one as 0.
void Silence(std::uint32_t frames, const float* input, float* output) noexcept;

} // namespace InputGuard

} // namespace DSP
