/*
 * Checks filter design functions by two routes: coefficient records compared value by value, and
 * magnitude responses in decibels measured at chosen frequencies. The first suits cases with a
 * known exact record, the second those where only the shape matters. Later tests cover the mapping
 * from an analog prototype, the pole positions of cascaded sections, and a two-stage loudness
 * filter held against reference coefficients.
 */
#include "dsp/blocks/BiquadDesign.h"

#include "FilterResponse.h"

#include <gtest/gtest.h>

#include <complex>

namespace {

using DSP::BiquadCoefficients;
using FilterResponse::ForEachFrequency;
using FilterResponse::MagnitudeDb;

// The six values run b0, b1, b2, a0, a1, a2, with a0 held at 1. A tolerance of 0.0 demands exact
// equality.
void expectRecord(const BiquadCoefficients& c, const BiquadCoefficients& want, double tolerance)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(c.data()[i], want.data()[i], tolerance) << "coefficient " << i;
}

TEST(BiquadDesign, HighPassMatchesSox)
{
    // sox --plot octave -r 48000 -n -n highpass -2 1000 0.7071q
    const BiquadCoefficients sox{9.115859293184210e-01, -1.823171858636842e+00, 9.115859293184210e-01, 1.0,
        -1.815339611662529e+00, 8.310041056111547e-01};
    expectRecord(DSP::BiquadDesign::HighPass(48000, 1000, 0.7071), sox, 1e-9);
}

TEST(BiquadDesign, DesignsAboveHalfTheRateGivePassThroughOrSilence)
{
    // 0.6 * 44100 is 26460 Hz, above the 22050 Hz limit. The high pass must then be silent, so its
    // numerator is all zero; the other shapes must equal a default record.
    constexpr double fs = 44100, f = 0.6 * fs;
    expectRecord(DSP::BiquadDesign::LowPass(fs, f, 0.7), {}, 0.0);
    expectRecord(DSP::BiquadDesign::HighPass(fs, f, 0.7), {0, 0, 0, 1, 0, 0}, 0.0);
    expectRecord(DSP::BiquadDesign::BandPass(fs, f, 0.7), {}, 0.0);
    expectRecord(DSP::BiquadDesign::HighShelf(fs, f, 6, 1), {}, 0.0);
    expectRecord(DSP::BiquadDesign::Peak(fs, f, 6, 1), {}, 0.0);
    // A peak of 0 dB must give the default record exactly, even at frequencies well inside the
    // range.
    for (double at : {100.0, 5000.0})
        expectRecord(DSP::BiquadDesign::Peak(fs, at, 0.0, 2.0), {}, 0.0);
}

TEST(BiquadDesign, ShapesHaveTheirGainsWhereExpected)
{
    constexpr double fs = 48000;
    const auto peak = DSP::BiquadDesign::Peak(fs, 1000, 9, 1.4);
    EXPECT_NEAR(MagnitudeDb(peak, 1000, fs), 9.0, 1e-9);
    EXPECT_NEAR(MagnitudeDb(peak, 20, fs), 0.0, 0.05);
    const auto band = DSP::BiquadDesign::BandPass(fs, 3000, 2);
    EXPECT_NEAR(MagnitudeDb(band, 3000, fs), 0.0, 1e-9);
    const auto low = DSP::BiquadDesign::LowPass(fs, 2000, 0.7071);
    EXPECT_NEAR(MagnitudeDb(low, 0.0, fs), 0.0, 1e-9);
    // At its corner a second-order low pass has a magnitude equal to its Q, and 20 * log10(0.7071)
    // is -3.01 dB.
    EXPECT_NEAR(MagnitudeDb(low, 2000, fs), -3.01, 0.01);
    // The shelf's plateau is twice its gain.
    const auto shelf = DSP::BiquadDesign::HighShelf(fs, 3000, 3, 1);
    EXPECT_NEAR(MagnitudeDb(shelf, 23000, fs), 6.0, 0.05);
    EXPECT_NEAR(MagnitudeDb(shelf, 10, fs), 0.0, 0.01);
    // The slope-to-Q conversion: slope 1 is the steepest shelf without overshoot, Q = 1/sqrt 2.
    EXPECT_NEAR(DSP::BiquadDesign::ShelfSlopeToQ(1.0, 6.0), std::sqrt(0.5), 1e-12);
    // 1/Q is sqrt((A + 1/A) * (1/slope - 1) + 2). At 0 dB, A is 1, so slope 0.5 gives sqrt(2 * 1 +
    // 2) = 2 and Q = 0.5. At slope 1 the gain term vanishes.
    EXPECT_NEAR(DSP::BiquadDesign::ShelfSlopeToQ(0.5, 0.0), 1.0 / std::sqrt(4.0), 1e-12);
}

TEST(BiquadDesign, BilinearPrewarpMapsTheGivenFrequencyExactly)
{
    constexpr double fs = 48000, fp = 10000, w = 2 * M_PI * fp;
    // Coefficients go by rising power of s, numerator first: w² / (w² + sqrt(2)·w·s + s²), a
    // Butterworth low pass with its corner at fp.
    const DSP::AnalogBiquad lowPass{w * w, 0, 0, w * w, std::sqrt(2.0) * w, 1};
    BiquadCoefficients warped, plain;
    const double a0 = DSP::BiquadDesign::Bilinear(warped, lowPass, &fp, fs);
    DSP::BiquadDesign::Bilinear(plain, lowPass, nullptr, fs);
    const double k = w / std::tan(w / (2 * fs));
    // The return value is the leading denominator term before normalisation: the prototype's
    // denominator with s replaced by k. The tolerance is relative because the value is huge.
    EXPECT_NEAR(a0, w * w + std::sqrt(2.0) * w * k + k * k, 1e-6 * a0);
    EXPECT_NEAR(MagnitudeDb(warped, fp, fs), -3.0103, 1e-3);
    // Without prewarping, 10 kHz lands on the analog response at 96000 * tan(37.5°), about 73660
    // rad/s instead of 62832, where the prototype is already about 4.6 dB down.
    EXPECT_LT(MagnitudeDb(plain, fp, fs), -3.5);
}

TEST(BiquadDesign, ButterworthHighPassIsThreeDecibelsDownAtItsCornerAndStable)
{
    constexpr double fs = 48000, fc = 80;
    for (unsigned order : {1u, 2u, 3u, 4u, 7u}) {
        BiquadCoefficients sections[4];
        // Each section covers up to two orders, so order 7 needs (7 + 1) / 2 = 4 sections, which
        // is the size of the array.
        const unsigned count = (order + 1) / 2;
        DSP::BiquadDesign::ButterworthHighPass(order, sections, fs, fc);
        EXPECT_NEAR(MagnitudeDb(sections, count, fc, fs), -3.0103, 1e-3) << order;
        EXPECT_NEAR(MagnitudeDb(sections, count, 20000, fs), 0.0, 1e-3) << order;
        for (unsigned i = 0; i < count; ++i) {
            const auto& c = sections[i];
            // The poles are the roots of z² + a1·z + a2. The square root is complex because a
            // resonant section has a negative discriminant; stability needs both roots inside the
            // unit circle.
            const std::complex<double> root = std::sqrt(std::complex<double>(c.a1 * c.a1 - 4 * c.a2));
            EXPECT_LT(std::abs((-c.a1 + root) / 2.0), 1.0) << order << " section " << i;
            EXPECT_LT(std::abs((-c.a1 - root) / 2.0), 1.0) << order << " section " << i;
        }
    }
}

TEST(KWeighting, StaysWithinAFractionOfADecibelOfTheLoudnessStandard)
{
    // The two stages of the loudness standard's pre-filter at 48 kHz.
    const double shelf[]
        = {1.53512485958697, -2.69169618940638, 1.19839281085285, 1.0, -1.69065929318241, 0.73248077421585};
    const double highPass[] = {1.0, -2.0, 1.0, 1.0, -1.99004745483398, 0.99007225036621};
    const auto ourShelf = DSP::KWeighting::ShelfStage(48000);
    const auto ourHighPass = DSP::KWeighting::HighPassStage(48000);
    ForEachFrequency(20, 20000, 60, [&](double f) {
        const double want = 20
            * std::log10(
                FilterResponse::Magnitude(shelf, 2, f, 48000) * FilterResponse::Magnitude(highPass, 2, f, 48000));
        EXPECT_NEAR(MagnitudeDb(ourShelf, f, 48000) + MagnitudeDb(ourHighPass, f, 48000), want, 0.05) << f;
    });
    // The sum above could hide errors that cancel between the stages, so the shelf is also checked
    // alone at both of its plateaus.
    EXPECT_NEAR(MagnitudeDb(ourShelf, 100, 48000), 0.0, 0.05);
    EXPECT_NEAR(MagnitudeDb(ourShelf, 20000, 48000), 4.0, 0.1);
}

} // namespace
