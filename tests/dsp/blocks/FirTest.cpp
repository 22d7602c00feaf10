#include "dsp/blocks/Fir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

double magnitudeAt(const std::vector<double>& h, double w)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -w * double(n));
    return std::abs(sum);
}

TEST(Fir, FlatResponseGivesOneCentredTap)
{
    Fir fir(64, 0);
    std::vector<float> ones(33, 1.0f), taps(64, 5.0f);
    fir.Design(ones.data(), 64, taps.data(), nullptr, 0, 8.0f);
    for (size_t i = 0; i < taps.size(); ++i)
        EXPECT_NEAR(taps[i], i == 31 ? 1.0f : 0.0f, 1e-6f) << i;
    EXPECT_EQ(taps[63], 0.0f);
}

TEST(Fir, OddLengthsAreSymmetricAndEvenLengthsTheRawShiftedImpulse)
{
    Fir fir(std::vector<uint32_t>{32}, {});
    std::vector<float> magnitudes(17), phases(17);
    for (int k = 0; k <= 16; ++k) {
        magnitudes[k] = k < 6 ? 1.0f : 0.1f;
        phases[k] = 0.3f * k; // a phase that breaks the symmetry of the raw impulse
    }
    std::vector<float> odd(15);
    fir.Design(magnitudes.data(), 32, odd.data(), phases.data(), 15, 0.0f);
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(odd[7 - k], odd[7 + k]) << k;

    // Without taper (beta 0) an even length is the circular impulse turned around its start.
    std::vector<float> even(8), full(32);
    fir.Design(magnitudes.data(), 32, even.data(), nullptr, 8, 0.0f);
    fir.Design(magnitudes.data(), 32, full.data(), nullptr, 0, 0.0f);
    // The zero-phase impulse is symmetric, so both layouts agree around their centres.
    for (int j = -4; j < 4; ++j)
        EXPECT_NEAR(even[4 + j], full[15 + j], 1e-6f) << j;
}

TEST(Fir, UnregisteredSizesLeaveTheOutputAlone)
{
    Fir fir(64, 0);
    std::vector<float> magnitudes(257, 1.0f), out(512, 7.0f);
    fir.Design(magnitudes.data(), 512, out.data(), nullptr, 0, 5.0f);
    EXPECT_EQ(out, std::vector<float>(512, 7.0f));
    std::vector<double> impulse{0.0, 1.0, 0.0};
    fir.ToMinimumPhase(impulse.data(), 3, 1024);
    EXPECT_EQ(impulse, (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST(Fir, MinimumPhaseKeepsTheMagnitudeAndMovesTheEnergyToTheStart)
{
    Fir fir(std::vector<uint32_t>{}, {1024, 1024});
    std::vector<double> unit(64, 0.0);
    unit[0] = 1.0;
    auto same = unit;
    fir.ToMinimumPhase(same.data(), 64, 1024);
    for (size_t i = 0; i < unit.size(); ++i)
        EXPECT_NEAR(same[i], unit[i], 1e-9) << i;

    // (1 + 2/z)(1 + 0.5/z) is symmetric; its minimum-phase twin has the zero at -2 reflected to -0.5,
    // with the gain that keeps the magnitude: 2 (1 + 0.5/z)^2.
    std::vector<double> symmetric{1.0, 2.5, 1.0};
    fir.ToMinimumPhase(symmetric.data(), 3, 1024);
    EXPECT_NEAR(symmetric[0], 2.0, 1e-6);
    EXPECT_NEAR(symmetric[1], 2.0, 1e-6);
    EXPECT_NEAR(symmetric[2], 0.5, 1e-6);
}

TEST(Fir, MinimumPhaseDesignKeepsTheLinearPhaseMagnitude)
{
    Fir fir(256, 4096);
    std::vector<float> magnitudes(129);
    for (int k = 0; k <= 128; ++k)
        magnitudes[k] = 1.0f / (1.0f + std::pow(k / 20.0f, 4.0f));
    std::vector<float> linear(256), minimum(256);
    fir.Design(magnitudes.data(), 256, linear.data(), nullptr, 0, 6.0f);
    fir.DesignMinimumPhase(magnitudes.data(), 256, minimum.data(), 4096, 6.0f);
    EXPECT_EQ(minimum[255], 0.0f);
    const std::vector<double> a(linear.begin(), linear.end()), b(minimum.begin(), minimum.end());
    for (double w : {0.0, 0.1, 0.3, 0.6, 1.0})
        EXPECT_NEAR(magnitudeAt(b, w), magnitudeAt(a, w), 2e-3) << w;
    // Its peak lies near the start instead of the centre.
    const auto peak = std::max_element(
        minimum.begin(), minimum.end(), [](float x, float y) { return std::fabs(x) < std::fabs(y); });
    EXPECT_LT(peak - minimum.begin(), 20);
}

} // namespace
