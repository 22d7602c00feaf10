/*
 * Smooths an array by sliding a raised-cosine window along it. The first output is summed directly
 * over the whole window; every later one updates that plain sum and phasor sum from one entering
 * and one leaving value, so outputs must be produced in order. Values behind the current output
 * are still read, hence the separate destination.
 */
#include "ui/meters/RaisedCosineSmoother.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace UI {

namespace {

/// A complex number in single precision, enough for the phasor arithmetic below.
struct Complex {
    float re = 0.0f;
    float im = 0.0f;
};

Complex multiply(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

} // namespace

void smoothRaisedCosine(const float* source, float* destination, unsigned count, unsigned halfWidth)
{
    if (count < 3 || halfWidth == 0) {
        std::copy(source, source + count, destination);
        return;
    }
    // With 10 values and a half-width of 8 this gives 4. Three values always give 0 and are copied
    // below.
    const unsigned h = halfWidth < count / 2 ? halfWidth : count / 2 - 1;
    if (h == 0) {
        std::copy(source, source + count, destination);
        return;
    }
    const unsigned n = 2 * h + 1;
    const int last = static_cast<int>(count);

    // The weights 1 - cos(theta + omega j) split into a running sum and the real part of a phasor sum.
    const float b = 1.0f / static_cast<float>(n);
    const double omega = 2.0 * std::numbers::pi * static_cast<double>(b);
    // Half a step of omega, so the weights are symmetric and add up to n: for h = 1 they are 0.5,
    // 2, 0.5, and b scales them to 1.
    const double theta = std::numbers::pi * static_cast<double>(b);
    const Complex forward{static_cast<float>(std::cos(omega)), static_cast<float>(std::sin(omega))};
    const Complex backward{forward.re, -forward.im};
    const Complex leaveFactor{-static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};

    const auto mirroredStart = [source](int p) { return source[-p]; };
    // With 10 values, position 10 reads index 9 and 11 reads 8.
    const auto mirroredEnd = [source, last](int p) { return source[2 * last - 1 - p]; };
    const auto at = [&](int p) { return p < 0 ? mirroredStart(p) : p >= last ? mirroredEnd(p) : source[p]; };

    float sum = 0.0f;
    Complex phasorSum;
    Complex rotation{-static_cast<float>(std::cos(theta)), -static_cast<float>(std::sin(theta))};
    const int hi = static_cast<int>(h);
    for (unsigned j = 0; j < n; ++j) {
        const float x = at(static_cast<int>(j) - hi);
        sum += x;
        phasorSum.re += x * rotation.re;
        phasorSum.im += x * rotation.im;
        rotation = multiply(rotation, forward);
    }
    destination[0] = (sum + phasorSum.re) * b;

    const auto step = [&](int k, float entering, float leaving) {
        const float d = entering - leaving;
        sum += d;
        // Turning back by omega moves each kept value one place down the window. The leaving
        // value's factor then equals the entering one's, so their difference needs a single
        // multiplication.
        phasorSum = multiply(phasorSum, backward);
        phasorSum.re += d * leaveFactor.re;
        phasorSum.im += d * leaveFactor.im;
        destination[k] = (sum + phasorSum.re) * b;
    };
    // Leaving values mirrored at the start, then both inside, then entering values mirrored at the end.
    for (int k = 1; k <= hi; ++k)
        step(k, source[k + hi], mirroredStart(k - hi - 1));
    for (int k = hi + 1; k <= last - hi - 1; ++k)
        step(k, source[k + hi], source[k - hi - 1]);
    for (int k = last - hi; k < last; ++k)
        step(k, mirroredEnd(k + hi), source[k - hi - 1]);
}

} // namespace UI
