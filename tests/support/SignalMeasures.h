#pragma once

#include <cstddef>
#include <vector>

namespace TestSupport {

/// The frequency of the strongest partial between `lowHz` and `highHz` in a Hann-windowed stretch, found on a
/// 1 Hz grid and refined to 0.01 Hz. The synthesizer patches may add octaves below and above the note, so
/// the note is looked for as a partial rather than as the period.
double strongestPartialHz(const std::vector<float>& signal, std::size_t from, std::size_t length, double sampleRate,
    double lowHz, double highHz);

/// The interval from `referenceHz` to `hz` in cents.
double cents(double hz, double referenceHz);

/// The mean power of a stretch in dB (full scale 0 dB), -300 for silence.
double rmsDb(const std::vector<float>& signal, std::size_t from, std::size_t length);

/// Equal temperament from A4 = 440 Hz.
double noteHz(int midiNote);

/// How many samples of two renders differ in their bits (so -0 differs from +0 and NaNs are compared
/// as patterns), the longer one's excess counted as differing.
std::size_t differingSamples(const std::vector<float>& a, const std::vector<float>& b);

} // namespace TestSupport
