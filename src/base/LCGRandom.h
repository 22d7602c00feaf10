#pragma once

#include "base/CheckedValue.h"

#include <cstdint>

namespace Util {

/// The small linear congruential generator behind unique file names and the noise sources: 15-bit draws, fully
/// reproducible from a seed. One thread at a time.
class LCGRandom {
public:
    /// The seed, or the current time when none is given, becomes both the initial seed and the state.
    void Seed(checked_value<unsigned> seed = {});
    /// The same, for a generator already in use.
    void Reseed(checked_value<unsigned> seed = {});

    /// The next draw, 0 to 32767.
    unsigned Next() noexcept;

    /// The single-precision value nearest 1/32767: a draw times it lies in [0, 1].
    float Scale() const noexcept { return kScale; }
    unsigned InitialSeed() const noexcept { return seed_; }

private:
    static constexpr std::uint32_t kMultiplier = 214013;
    static constexpr std::uint32_t kIncrement = 2531011;
    static constexpr float kScale = 1.0f / 32767.0f;

    std::uint32_t seed_ = 0;
    std::uint32_t state_ = 0;
};

} // namespace Util
