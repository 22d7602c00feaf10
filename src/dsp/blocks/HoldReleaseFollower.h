#pragma once

#include <cstdint>

namespace DSP {

/// Follows excursions of a signal away from a rest value: a new extreme is taken at once, held for the
/// hold time and then released exponentially back to rest, snapping to it within the threshold.
/// Meter traces use it. Audio thread; allocates nothing.
class HoldReleaseFollower {
public:
    void Configure(uint32_t holdMs, uint32_t releaseMs, bool ignoreFalls, bool ignoreRises, float sampleRate,
        float rest, float threshold) noexcept;
    /// Replaces every sample by the follower's output.
    void Process(uint32_t count, float* buffer) noexcept;
    void Reset() noexcept;

    float GetValue() const noexcept { return current_; }

private:
    float current_ = 0.0f;
    float releaseCoeff_ = 1.0f;
    float rest_ = 0.0f;
    float threshold_ = 0.0f;
    uint32_t holdCounter_ = 0;
    uint32_t holdSamples_ = 0;
    bool ignoreFalls_ = false;
    bool ignoreRises_ = false;
};

} // namespace DSP
