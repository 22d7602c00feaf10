#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace VoiceTests {

/// The frequency of the strongest resonance in [lowHz, highHz) of the linear-prediction envelope of `x` over
/// [from, from + count): a Hann window, the autocorrelation to `order`, Levinson-Durbin, then the envelope's
/// peak searched in 5 Hz steps.
inline double strongestResonanceHz(const std::vector<float>& x, std::size_t from, std::size_t count, int order,
    double sampleRateHz, double lowHz, double highHz)
{
    std::vector<double> w(count), r(order + 1, 0.0), a(order + 1, 0.0), previous;
    for (std::size_t i = 0; i < count; ++i)
        w[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (count - 1)));
    for (int k = 0; k <= order; ++k)
        for (std::size_t i = k; i < count; ++i)
            r[k] += w[i] * w[i - k];
    a[0] = 1;
    double e = r[0];
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        const double k = -acc / e;
        previous = a;
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] + k * previous[i - j];
        a[i] = k;
        e *= 1 - k * k;
    }
    double bestHz = 0, bestGain = 0;
    for (double hz = lowHz; hz < highHz; hz += 5) {
        std::complex<double> sum = 0;
        for (int k = 0; k <= order; ++k)
            sum += a[k] * std::polar(1.0, -2 * std::numbers::pi * hz / sampleRateHz * k);
        const double gain = 1 / std::abs(sum);
        if (gain > bestGain) {
            bestGain = gain;
            bestHz = hz;
        }
    }
    return bestHz;
}

} // namespace VoiceTests
