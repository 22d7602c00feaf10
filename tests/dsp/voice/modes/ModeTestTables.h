#pragma once

#include "dsp/voice/Sample.h"
#include "dsp/voice/Wavetable.h"

#include <cmath>
#include <memory>
#include <vector>

namespace ModeTest {

constexpr double kPi = 3.14159265358979323846;

/// A one-shape table of `harmonics` equal-weight sine partials (a band-limited pulse), or a plain sine.
inline std::shared_ptr<Instrument::Wavetable> MakeTable(
    float sampleRate, unsigned harmonics = 1, unsigned length = 2048)
{
    auto sample = std::make_shared<Instrument::Sample>(length, 1, sampleRate);
    std::vector<float> values(length, 0.0f);
    for (unsigned i = 0; i < length; ++i)
        for (unsigned h = 1; h <= harmonics; ++h)
            values[i] += static_cast<float>(std::sin(2.0 * kPi * h * i / length) / harmonics);
    const float* channels[1] = {values.data()};
    sample->setChannelData(channels);
    auto table = std::make_shared<Instrument::Wavetable>(length, sampleRate);
    table->setSample(sample, 1);
    return table;
}

/// The level of `x` in dB relative to full scale (RMS of a full-scale sine reads 0 dB).
inline double SineLevelDb(const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(2.0 * sum / static_cast<double>(n) + 1e-30);
}

/// The magnitude of frequency `hz` in `x` (single-bin DFT, Hann window), as a sine amplitude.
inline double ToneAmplitude(const float* x, size_t n, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0, weights = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / n);
        re += w * x[i] * std::cos(2.0 * kPi * hz * i / sampleRate);
        im += w * x[i] * std::sin(2.0 * kPi * hz * i / sampleRate);
        weights += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / weights;
}

} // namespace ModeTest
