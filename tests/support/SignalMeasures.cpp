/*
 * Measures rendered audio held as float samples: pitch, level and bitwise difference, with
 * conversions between notes, frequencies and cents. The functions share no state. Those that take
 * a stretch do not check it, so from + length must stay within the signal.
 */
#include "support/SignalMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TestSupport {

double strongestPartialHz(const std::vector<float>& signal, std::size_t from, std::size_t length, double sampleRate,
    double lowHz, double highHz)
{
    std::vector<double> windowed(length);
    // The window fades both ends to zero, which keeps a strong partial from leaking far across the
    // spectrum. The length must be at least 2, as length - 1 is the divisor.
    for (std::size_t i = 0; i < length; ++i)
        windowed[i] = double(signal[from + i]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(length - 1)));
    auto magnitude = [&](double hz) {
        double re = 0.0, im = 0.0;
        const double step = 2.0 * M_PI * hz / sampleRate;
        for (std::size_t i = 0; i < length; ++i) {
            re += windowed[i] * std::cos(step * double(i));
            im += windowed[i] * std::sin(step * double(i));
        }
        return std::hypot(re, im);
    };
    auto peakOn = [&](double from, double to, double step) {
        double best = from, bestMagnitude = -1.0;
        // Only a strictly larger magnitude replaces the best, so a tie keeps the lower frequency.
        // The start at -1 lets even a silent signal, with magnitude 0, settle on the first one.
        for (double hz = from; hz <= to; hz += step)
            if (const double m = magnitude(hz); m > bestMagnitude) {
                bestMagnitude = m;
                best = hz;
            }
        return best;
    };
    const double coarse = peakOn(lowHz, highHz, 1.0);
    // A coarse peak at 441 Hz is searched again from 440 to 442 Hz, so the result can lie up to 1
    // Hz outside the range asked for.
    return peakOn(coarse - 1.0, coarse + 1.0, 0.01);
}

double cents(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

double rmsDb(const std::vector<float>& signal, std::size_t from, std::size_t length)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + length; ++i)
        sum += double(signal[i]) * double(signal[i]);
    // The floor keeps the logarithm finite for silence: 10 * log10(1e-30) is -300.
    return 10.0 * std::log10(std::max(sum / double(length), 1e-30));
}

// Twelve notes double the frequency: 69 gives 440 Hz, 81 gives 880 Hz.
double noteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

std::size_t differingSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t differing = std::max(a.size(), b.size()) - common;
    for (std::size_t i = 0; i < common; ++i)
        differing += std::memcmp(&a[i], &b[i], sizeof(float)) != 0;
    return differing;
}

} // namespace TestSupport
