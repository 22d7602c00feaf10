#pragma once

#include <cmath>

namespace DSP {

/// The one rule by which a time constant becomes a one-pole coefficient: 1 - exp(-1 / (t * rate)), with
/// the product in single precision and the exponential in double. A time of 0 or less gives 1, which
/// follows the input exactly.
inline float TimeConstantCoefficient(float seconds, float sampleRate) noexcept
{
    if (!(seconds > 0.0f))
        return 1.0f;
    const float samples = seconds * sampleRate;
    return static_cast<float>(1.0 - std::exp(-1.0 / static_cast<double>(samples)));
}

/// The same for a time in milliseconds, divided by 1000 in single precision first.
inline float TimeConstantCoefficientMs(float milliseconds, float sampleRate) noexcept
{
    return TimeConstantCoefficient(milliseconds / 1000.0f, sampleRate);
}

} // namespace DSP
