#pragma once

#include <algorithm>
#include <cstdint>

namespace DSP::Synapse {

/// A grain's window: it rises over `rise` source samples, holds, and from `length` on falls over `fall`
/// samples to 0, each slope read from a table of a falling raised cosine. Any thread.
struct GrainWindow {
    static constexpr uint32_t kTableLength = 1024;
    /// The last table position read, just short of the end so that the next entry exists.
    static constexpr float kTableTop = float(kTableLength) - 1.01f;

    const float* falling = nullptr; ///< kTableLength values from 1 down to 0
    float length = 0;
    float rise = 0;
    float fall = 0;

    /// The weight `h` source samples into the grain. Inline: the grain loop asks once per output sample.
    [[gnu::always_inline]] inline float at(double h) const noexcept
    {
        auto slope = [this](double x) {
            const float position = std::clamp(float(x), 0.0f, kTableTop);
            const uint32_t i = uint32_t(position);
            const float frac = position - float(i);
            return falling[i] + (falling[i + 1] - falling[i]) * frac;
        };
        // Past the end of its fall a grain contributes nothing.
        if (h >= double(length) + fall)
            return 0.0f;
        if (h >= length)
            return slope((h - length) * 1023.0 / fall);
        if (h < rise)
            return 1.0f - slope(h * 1023.0 / rise);
        return 1.0f;
    }
};

/// out[j] += window.at(h0 + j rate) * in[j] * gain for j < n. With `wide`, four samples at a time where
/// the processor has AVX2, each lane rounding as the plain loop does, so the samples are the same.
void addWindowed(const GrainWindow& window, double h0, double rate, float gain, const float* in, float* out, uint32_t n,
    bool wide) noexcept;

/// One grain's share of a block for addWindowedRuns.
struct WindowedRun {
    GrainWindow window;
    double h0 = 0;
    double rate = 1;
    float gain = 1;
    uint32_t n = 0;
    const float* in = nullptr;
    float* out = nullptr;
};

/// addWindowed of each run in turn, as wide: the grains add every run of a block in one call.
void addWindowedRuns(const WindowedRun* runs, uint32_t count) noexcept;

} // namespace DSP::Synapse
