#pragma once

// Test signals and measurements shared by the talkbox and computer-voice tests.

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/BandLimitedSaw.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace VoiceModeSignals {

inline std::vector<float> whiteNoise(uint32_t frames, uint32_t seed, float amplitude = 0.3f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> out(frames);
    for (auto& v : out)
        v = uniform(generator);
    return out;
}

/// Noise through a two-pole resonator: a voice with one formant at `hz`.
inline std::vector<float> resonantNoise(uint32_t frames, double hz, double rate, uint32_t seed, double radius = 0.995)
{
    const std::vector<float> noise = whiteNoise(frames, seed, 0.05f);
    std::vector<float> out(frames);
    const double a1 = 2.0 * radius * std::cos(2.0 * std::numbers::pi * hz / rate);
    const double a2 = -radius * radius;
    double y1 = 0.0, y2 = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double y = noise[i] + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        out[i] = float(y);
    }
    return out;
}

/// Band-limited sawtooth.
inline std::vector<float> sawtooth(uint32_t frames, double hz, double rate, float amplitude = 0.3f)
{
    return VoiceTests::bandLimitedSaw(frames, hz, rate, amplitude * 0.6);
}

/// Power at `hz`, averaged over Hann-windowed segments of `segment` samples from `start` on.
inline double powerAt(const std::vector<float>& x, double hz, double rate, size_t start, size_t segment = 1024)
{
    double total = 0.0;
    int count = 0;
    for (size_t s = start; s + segment <= x.size(); s += segment / 2, ++count) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < segment; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(segment));
            const double phase = 2.0 * std::numbers::pi * hz * double(i) / rate;
            re += w * x[s + i] * std::cos(phase);
            im -= w * x[s + i] * std::sin(phase);
        }
        total += re * re + im * im;
    }
    return count ? total / count : 0.0;
}

/// The frequency of the strongest power between lowHz and highHz, in steps of stepHz.
inline double spectralPeakHz(
    const std::vector<float>& x, double rate, size_t start, double lowHz, double highHz, double stepHz = 50.0)
{
    double best = lowHz, bestPower = -1.0;
    for (double f = lowHz; f <= highHz; f += stepHz) {
        const double p = powerAt(x, f, rate, start);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

inline double rms(const std::vector<float>& x, size_t start, size_t end)
{
    double sum = 0.0;
    for (size_t i = start; i < end; ++i)
        sum += double(x[i]) * x[i];
    return end > start ? std::sqrt(sum / double(end - start)) : 0.0;
}

/// A stereo mode bus that a mode adds into, viewed block by block.
struct Bus {
    explicit Bus(uint32_t frames, float value = 0.0f)
        : left(frames, value)
        , right(frames, value)
    {
    }
    DSP::MultichannelBufferView<float> view(size_t at, uint32_t n)
    {
        pointers[0] = left.data() + at;
        pointers[1] = right.data() + at;
        return {2, n, pointers};
    }
    std::vector<float> left, right;
    float* pointers[2] = {};
};

} // namespace VoiceModeSignals
