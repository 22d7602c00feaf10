/*
 * Computes I0 as a quotient of two polynomials in x squared and uses it to weight an array from
 * both ends towards the middle. The weights are summed on the way, so that a second pass can
 * divide by their mean or root-mean-square.
 */
#include "dsp/blocks/KaiserWindow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DSP {

double BesselI0(double x) noexcept
{
    // Numerator from the highest power of y = x^2 down to the constant.
    static constexpr std::array<double, 15> kNumerator = {2.1058072289056701e-23, 3.8071524234532602e-20,
        4.7944025754829999e-17, 4.3512597126266801e-14, 3.0093112711295998e-11, 1.6022467939536101e-8,
        6.5485837009678504e-6, 0.0020259108414339699, 0.46307628472099999, 75.433732894818903, 8307.9254180942899,
        571661.13056378497, 21641557.236122701, 356644482.24402499, 1440482982.2723501};
    const double y = x * x;
    double numerator = 0.0;
    for (double c : kNumerator)
        numerator = numerator * y + c;
    const double denominator = ((y - 3076.4691268280098) * y + 3476263.32405882) * y - 1440482982.2723501;
    // Both constant terms have the same size, so x = 0 gives exactly 1.
    return -numerator / denominator;
}

void KaiserWindow(float* values, uint32_t n, KaiserNormalisation mode, double beta) noexcept
{
    // A single sample's window is 1 in every mode.
    if (n < 2)
        return;
    const double i0Beta = beta == 0.0 ? 1.0 : BesselI0(beta);
    const double middle = (n - 1) / 2.0;
    const bool squares = mode == KaiserNormalisation::UnitRms;
    double sum = 0.0;
    // The window is symmetric: each weight serves a sample from either end.
    for (uint32_t i = 0; i < (n + 1) / 2; ++i) {
        // Runs from -1 at the first sample to 0 at the middle, so the end weights are 1 / I0(beta)
        // and the middle one is 1.
        const double t = (i - middle) / middle;
        const double argument = beta * std::sqrt(std::max(0.0, 1.0 - t * t));
        const double w = (argument == 0.0 ? 1.0 : BesselI0(argument)) / i0Beta;
        const float weight = static_cast<float>(w);
        const double contribution = squares ? w * w : w;
        values[i] *= weight;
        sum += contribution;
        // With n = 5, i = 0 and 1 also serve samples 4 and 3, while i = 2 is its own mirror and
        // must be weighted and summed once.
        if (i < n / 2) {
            values[n - 1 - i] *= weight;
            sum += contribution;
        }
    }
    if (mode == KaiserNormalisation::None)
        return;
    double average = sum / n;
    if (squares)
        average = std::sqrt(average);
    const float inverse = static_cast<float>(1.0 / average);
    for (uint32_t i = 0; i < n; ++i)
        values[i] *= inverse;
}

} // namespace DSP
