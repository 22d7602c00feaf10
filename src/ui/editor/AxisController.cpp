/*
 * Maps the pad's even travel onto a parameter's range through a root curve, and back. Set
 * interpolates between the roots of the range's ends and stores the power; Get reverses that from
 * the stored value. Linear tapers pass straight through both.
 */
#include "ui/editor/AxisController.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// The root is taken of the magnitude because std::pow gives NaN for a negative base with a
// fractional exponent: -8 under the cube root gives -2.
float signedRoot(float x, float root) { return (x >= 0.0f ? 1.0f : -1.0f) * std::pow(std::fabs(x), root); }

float power(float r, int k)
{
    float result = r;
    for (int i = 1; i < k; ++i)
        result *= r;
    return result;
}

} // namespace

AxisController::AxisController(float defaultValue, value_range<float> range)
    : PersistentFloatParam(String(), defaultValue, range)
{
}

bool AxisController::rootOf(float& root, int& power) const
{
    if (taper_ == QuarticRoot) {
        root = 0.25f;
        power = 4;
        return true;
    }
    if (taper_ == CubeRoot) {
        root = 1.0f / 3.0f;
        power = 3;
        return true;
    }
    return false;
}

void AxisController::Set(const float& value)
{
    float root = 1.0f;
    int k = 1;
    if (!rootOf(root, k)) {
        PersistentFloatParam::Set(value);
        return;
    }
    const value_range<float> range = GetRange();
    const float lo = range.min;
    const float hi = range.max;
    // A range may run downwards, while std::clamp needs its limits in order.
    const float c = std::clamp(value, std::min(lo, hi), std::max(lo, hi));
    const float rootLo = signedRoot(lo, root);
    float r = rootLo;
    if (lo != hi) {
        const float rootHi = signedRoot(hi, root);
        // On a cube-root range of 0 to 1000, 500 lies halfway between roots 0 and 10, so r is 5
        // and 125 is stored.
        r = rootLo + (rootHi - rootLo) * (c - lo) / (hi - lo);
    }
    PersistentFloatParam::Set(power(r, k));
}

float AxisController::Get() const
{
    float root = 1.0f;
    int k = 1;
    const float u = PersistentFloatParam::Get();
    if (!rootOf(root, k))
        return u;
    const value_range<float> range = GetRange();
    const float lo = range.min;
    const float hi = range.max;
    const float c = std::clamp(u, std::min(lo, hi), std::max(lo, hi));
    const float rootLo = signedRoot(lo, root);
    const float rootHi = signedRoot(hi, root);
    // An empty range would divide by zero below.
    if (rootLo == rootHi)
        return lo;
    const float result = lo + (hi - lo) * (signedRoot(c, root) - rootLo) / (rootHi - rootLo);
    // The cube-root axis reports whole numbers: stored presets of the pad have always read so.
    return taper_ == CubeRoot ? std::trunc(result) : result;
}

} // namespace UI
