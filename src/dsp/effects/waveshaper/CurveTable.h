#pragma once

#include "dsp/effects/waveshaper/PiecewiseCurve.h"

#include <vector>

namespace DSP::Waveshaper {

/// A waveshape sampled into 2048 values and smoothed with a zero-phase one-pole filter, for lookups
/// with linear interpolation on the audio thread. Building allocates only in the constructor, so
/// `Rebuild` and `SetSmoothing` may run on the audio thread; a finished table moves to the audio
/// thread by move-assignment, which exchanges the storage instead of allocating.
class CurveTable {
public:
    static constexpr unsigned kSize = 2048;
    static constexpr unsigned kLastIndex = kSize - 2;

    CurveTable(const PiecewiseCurve& curve, bool bipolar);
    CurveTable(const CurveTable&) = default;
    CurveTable& operator=(const CurveTable&) = default;
    CurveTable(CurveTable&&) noexcept = default;
    /// Swaps the storage with the source: the receiver neither allocates nor frees.
    CurveTable& operator=(CurveTable&& other) noexcept;

    void Rebuild(const PiecewiseCurve& curve, bool bipolar);
    /// Negative amounts count as 0 (no smoothing).
    void SetSmoothing(float amount);
    float GetSmoothing() const { return smoothing_; }
    bool IsBipolar() const { return bipolar_; }

    /// Inline: the shapers look up every sample.
    float Lookup(float v) const noexcept
    {
        const float d = xMax_ == xMin_ ? 0.0f : (v - xMin_) * indexScale_;
        // Limiting in floating point first keeps the truncation defined for any input.
        const float limited
            = d > 0.0f ? (d < static_cast<float>(kLastIndex) ? d : static_cast<float>(kLastIndex)) : 0.0f;
        const auto i = static_cast<unsigned>(limited);
        const float* s = smoothed_.data();
        return s[i] + (s[i + 1] - s[i]) * (d - static_cast<float>(i));
    }
    const std::vector<float>& GetRaw() const { return raw_; }
    const std::vector<float>& GetSmoothed() const { return smoothed_; }

private:
    void Smooth();

    float smoothing_ = 0.0f;
    float xMin_ = 0.0f;
    float xMax_ = 1.0f;
    float indexScale_ = static_cast<float>(kLastIndex);
    std::vector<float> raw_;
    std::vector<float> smoothed_;
    std::vector<float> runOut_;
    bool bipolar_ = false;
};

/// Shapes magnitudes and mirrors the result for negative input. In log mode input and output are
/// warped with ln(1 + 49 x) / ln 50 and its inverse (scaled by 1/50, so an identity gives 0.98 x).
void ShapeSymmetric(
    unsigned channels, unsigned frames, float* const* buffers, const CurveTable& table, bool logMode) noexcept;
/// Shapes the signed input over the whole table.
void ShapeBipolar(
    unsigned channels, unsigned frames, float* const* buffers, const CurveTable& table, bool logMode) noexcept;

} // namespace DSP::Waveshaper
