#include "dsp/blocks/Windows.h"

#include <cmath>

namespace IPP {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;

// I0 by its power series; the terms fall fast for the arguments windows use, so the series stops once
// a term no longer moves the sum, and after 49 terms at the latest.
double besselI0Series(double y)
{
    constexpr int kMaxTerms = 49;
    constexpr double kRelativeTolerance = 1e-10;
    const double half = y / 2.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= kMaxTerms; ++k) {
        term = term * half / k;
        const double squared = term * term;
        sum += squared;
        if (squared < kRelativeTolerance * sum)
            break;
    }
    return sum;
}

// Windows of fewer than two samples have no shape; they are left as they are rather than turned to NaN.
template <typename Weight> void applyWindow(uint32_t n, float* x, Weight weight) noexcept
{
    if (n < 2)
        return;
    for (uint32_t i = 0; i < n; ++i)
        x[i] *= weight(static_cast<float>(i));
}

} // namespace

void WindowBartlett(uint32_t n, float* x) noexcept
{
    if (n < 2)
        return;
    const float slope = 2.0f / static_cast<float>(n - 1);
    const uint32_t middle = (n - 1) / 2;
    for (uint32_t i = 0; i < n; ++i) {
        const float rise = static_cast<float>(i) * slope;
        x[i] *= i <= middle ? rise : 2.0f - rise;
    }
}

void WindowHann(uint32_t n, float* x) noexcept
{
    const float step = kTwoPi / static_cast<float>(n - 1);
    applyWindow(n, x, [step](float i) { return 0.5f - 0.5f * std::cos(step * i); });
}

void WindowHamming(uint32_t n, float* x) noexcept
{
    const float step = kTwoPi / static_cast<float>(n - 1);
    applyWindow(n, x, [step](float i) { return 0.54f - 0.46f * std::cos(step * i); });
}

void WindowBlackman(uint32_t n, float* x, float alpha) noexcept
{
    const float step = kTwoPi / static_cast<float>(n - 1);
    const float step2 = kFourPi / static_cast<float>(n - 1);
    const float a0 = (alpha + 1.0f) / 2.0f;
    const float a2 = alpha / 2.0f;
    applyWindow(n, x, [=](float i) { return a0 - 0.5f * std::cos(step * i) - a2 * std::cos(step2 * i); });
}

void WindowKaiser(uint32_t n, float* x, float alpha) noexcept
{
    const float a = static_cast<float>(n - 1) / 2.0f;
    const float inverse = static_cast<float>(1.0 / besselI0Series(static_cast<double>(alpha * a)));
    for (uint32_t i = 0; i < n; ++i) {
        const float offset = static_cast<float>(i) - a;
        const float y = std::sqrt(a * a - offset * offset) * alpha;
        const double w = besselI0Series(static_cast<double>(y)) * static_cast<double>(inverse);
        x[i] = static_cast<float>(static_cast<double>(x[i]) * w);
    }
}

} // namespace IPP
