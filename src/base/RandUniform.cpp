/*
 * Produces pseudo-random floats by stepping a 32-bit integer state and scaling bits 16 to 30 of
 * each new state into the caller's range.
 */
#include "base/RandUniform.h"

namespace IPP {

namespace {
constexpr std::uint32_t kMultiplier = 214013u;
constexpr std::uint32_t kIncrement = 2531011u;
constexpr std::uint32_t kLevelMask = 0x7FFFu;
constexpr float kTopLevel = 32767.0f;
} // namespace

void RandUniformInit(RandUniformState** out, int seed, float low, float high)
{
    auto* state = new RandUniformState;
    state->low = low;
    state->high = high;
    state->state = static_cast<std::uint32_t>(seed);
    state->step = (high - low) / kTopLevel;
    *out = state;
}

void RandUniformFree(RandUniformState* state) { delete state; }

void RandUniform(RandUniformState* state, std::uint32_t count, float* out) noexcept
{
    std::uint32_t s = state->state;
    const float low = state->low;
    const float step = state->step;
    for (std::uint32_t i = 0; i < count; ++i) {
        s = s * kMultiplier + kIncrement; // unsigned arithmetic wraps modulo 2^32
        // Low bits of a generator modulo 2^32 repeat quickly, so they are dropped. From seed 0, s
        // becomes 2531011 and 2531011 >> 16 is 38, giving low + 38 * step.
        out[i] = static_cast<float>((s >> 16) & kLevelMask) * step + low;
    }
    state->state = s;
}

} // namespace IPP
