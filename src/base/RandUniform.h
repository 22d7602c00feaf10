#pragma once

#include <cstdint>

namespace IPP {

/// State of a uniform noise source: a linear congruential generator whose 15 top bits are spread evenly over
/// [low, high]. One thread at a time.
struct RandUniformState {
    float low = 0.0f;
    float high = 1.0f;
    std::uint32_t state = 0;
    float step = 1.0f / 32767.0f;
};

/// Makes a generator for [low, high] starting from `seed`; the caller frees it with `RandUniformFree`.
void RandUniformInit(RandUniformState** out, int seed, float low, float high);
void RandUniformFree(RandUniformState* state);

/// Writes `count` values. Each takes one of 32768 equally spaced levels from low to high inclusive.
/// Allocates nothing, so it may run on the audio thread.
void RandUniform(RandUniformState* state, std::uint32_t count, float* out) noexcept;

} // namespace IPP
