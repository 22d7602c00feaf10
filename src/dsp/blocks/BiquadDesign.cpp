/*
 * Computes biquad coefficients by two routes that both end in normalised, which leaves a0 at 1.
 * The closed-form designers turn the corner into a digital angle and fill in the coefficients
 * directly. The Butterworth design builds analog sections and maps them through Bilinear, except
 * for an odd order's last section. The loudness stages are fixed parameter sets handed to the
 * closed-form designers. No state is kept between calls.
 */
#include "dsp/blocks/BiquadDesign.h"

#include <cmath>

namespace DSP {
namespace {

// The designers' angle constant, kept at this precision so designs repeat exactly.
constexpr double kTwoPiDesign = 6.28318530717959;
// Differs from kTwoPiDesign in the last digits, so exchanging the two would change the low bits of
// designs.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.14159265358979323846;

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return {b0 / a0, b1 / a0, b2 / a0, 1.0, a1 / a0, a2 / a0};
}

struct Angle {
    double cosW;
    double sinW;
};

Angle angleOf(double sampleRate, double frequencyHz) noexcept
{
    const double w = frequencyHz * kTwoPiDesign / sampleRate;
    return {std::cos(w), std::sin(w)};
}

} // namespace

namespace BiquadDesign {

BiquadCoefficients LowPass(double sampleRate, double frequencyHz, double q) noexcept
{
    if (frequencyHz > sampleRate / 2)
        return BiquadCoefficients::PassThrough();
    const auto [c, s] = angleOf(sampleRate, frequencyHz);
    const double alpha = s / (2.0 * q);
    return normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

BiquadCoefficients HighPass(double sampleRate, double frequencyHz, double q) noexcept
{
    // Every frequency the rate can carry lies below such a corner, hence zero output rather than
    // pass-through.
    if (frequencyHz > sampleRate / 2)
        return {0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    const auto [c, s] = angleOf(sampleRate, frequencyHz);
    const double alpha = s / (2.0 * q);
    return normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

BiquadCoefficients BandPass(double sampleRate, double frequencyHz, double q) noexcept
{
    if (frequencyHz > sampleRate / 2)
        return BiquadCoefficients::PassThrough();
    const auto [c, s] = angleOf(sampleRate, frequencyHz);
    const double alpha = s / (2.0 * q);
    return normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

BiquadCoefficients HighShelf(double sampleRate, double frequencyHz, double gainDb, double slope) noexcept
{
    if (frequencyHz > sampleRate / 2)
        return BiquadCoefficients::PassThrough();
    const auto [c, s] = angleOf(sampleRate, frequencyHz);
    // Dividing by 20 makes a the square root of the plateau gain, which works out as a * a.
    const double a = std::pow(10.0, gainDb / 20.0);
    // Equals sqrt(a) / Q with the Q that ShelfSlopeToQ gives. A slope above 0 and up to 1 keeps
    // the radicand positive.
    const double root = std::sqrt((a * a + 1.0) / slope - (a - 1.0) * (a - 1.0));
    return normalised(a * ((a + 1.0) + (a - 1.0) * c + root * s), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
        a * ((a + 1.0) + (a - 1.0) * c - root * s), (a + 1.0) - (a - 1.0) * c + root * s,
        2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - root * s);
}

BiquadCoefficients Peak(double sampleRate, double frequencyHz, double gainDb, double q) noexcept
{
    // At 0 dB numerator and denominator would be equal, so the exact pass-through is returned
    // without rounding.
    if (frequencyHz > sampleRate / 2 || gainDb == 0.0)
        return BiquadCoefficients::PassThrough();
    const auto [c, s] = angleOf(sampleRate, frequencyHz);
    const double alpha = s / (2.0 * q);
    // The gain at the centre is a * a, so dividing by 40 makes it exactly gainDb.
    const double a = std::pow(10.0, gainDb / 40.0);
    return normalised(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

// A slope of 1 gives 1 / sqrt(2), about 0.707, whatever the gain.
double ShelfSlopeToQ(double slope, double gainDb) noexcept
{
    const double a = std::pow(10.0, gainDb / 20.0);
    return 1.0 / std::sqrt((1.0 / slope - 1.0) * (1.0 / a + a) + 2.0);
}

// Substitutes s = k (1 - z^-1) / (1 + z^-1) and multiplies through by (1 + z^-1)^2 to get the
// digital polynomials.
double Bilinear(BiquadCoefficients& out, const AnalogBiquad& h, const double* prewarpHz, double sampleRate) noexcept
{
    double k = 2.0 * sampleRate;
    if (prewarpHz) {
        const double w = kTwoPi * *prewarpHz;
        // At 48000 Hz with a prewarp of 12000 Hz the tangent is 1, so k is about 75398 instead of
        // 96000.
        k = w / std::tan(w / (2.0 * sampleRate));
    }
    const double k2 = k * k;
    const double a0 = h.d0 + h.d1 * k + h.d2 * k2;
    out = normalised(h.n0 + h.n1 * k + h.n2 * k2, 2.0 * h.n0 - 2.0 * h.n2 * k2, h.n0 - h.n1 * k + h.n2 * k2, a0,
        2.0 * h.d0 - 2.0 * h.d2 * k2, h.d0 - h.d1 * k + h.d2 * k2);
    return a0;
}

void ButterworthHighPass(unsigned order, BiquadCoefficients* sections, double sampleRate, double frequencyHz) noexcept
{
    const double x = kTwoPi * frequencyHz;
    for (unsigned i = 1; i <= order / 2; ++i) {
        // Order 2 gives 1.414 for its one section; order 3 gives 1.0 for its second-order section.
        const double damping = -2.0 * std::cos((2.0 * i + order - 1.0) * kPi / (2.0 * order));
        Bilinear(sections[i - 1], {0.0, 0.0, 1.0, x * x, damping * x, 1.0}, &frequencyHz, sampleRate);
    }
    // The first-order part s/(s + x) is mapped as a first-order section. Taken through the biquad
    // form it would keep a pole on the unit circle, cancelled only by a zero on it.
    if (order % 2 == 1) {
        // The same prewarped k that Bilinear uses, so all sections share one corner.
        const double k = x / std::tan(x / (2.0 * sampleRate));
        sections[order / 2] = normalised(k, -k, 0.0, k + x, x - k, 0.0);
    }
}

} // namespace BiquadDesign

namespace KWeighting {

BiquadCoefficients ShelfStage(double sampleRate) noexcept
{
    constexpr double kCornerHz = 1490.0;
    // HighShelf doubles this, so the plateau is about 4.04 dB.
    constexpr double kGainDb = 2.02;
    constexpr double kSlope = 0.99;
    return BiquadDesign::HighShelf(sampleRate, kCornerHz, kGainDb, kSlope);
}

BiquadCoefficients HighPassStage(double sampleRate) noexcept
{
    constexpr double kCornerHz = 38.0;
    // A Q of 0.5 puts both poles at the same real point, so the response does not ring.
    constexpr double kQ = 0.5;
    return BiquadDesign::HighPass(sampleRate, kCornerHz, kQ);
}

} // namespace KWeighting

} // namespace DSP
