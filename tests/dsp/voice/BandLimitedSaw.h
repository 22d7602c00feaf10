#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace VoiceTests {

/// A sawtooth of `hz` summed from its harmonics at 1/h, `gain` times that sum: all harmonics below half
/// `rate`, or only the first `harmonics` when that is above 0 (1 gives a sine).
inline std::vector<float> bandLimitedSaw(std::size_t frames, double hz, double rate, double gain, int harmonics = 0)
{
    std::vector<float> out(frames, 0.0f);
    const int count = harmonics > 0 ? harmonics : int(rate / 2.0 / hz);
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0.0;
        for (int h = 1; h <= count; ++h)
            v += std::sin(2.0 * std::numbers::pi * hz * h * double(i) / rate) / h;
        out[i] = float(gain * v);
    }
    return out;
}

} // namespace VoiceTests
