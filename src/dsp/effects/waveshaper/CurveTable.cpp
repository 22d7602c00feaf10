#include "dsp/effects/waveshaper/CurveTable.h"

#include "dsp/blocks/Vector.h"
#include "dsp/blocks/WaveshaperConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DSP::Waveshaper {

namespace {
namespace Taper = Filter::WaveshaperConstants;
constexpr float kLogBaseMinusOne = Taper::kTaperBaseMinusOne;
constexpr float kLogOfBase = Taper::kTaperLogBase;
constexpr float kInverseLogOfBase = Taper::kTaperInverseLogBase;
constexpr float kInverseBase = Taper::kTaperStep;
constexpr float kLargestExponent = 88.37626f;

inline float Sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

/// The logarithmic shaping of `frames` samples in place: a magnitude is warped in as
/// log(1 + (base - 1) |x|) / log(base), looked up, and warped out as sign (base^|w| - 1) / base. The warps of
/// a stretch at a time go through the vector layer's logarithm and exponential, each value the C library's.
template <bool Bipolar> void ShapeLogged(unsigned frames, float* x, const CurveTable& table) noexcept
{
    constexpr unsigned kStretch = 64;
    float shaped[kStretch];
    float grown[kStretch];
    for (unsigned start = 0; start < frames; start += kStretch) {
        const unsigned n = std::min(kStretch, frames - start);
        float* v = x + start;
        for (unsigned i = 0; i < n; ++i)
            shaped[i] = 1.0f + kLogBaseMinusOne * std::fabs(v[i]);
        IPP::LnInPlace(n, shaped);
        for (unsigned i = 0; i < n; ++i) {
            const float w = shaped[i] * kInverseLogOfBase;
            shaped[i] = table.Lookup(Bipolar ? Sign(v[i]) * w : w);
            grown[i] = std::min(std::fabs(shaped[i]) * kLogOfBase, kLargestExponent);
        }
        IPP::ExpInPlace(n, grown);
        for (unsigned i = 0; i < n; ++i) {
            const float out = Sign(shaped[i]) * (grown[i] - 1.0f) * kInverseBase;
            v[i] = Bipolar ? out : Sign(v[i]) * out;
        }
    }
}
} // namespace

CurveTable::CurveTable(const PiecewiseCurve& curve, bool bipolar)
    : raw_(kSize, 0.0f)
    , smoothed_(kSize, 0.0f)
    , runOut_(kSize, 0.0f)
{
    Rebuild(curve, bipolar);
}

CurveTable& CurveTable::operator=(CurveTable&& other) noexcept
{
    smoothing_ = other.smoothing_;
    xMin_ = other.xMin_;
    xMax_ = other.xMax_;
    indexScale_ = other.indexScale_;
    bipolar_ = other.bipolar_;
    raw_.swap(other.raw_);
    smoothed_.swap(other.smoothed_);
    runOut_.swap(other.runOut_);
    return *this;
}

void CurveTable::Rebuild(const PiecewiseCurve& curve, bool bipolar)
{
    bipolar_ = bipolar;
    xMin_ = curve.GetPoint(0).x;
    xMax_ = curve.GetPoint(curve.GetPointCount() - 1).x;
    const float span = xMax_ - xMin_;
    indexScale_ = static_cast<float>(kLastIndex) / span;
    // The last entry lies one step past the last point: it only partners entry 2046 in interpolation.
    for (unsigned i = 0; i < kSize; ++i)
        raw_[i] = curve.Evaluate(xMin_ + span * static_cast<float>(i) / static_cast<float>(kLastIndex));
    Smooth();
}

void CurveTable::SetSmoothing(float amount)
{
    smoothing_ = std::max(amount, 0.0f);
    Smooth();
}

void CurveTable::Smooth()
{
    constexpr unsigned n = kSize;
    float a = 1.0f;
    if (smoothing_ != 0.0f) {
        // A symmetric table covers half the input range, so it smooths over half as many entries.
        const float k = bipolar_ ? 1.0f : 0.5f;
        a = 1.0f - std::exp(-k / (static_cast<float>(n) * smoothing_));
    }
    float y = 0.0f;
    if (bipolar_) {
        y = raw_[0];
        smoothed_[0] = raw_[0];
        for (unsigned i = 1; i < n; ++i) {
            y += a * (raw_[i] - y);
            smoothed_[i] = y;
        }
    } else {
        // Warm up on the odd mirror image so that the shape stays continuous through zero.
        y = -raw_[n - 1];
        for (unsigned i = n - 1; i >= 1; --i)
            y += a * (-raw_[i] - y);
        for (unsigned i = 0; i < n; ++i) {
            y += a * (raw_[i] - y);
            smoothed_[i] = y;
        }
    }
    const float last = raw_[n - 1];
    for (unsigned i = 0; i < n; ++i) {
        y += a * (last - y);
        runOut_[i] = y;
    }
    for (unsigned i = n - 1; i >= 1; --i)
        y += a * (runOut_[i] - y);
    for (unsigned i = n; i-- > 0;) {
        y += a * (smoothed_[i] - y);
        smoothed_[i] = y;
    }
}

void ShapeSymmetric(
    unsigned channels, unsigned frames, float* const* buffers, const CurveTable& table, bool logMode) noexcept
{
    for (unsigned c = 0; c < channels; ++c) {
        float* x = buffers[c];
        if (logMode) {
            ShapeLogged<false>(frames, x, table);
        } else {
            for (unsigned i = 0; i < frames; ++i)
                x[i] = Sign(x[i]) * table.Lookup(std::fabs(x[i]));
        }
    }
}

void ShapeBipolar(
    unsigned channels, unsigned frames, float* const* buffers, const CurveTable& table, bool logMode) noexcept
{
    for (unsigned c = 0; c < channels; ++c) {
        float* x = buffers[c];
        if (logMode) {
            ShapeLogged<true>(frames, x, table);
        } else {
            for (unsigned i = 0; i < frames; ++i)
                x[i] = table.Lookup(x[i]);
        }
    }
}

} // namespace DSP::Waveshaper
