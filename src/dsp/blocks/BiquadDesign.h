#pragma once

#include "dsp/blocks/BiquadCoefficients.h"

namespace DSP {

/// Closed-form biquad designers and the bilinear transform. Frequencies and rates in hertz. Above half
/// the sample rate a designer gives pass-through (silence for the high-pass) rather than an unstable
/// filter. Pure functions: any thread.
namespace BiquadDesign {

BiquadCoefficients LowPass(double sampleRate, double frequencyHz, double q) noexcept;
BiquadCoefficients HighPass(double sampleRate, double frequencyHz, double q) noexcept;
/// Peak gain 0 dB.
BiquadCoefficients BandPass(double sampleRate, double frequencyHz, double q) noexcept;
/// The plateau above the shelf lies at twice the gain in decibels.
BiquadCoefficients HighShelf(double sampleRate, double frequencyHz, double gainDb, double slope) noexcept;
BiquadCoefficients Peak(double sampleRate, double frequencyHz, double gainDb, double q) noexcept;
double ShelfSlopeToQ(double slope, double gainDb) noexcept;

/// Digital form of an analog biquad; with a prewarp frequency (above 0) that frequency maps exactly.
/// Returns the a0 before normalisation.
double Bilinear(
    BiquadCoefficients& out, const AnalogBiquad& analog, const double* prewarpHz, double sampleRate) noexcept;

/// ceil(order / 2) sections, prewarped at the corner; order 0 writes nothing.
void ButterworthHighPass(unsigned order, BiquadCoefficients* sections, double sampleRate, double frequencyHz) noexcept;

} // namespace BiquadDesign

/// The two stages of the loudness pre-filter: a shelf that lifts the top octaves by about 4 dB, and a
/// high-pass at 38 Hz.
namespace KWeighting {

BiquadCoefficients ShelfStage(double sampleRate) noexcept;
BiquadCoefficients HighPassStage(double sampleRate) noexcept;

} // namespace KWeighting

} // namespace DSP
