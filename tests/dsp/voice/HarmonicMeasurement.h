#pragma once

#include "dsp/blocks/FFT.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace VoiceTests {

/// How a steady tone came out: the strongest peak near the expected pitch, and the energy that lies away from
/// that peak's harmonics. A voice that wavers, flips between notes or turns to noise spreads energy between
/// the harmonics; a clean periodic one leaves only the window's leakage there.
struct HarmonicMeasure {
    double peakHz = 0;
    double betweenHarmonicsDb = 0;
};

/// Measures [from, from + count) of `x`: a Hann window, zero-padded to at least 16 times the stretch, the
/// strongest bin within a semitone of `expectedHz` refined by a parabola through the log powers, then the power
/// from 20 Hz to 5 kHz in the middle half of each gap between that peak's harmonics (more than a quarter of the
/// pitch from every harmonic) against the power in the rest of the band.
inline HarmonicMeasure measureHarmonics(
    const std::vector<float>& x, std::size_t from, std::size_t count, double rate, double expectedHz)
{
    uint32_t order = 1;
    while ((std::size_t{1} << order) < 16 * count)
        ++order;
    const std::size_t size = std::size_t{1} << order;
    std::vector<float> buffer(size + 2, 0.0f);
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = float(x[from + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count - 1))));
    IPP::FFTState_Float* state = nullptr;
    IPP::FFTInitFloat(&state, order);
    IPP::FFTForwardFloat(buffer.data(), buffer.data(), state, nullptr);
    IPP::FFTFreeFloat(state);
    std::vector<double> power(size / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = double(buffer[2 * k]) * buffer[2 * k] + double(buffer[2 * k + 1]) * buffer[2 * k + 1];

    const double binHz = rate / double(size);
    const auto lo = std::size_t(expectedHz * std::pow(2.0, -1.0 / 12) / binHz);
    const auto hi = std::size_t(expectedHz * std::pow(2.0, 1.0 / 12) / binHz) + 1;
    const std::size_t k = std::size_t(std::max_element(power.begin() + lo, power.begin() + hi) - power.begin());
    const double a = std::log(power[k - 1] + 1e-300), b = std::log(power[k] + 1e-300),
                 c = std::log(power[k + 1] + 1e-300);
    const double curve = a - 2 * b + c;
    HarmonicMeasure m;
    m.peakHz = (double(k) + (curve < 0 ? 0.5 * (a - c) / curve : 0.0)) * binHz;

    constexpr double kLowestHz = 20, kHighestHz = 5000;
    double near = 0, away = 0;
    for (std::size_t bin = std::size_t(kLowestHz / binHz); bin <= std::size_t(kHighestHz / binHz); ++bin) {
        const double hz = double(bin) * binHz;
        const double harmonic = std::max(1.0, std::round(hz / m.peakHz)) * m.peakHz;
        (std::abs(hz - harmonic) <= 0.25 * m.peakHz ? near : away) += power[bin];
    }
    m.betweenHarmonicsDb = 10 * std::log10(std::max(away, 1e-300) / std::max(near, 1e-300));
    return m;
}

} // namespace VoiceTests
