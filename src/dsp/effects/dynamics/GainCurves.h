#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace DSP::Dynamics {

/// Static gain tables of the compressor, limiter and gate. Entry i holds the linear gain for the
/// detector level (i / scale)^2, so the table spans levels up to about +24 dB with entry 1024 at 0 dB.
namespace GainCurve {

constexpr uint32_t kSize = 4096;
constexpr float kScale = 1024.0f;
using Table = std::vector<float>;

/// 20 log10 x, with -400 for anything below 1e-20.
float toDb(float linear) noexcept;
/// 10^(db / 20), 0 below -400 dB.
float fromDb(float db) noexcept;

/// Compressor with threshold T, half-knee K and slope s (1 / ratio); a ratio below 1 lifts what lies
/// below the threshold instead.
void buildCompressor(Table& table, float thresholdDb, float kneeDb, float slope, bool expanding);
/// Limiter; `slope` already includes the cancellation of the compressor's own slope.
void buildLimiter(Table& table, float thresholdDb, float kneeDb, float slope);
/// Gate: the slope applies below the threshold; levels under `floorLinear` take `floorGain` unless
/// the floor is switched off.
void buildGate(Table& table, float thresholdDb, float kneeDb, float slope, bool startAtOne, float floorLinear,
    float floorGain, bool floorEnabled);

/// The interpolated gain for a level. Levels beyond the table continue along its last two entries,
/// but never below silence: a negative gain would invert the signal.
inline float lookup(const float* table, float level, float scale = kScale) noexcept;

} // namespace GainCurve

/// Two exponential windows cut off after N1 and N2 values, each summed in O(1) per value from a shared
/// history. The vintage compressor uses them as the recent loudness of its level.
/// Audio thread once configured; `configure` may allocate only beyond the reserved history.
class VintageLevelAverager {
public:
    void reserve(uint32_t maxLength) { ring_.reserve(maxLength); }
    void configure(uint32_t length1, uint32_t length2, float initialValue, float base);
    /// Refills history and sums with the initial value.
    void reinitialise() noexcept;
    std::array<float, 2> push(float x) noexcept;

    bool settled() const noexcept { return settled_; }
    uint32_t length(unsigned window) const noexcept { return windows_[window].length; }

    float windowGain1 = 1.0f;
    float windowGain2 = 1.0f;
    float levelClamp = 0.0f;

private:
    struct Window {
        float coeff = 1.0f;
        float decay = 0.0f;
        float gain = 1.0f;
        float sum = 0.0f;
        float delayedSum = 0.0f;
        uint32_t readIndex = 0;
        uint32_t length = 0;
    };

    bool settled_ = false;
    uint32_t writeIndex_ = 0;
    std::vector<float> ring_;
    float initialValue_ = 0.0f;
    std::array<Window, 2> windows_{};
};

inline float GainCurve::lookup(const float* table, float level, float scale) noexcept
{
    const float pos = std::sqrt(level) * scale;
    const float clamped = pos < 4094.0f ? pos : 4094.0f;
    const auto i = static_cast<int32_t>(clamped > 0.0f ? clamped : 0.0f);
    const float f = pos - float(i);
    const float gain = table[i] + (table[i + 1] - table[i]) * f;
    return gain > 0.0f ? gain : 0.0f;
}

} // namespace DSP::Dynamics
