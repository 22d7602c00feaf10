/*
 * Computes the shapes one waveshape segment can take and moves them to and from a data stream. The
 * setters store the raw tension or offset and then call the virtual Update, in which the shapes
 * with derived state turn the clamped sum of both into cycle counts, step sizes or spline
 * coefficients. Evaluate and Derivative read that state, so it has to be current before they run.
 * WriteCurve puts a type code ahead of the payload, and ReadCurve uses that code to pick the
 * constructor, which derives the state again.
 */
#include "dsp/effects/waveshaper/Curve.h"

#include "base/DataStream.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace DSP::Waveshaper {

namespace {
// Makes log(1 + kEMinusOne * t) run from 0 at t = 0 to 1 at t = 1, so the counts below reach their
// end values.
constexpr float kEMinusOne = 1.7182817f;
constexpr float kTwoPi = 6.2831855f;
constexpr int kMaxSineCycles = 15;

int RoundHalfAway(float v) { return static_cast<int>(std::lround(v)); }

/// 0 ... 15 cycles, growing logarithmically with the tension.
int WaveCycles(float t)
{
    // A tension of 0.5 gives 15 * log(1.859) = 9.3, hence 9 cycles.
    return std::clamp(RoundHalfAway(15.0f * std::log(1.0f + kEMinusOne * t)), 0, kMaxSineCycles);
}

// The term subtracted from 1 in the spline's slope at v = 1, for c = 2 * midpoint - 1 and
// stiffness k. Above 1 that slope is negative, so the curve has risen past 1 before the end.
float EndSlopeRatio(float c, float k)
{
    const float s = std::sinh(k);
    return c * (s - k) / (s - 2.0f * std::sinh(k * 0.5f));
}
} // namespace

void Curve::SetTension(float tension)
{
    tension_ = tension;
    Update();
}

void Curve::SetTensionOffset(float offset)
{
    tensionOffset_ = offset;
    Update();
}

// Only the sum is limited; the stored values stay as set. With tension 0.8 and offset 0.5 the
// result is 1, and setting the offset back to 0 restores 0.8.
float Curve::EffectiveTension() const { return std::clamp(tension_ + tensionOffset_, 0.0f, 1.0f); }

void Curve::Serialize(Util::DataStream& stream) const
{
    stream.Insert(tension_);
    stream.Insert(tensionOffset_);
}

float LinearCurve::Evaluate(float u) const
{
    const float t = EffectiveTension();
    if (u <= 0.5f)
        return 2.0f * u * t;
    return t + (1.0f - t) * 2.0f * (u - 0.5f);
}

float LinearCurve::Derivative(float u) const
{
    const float t = EffectiveTension();
    return u <= 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
}

SineWave::SineWave(float tension, float offset)
    : Curve(tension, offset)
{
    // The base constructor cannot reach this override, so each class with derived state calls its
    // own Update.
    Update();
}

void SineWave::Update()
{
    cycles_ = WaveCycles(EffectiveTension());
    // The extra half cycle makes the cosine -1 at u = 1, so the curve ends at 1 for any whole
    // count.
    omega_ = (static_cast<float>(cycles_) + 0.5f) * kTwoPi;
}

float SineWave::Evaluate(float u) const { return 0.5f - 0.5f * std::cos(omega_ * u); }
float SineWave::Derivative(float u) const { return 0.5f * omega_ * std::sin(omega_ * u); }

SquareWave::SquareWave(float tension, float offset)
    : Curve(tension, offset)
{
    Update();
}

void SquareWave::Update()
{
    const float t = EffectiveTension();
    // The count climbs from 1 at tension 0 towards 15 at 0.5, then falls back to 1 at tension 1.
    if (t < 0.5f)
        cycles_ = RoundHalfAway(1.0f + 14.0f * std::log(1.0f + kEMinusOne * 2.0f * t));
    else
        cycles_ = RoundHalfAway(15.0f - 14.0f * std::log(1.0f + kEMinusOne * 2.0f * (t - 0.5f)));
    cycles_ = std::max(cycles_, 1);
    period_ = 1.0f / static_cast<float>(cycles_);
    halfPeriod_ = period_ * 0.5f;
}

float SquareWave::Evaluate(float u) const
{
    // Both ends are pinned because the phase alone would start high from tension 0.5 up and end
    // low below it.
    if (u == 0.0f)
        return 0.0f;
    if (u == 1.0f)
        return 1.0f;
    const float v = std::fmod(u, period_) < halfPeriod_ ? 1.0f : 0.0f;
    return EffectiveTension() >= 0.5f ? v : 1.0f - v;
}

StairCurve::StairCurve(float tension, float offset)
    : Curve(tension, offset)
{
    Update();
}

void StairCurve::Update()
{
    const float t = EffectiveTension();
    if (t < 0.5f) {
        const int n = RoundHalfAway(1.0f + 9.0f * std::log(1.0f + kEMinusOne * 2.0f * t));
        steps_ = static_cast<float>(n);
        stepHeight_ = 1.0f / static_cast<float>(n + 1);
        base_ = 1.0f;
    } else {
        const int n = RoundHalfAway(10.0f - 9.0f * std::log(1.0f + kEMinusOne * 2.0f * (t - 0.5f)));
        // At tension 1, n is 1: three steps of height 0.5 give the levels 0, 0.5 and 1.
        steps_ = static_cast<float>(n + 2);
        stepHeight_ = 1.0f / static_cast<float>(n + 1);
        base_ = 0.0f;
    }
}

float StairCurve::Evaluate(float u) const
{
    if (u == 0.0f)
        return 0.0f;
    // Without this, the upper form would overshoot at the end: with n = 1, 3 * 0.5 = 1.5.
    if (u == 1.0f)
        return 1.0f;
    return (std::trunc(u * steps_) + base_) * stepHeight_;
}

TensionSpline::TensionSpline(float tension, float offset)
    : Curve(tension, offset)
{
    Update();
}

void TensionSpline::Update()
{
    const float t = EffectiveTension();
    float m = t;
    mirrored_ = false;
    // Low tensions reuse the upper half's solution turned about the centre: 0.2 is solved as 0.8
    // and flipped in Evaluate.
    if (t < 0.5f) {
        m = 1.0f - t;
        mirrored_ = true;
    }
    // At a midpoint of 1 the end slope ratio would exceed 1 for every finite stiffness; the limit
    // keeps c at or below 0.99.
    midpoint_ = std::min(m, kMidpointLimit);
    const float c = 2.0f * midpoint_ - 1.0f;
    // The smallest stiffness whose end slope does not overshoot, by bisection.
    float lo = 1.0f;
    float hi = 50.0f;
    for (int iteration = 0; iteration < 16; ++iteration) {
        // Midpoints up to about 0.88 pass at once and keep a stiffness of 1.
        if (EndSlopeRatio(c, lo) <= 1.0f)
            break;
        const float mid = (lo + hi) * 0.5f;
        if (EndSlopeRatio(c, mid) > 1.0f)
            lo = mid;
        else
            hi = mid;
    }
    k_ = lo;
    sinhK_ = std::sinh(k_);
    sinhHalfK_ = std::sinh(k_ * 0.5f);
}

float TensionSpline::Evaluate(float u) const
{
    const float c = 2.0f * midpoint_ - 1.0f;
    const float v = mirrored_ ? 1.0f - u : u;
    // At v = 0.5 the fraction is -0.5, so w = 0.5 + c / 2, which is the midpoint. A stiffness of
    // at least 1 keeps the divisor above zero.
    const float w = v - c * ((v - 1.0f) * sinhK_ + std::sinh(k_ * (1.0f - v))) / (sinhK_ - 2.0f * sinhHalfK_);
    return mirrored_ ? 1.0f - w : w;
}

float TensionSpline::Derivative(float u) const
{
    const float c = 2.0f * midpoint_ - 1.0f;
    const float v = mirrored_ ? 1.0f - u : u;
    // No sign change for the mirrored case: the slope of 1 - f(1 - u) is f'(1 - u).
    return 1.0f - c * (sinhK_ - k_ * std::cosh(k_ * (1.0f - v))) / (sinhK_ - 2.0f * sinhHalfK_);
}

void TensionSpline::Serialize(Util::DataStream& stream) const
{
    stream.Insert(midpoint_);
    stream.Insert(tension_);
    stream.Insert(tensionOffset_);
    stream.Insert(sinhK_);
    stream.Insert(sinhHalfK_);
    stream.Insert(static_cast<unsigned char>(mirrored_ ? 1 : 0));
}

TriangleWave::TriangleWave(float tension, float offset)
    : Curve(tension, offset)
{
    Update();
}

void TriangleWave::Update()
{
    period_ = 1.0f / (static_cast<float>(WaveCycles(EffectiveTension())) + 0.5f);
    halfPeriod_ = period_ * 0.5f;
}

float TriangleWave::Evaluate(float u) const
{
    const float r = std::fmod(u, period_);
    if (r < halfPeriod_)
        return halfPeriod_ == 0.0f ? 0.0f : r / halfPeriod_;
    if (halfPeriod_ == period_)
        return 1.0f;
    return 1.0f - (r - halfPeriod_) / (period_ - halfPeriod_);
}

float TriangleWave::Derivative(float u) const
{
    return std::fmod(u, period_) < halfPeriod_ ? 1.0f / halfPeriod_ : -1.0f / halfPeriod_;
}

Curve& AsCurve(AnyCurve& curve)
{
    // The reference points into the variant and dangles once another type is assigned to it.
    return std::visit([](auto& c) -> Curve& { return c; }, curve);
}

const Curve& AsCurve(const AnyCurve& curve)
{
    return std::visit([](const auto& c) -> const Curve& { return c; }, curve);
}

void WriteCurve(const AnyCurve& curve, Util::DataStream& stream)
{
    const Curve& c = AsCurve(curve);
    stream.Insert(static_cast<unsigned int>(c.GetTypeCode()));
    c.Serialize(stream);
}

AnyCurve ReadCurve(Util::DataStream& stream)
{
    unsigned int type = 0;
    stream.Extract(type);
    float tension = 0.0f;
    float offset = 0.0f;
    switch (type) {
    case LinearCurve::kType:
        stream.Extract(tension);
        // Written as a negated range test so that NaN is refused too.
        if (!(tension >= 0.0f && tension <= 1.0f))
            throw std::runtime_error("The tension value is out of range");
        stream.Extract(offset);
        return LinearCurve(tension, offset);
    case SineWave::kType:
    case SquareWave::kType:
    case StairCurve::kType:
    case TriangleWave::kType:
        stream.Extract(tension);
        stream.Extract(offset);
        if (type == SineWave::kType)
            return SineWave(tension, offset);
        if (type == SquareWave::kType)
            return SquareWave(tension, offset);
        if (type == StairCurve::kType)
            return StairCurve(tension, offset);
        return TriangleWave(tension, offset);
    case TensionSpline::kType: {
        // Only the two tensions are kept: everything else follows from them.
        float midpoint = 0.0f;
        float sinhK = 0.0f;
        float sinhHalfK = 0.0f;
        unsigned char mirrored = 0;
        // Fields must be extracted in the order Serialize inserts them, even the discarded ones,
        // so that the stream ends up just past this curve.
        stream.Extract(midpoint);
        stream.Extract(tension);
        stream.Extract(offset);
        stream.Extract(sinhK);
        stream.Extract(sinhHalfK);
        stream.Extract(mirrored);
        return TensionSpline(tension, offset);
    }
    default:
        throw std::runtime_error("Unrecognized curve type");
    }
}

} // namespace DSP::Waveshaper
