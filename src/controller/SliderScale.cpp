#include "controller/SliderScale.h"

#include <cmath>

namespace UI::SliderScale {

namespace {

// log10 of anything this close to zero is taken as a large finite negative, so that ranges touching zero
// stay computable.
constexpr float kNearZero = 1e-36f;
constexpr float kLogOfNearZero = -1e35f;
// The single-precision value of one third.
constexpr float kOneThird = 0.33333334f;

float roundHalfAway(float x) { return std::trunc(x >= 0.0f ? x + 0.5f : x - 0.5f); }
int roundToPosition(float x) { return static_cast<int>(roundHalfAway(x)); }
float sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; } // NaN counts as negative
float log10OrFloor(float x) { return (x > -kNearZero && x < kNearZero) ? kLogOfNearZero : std::log10(x); }

struct Positions {
    float min;
    float max;
};

float clampPosition(int position, int minPosition, int maxPosition)
{
    if (position < minPosition)
        return static_cast<float>(minPosition);
    return static_cast<float>(position < maxPosition ? position : maxPosition);
}

float fraction(float p, Positions span) { return span.min == span.max ? 0.0f : (p - span.min) / (span.max - span.min); }

float clampValue(float v, value_range<float> values)
{
    if (v < values.min)
        return values.min;
    if (v > values.max)
        return values.max;
    return v;
}

// The working range of the geometric taper: a range reaching down to zero or below is shifted up so that
// its bottom lies a tenth of its span above zero.
value_range<float> logWorkingRange(value_range<float> values)
{
    const float lo = values.min;
    const float hi = values.max;
    if (lo > 0.0f)
        return {lo, hi};
    const float tenth = (hi - lo) / 10.0f;
    return {tenth, hi + tenth - lo};
}

float logValue(float p, Positions span, value_range<float> values)
{
    const auto [L, H] = logWorkingRange(values);
    if (L == H)
        return values.min;
    const float f = fraction(p, span);
    const float g = log10OrFloor(L) + (log10OrFloor(H) - log10OrFloor(L)) * f;
    return values.min + (values.max - values.min) * (std::pow(10.0f, g) - L) / (H - L);
}

float logPosition(Positions span, value_range<float> values, float value)
{
    const auto [L, H] = logWorkingRange(values);
    const float c = clampValue(value, values);
    const float x = values.min == values.max ? L : L + (H - L) * (c - values.min) / (values.max - values.min);
    const float logL = log10OrFloor(L);
    const float logH = log10OrFloor(H);
    if (logL == logH)
        return roundHalfAway(span.min);
    return roundHalfAway(span.min + (span.max - span.min) * (log10OrFloor(x) - logL) / (logH - logL));
}

float splitPosition(Positions span, float percent)
{
    return roundHalfAway(span.min + (span.max - span.min) * percent / 100.0f);
}

float signedRoot(int degree, float x)
{
    switch (degree) {
    case 2:
        return sign(x) * std::sqrt(std::fabs(x));
    case 3:
        return sign(x) * std::pow(std::fabs(x), kOneThird);
    default:
        return sign(x) * std::pow(std::fabs(x), 0.25f);
    }
}

float signedPower(int degree, float r)
{
    switch (degree) {
    case 2:
        return sign(r) * r * r;
    case 3:
        return r * r * r;
    default:
        return sign(r) * r * r * r * r;
    }
}

int rootDegree(SliderScaleType taper)
{
    switch (taper) {
    case SliderScaleType::SquareRoot:
        return 2;
    case SliderScaleType::CubeRoot:
        return 3;
    default:
        return 4;
    }
}

// Where zero sits for the mirrored taper: positions are shared between the sides in proportion to the
// decades each spans. A range whose negative side spans less than one unit would put it outside the
// positions, so it is held inside them.
float zeroPosition(Positions span, value_range<float> values)
{
    const float lo = values.min;
    const float hi = values.max;
    if (hi == 0.0f)
        return span.max;
    if (lo == 0.0f)
        return span.min;
    const float logHi = log10OrFloor(hi);
    const float logLo = log10OrFloor(-lo);
    if (logHi == -logLo)
        return span.min;
    const float z = roundHalfAway(span.min + (span.max - span.min) * logLo / (logHi + logLo));
    return z < span.min ? span.min : (z > span.max ? span.max : z);
}

bool containsZero(value_range<float> values) { return !(values.min > 0.0f || values.max < 0.0f); }

} // namespace

float PositionToValue(SliderScaleType taper, int position, int minPosition, int maxPosition, value_range<float> values,
    float splitPercent)
{
    const Positions span{static_cast<float>(minPosition), static_cast<float>(maxPosition)};
    const float p = clampPosition(position, minPosition, maxPosition);
    const float f = fraction(p, span);
    const float lo = values.min;
    const float hi = values.max;

    switch (taper) {
    case SliderScaleType::Linear:
        return lo + (hi - lo) * f;
    case SliderScaleType::Log:
        return logValue(p, span, values);
    case SliderScaleType::RatioLinear: {
        const float s = splitPosition(span, splitPercent);
        if (p == s)
            return 1.0f;
        if (p > s)
            return s == span.max ? 1.0f : 1.0f + (hi - 1.0f) * (p - s) / (span.max - s);
        return s == span.min ? 1.0f : 1.0f / (1.0f + (1.0f / lo - 1.0f) * (s - p) / (s - span.min));
    }
    case SliderScaleType::RatioLog: {
        const float s = splitPosition(span, splitPercent);
        if (p == s)
            return 1.0f;
        if (p > s) {
            if (hi == 1.0f)
                return 1.0f;
            const float g = s == span.max ? 0.0f : log10OrFloor(hi) * (p - s) / (span.max - s);
            return std::pow(10.0f, g);
        }
        if (1.0f / lo == 1.0f)
            return 1.0f;
        const float mirrored = s + span.min - p;
        const float g = s == span.min ? 0.0f : log10OrFloor(1.0f / lo) * (mirrored - span.min) / (s - span.min);
        return 1.0f / std::pow(10.0f, g);
    }
    case SliderScaleType::SquareRoot:
    case SliderScaleType::CubeRoot:
    case SliderScaleType::QuarticRoot: {
        const int degree = rootDegree(taper);
        const float a = signedRoot(degree, lo);
        const float b = signedRoot(degree, hi);
        return signedPower(degree, a + (b - a) * f);
    }
    default:
        break;
    }

    if (!containsZero(values))
        return 0.0f;
    const float z = zeroPosition(span, values);
    if (position <= minPosition)
        return lo;
    if (p == span.max)
        return hi;
    if (p == z)
        return 0.0f;
    if (p > z)
        return logValue(p, {z, span.max}, {0.0f, hi});
    return -logValue(span.min + z - p, {span.min, z}, {0.0f, -lo});
}

int ValueToPosition(
    SliderScaleType taper, int minPosition, int maxPosition, value_range<float> values, float value, float splitPercent)
{
    const Positions span{static_cast<float>(minPosition), static_cast<float>(maxPosition)};
    const float c = clampValue(value, values);
    const float lo = values.min;
    const float hi = values.max;

    switch (taper) {
    case SliderScaleType::Linear:
        if (lo == hi)
            return roundToPosition(span.min);
        return roundToPosition(span.min + (span.max - span.min) * (c - lo) / (hi - lo));
    case SliderScaleType::Log:
        return static_cast<int>(logPosition(span, values, value));
    case SliderScaleType::RatioLinear:
    case SliderScaleType::RatioLog: {
        const float s = splitPosition(span, splitPercent);
        if (c <= 0.0f)
            return minPosition;
        if (c == 1.0f)
            return static_cast<int>(s);
        if (taper == SliderScaleType::RatioLog) {
            if (c > 1.0f)
                return static_cast<int>(logPosition({s, span.max}, {1.0f, hi}, c));
            return static_cast<int>(s + span.min - logPosition({span.min, s}, {1.0f, 1.0f / lo}, 1.0f / c));
        }
        if (c > 1.0f)
            return hi == 1.0f ? static_cast<int>(s) : roundToPosition(s + (span.max - s) * (c - 1.0f) / (hi - 1.0f));
        if (1.0f / lo == 1.0f)
            return minPosition;
        return static_cast<int>(
            s + span.min - roundHalfAway(span.min + (s - span.min) * (1.0f / c - 1.0f) / (1.0f / lo - 1.0f)));
    }
    case SliderScaleType::SquareRoot:
    case SliderScaleType::CubeRoot:
    case SliderScaleType::QuarticRoot: {
        const int degree = rootDegree(taper);
        const float a = signedRoot(degree, lo);
        const float b = signedRoot(degree, hi);
        if (a == b)
            return roundToPosition(span.min);
        return roundToPosition(span.min + (span.max - span.min) * (signedRoot(degree, c) - a) / (b - a));
    }
    default:
        break;
    }

    if (!containsZero(values))
        return 0;
    const float z = zeroPosition(span, values);
    if (c == 0.0f)
        return static_cast<int>(z);
    if (c > 0.0f)
        return static_cast<int>(logPosition({z, span.max}, {0.0f, hi}, c));
    return static_cast<int>(span.min + z - logPosition({span.min, z}, {0.0f, -lo}, -c));
}

namespace {
bool knobsOffer(SliderScaleType taper)
{
    switch (taper) {
    case SliderScaleType::Linear:
    case SliderScaleType::Log:
    case SliderScaleType::RatioLog:
    case SliderScaleType::CubeRoot:
    case SliderScaleType::QuarticRoot:
    case SliderScaleType::MirroredLog:
        return true;
    default:
        return false;
    }
}
} // namespace

float KnobPositionToValue(SliderScaleType taper, int position, int minPosition, int maxPosition,
    value_range<float> values, float splitPercent)
{
    return knobsOffer(taper) ? PositionToValue(taper, position, minPosition, maxPosition, values, splitPercent) : 0.0f;
}

int KnobValueToPosition(
    SliderScaleType taper, int minPosition, int maxPosition, value_range<float> values, float value, float splitPercent)
{
    return knobsOffer(taper) ? ValueToPosition(taper, minPosition, maxPosition, values, value, splitPercent) : 0;
}

} // namespace UI::SliderScale
