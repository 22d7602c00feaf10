/*
 * Compares designed filter coefficients with closed-form magnitudes, with exact coefficient
 * records, or with the response before a change. The helpers supply the analog curves in dB and
 * the record comparison, while MagnitudeDb evaluates the digital side at kRate. Pole and zero
 * corrections are checked both by where the roots land and by an unchanged magnitude. The last two
 * tests cover the sharing of designs by map and rate, and a twelfth-order fit to a sampled target
 * curve.
 */
#include "dsp/blocks/IIRDesign.h"
#include "dsp/blocks/BiquadDesign.h"
#include "dsp/blocks/Fir.h"
#include "dsp/blocks/IIRDesignSet.h"
#include "dsp/blocks/LeastSquaresFilterFit.h"

#include "FilterResponse.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace {

using DSP::BiquadCoefficients;
using FilterResponse::ForEachFrequency;
using FilterResponse::MagnitudeDb;

constexpr double kRate = 48000.0;

// Second-order analog prototypes, straight from their transfer functions.
double analogLowPassDb(double f, double fc, double q)
{
    // The squared magnitude is 1 / ((1 - x²)² + (x/q)²). At f = fc the first term vanishes and the
    // level is 20 log10(q), about -3 dB for q = 0.7071.
    const double x = f / fc;
    return -10.0 * std::log10((x / q) * (x / q) + (1 - x * x) * (1 - x * x));
}

// Swapping f and fc turns x into 1/x, which is the low-pass to high-pass transformation.
double analogHighPassDb(double f, double fc, double q) { return analogLowPassDb(fc, f, q); }

double butterworthDb(double f, double fc, unsigned order, bool highPass)
{
    // At fc the ratio is 1 for both kinds, so the level there is -3 dB whatever the order.
    const double ratio = highPass ? fc / f : f / fc;
    return -10.0 * std::log10(1.0 + std::pow(ratio, 2.0 * order));
}

void expectRecord(const BiquadCoefficients& c, const BiquadCoefficients& want, double tolerance)
{
    // The order is b0, b1, b2, a0, a1, a2. A tolerance of 0.0 demands exact equality.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(c.data()[i], want.data()[i], tolerance) << "coefficient " << i;
}

double poleRadius(const BiquadCoefficients& c)
{
    // One root of z² + a1 z + a2, which presumes a0 = 1. The complex square root copes with a
    // negative discriminant, and a conjugate pair shares one radius, so either root serves there.
    return std::abs((std::sqrt(std::complex<double>(c.a1 * c.a1 - 4 * c.a2)) - c.a1) / 2.0);
}

TEST(IIRDesign, SecondOrderPassesFollowTheAnalogResponseWithoutWarping)
{
    DSP::IIRDesign design(kRate);
    for (double fc : {100.0, 1000.0}) {
        BiquadCoefficients low, high;
        design.LowPass(low, fc, 0.7071);
        design.HighPass(high, fc, 0.7071);
        ForEachFrequency(fc / 4, 2 * fc, 40, [&](double f) {
            EXPECT_NEAR(MagnitudeDb(low, f, kRate), analogLowPassDb(f, fc, 0.7071), 0.1)
                << fc << " Hz low-pass at " << f;
            EXPECT_NEAR(MagnitudeDb(high, f, kRate), analogHighPassDb(f, fc, 0.7071), 0.1)
                << fc << " Hz high-pass at " << f;
        });
    }
}

TEST(IIRDesign, LowPassHasExactlyUnityGainAtZeroHertz)
{
    DSP::IIRDesign design(44100.0f);
    for (auto [fc, q] : {std::pair{50.0, 0.5}, {440.0, 0.7071}, {5000.0, 2.0}, {15000.0, 0.9}}) {
        BiquadCoefficients c;
        design.LowPass(c, fc, q);
        // At 0 Hz z is 1, so the gain is the sum of the numerator over the sum of the denominator.
        // Comparing the two sums avoids the division.
        EXPECT_NEAR(c.b0 + c.b1 + c.b2, 1.0 + c.a1 + c.a2, 1e-12) << fc;
        EXPECT_LT(poleRadius(c), 1.0) << fc;
    }
}

TEST(IIRDesign, DegenerateTargetsGiveGainsOrPassThrough)
{
    DSP::IIRDesign design(kRate);
    // The nines are values no expected result contains, so a design that returned without writing
    // would be noticed.
    BiquadCoefficients c{9, 9, 9, 9, 9, 9};
    DSP::DesignRate rate;
    // A constant transfer function of 2 must come back as a plain gain, and the call must also
    // record the design's sample rate in rate.
    design.FromAnalog(c, {2, 0, 0, 1, 0, 0}, rate);
    expectRecord(c, {2, 0, 0, 1, 0, 0}, 1e-6);
    EXPECT_TRUE(rate.set);
    EXPECT_EQ(rate.rate, kRate);

    for (double fc : {0.0, -100.0}) {
        c = {9, 9, 9, 9, 9, 9};
        design.HighPass(c, fc, 0.7);
        expectRecord(c, {}, 0.0);
    }
    c = {9, 9, 9, 9, 9, 9};
    design.FromAnalog(c, {0, 0, 0, 0, 0, 0}, rate);
    expectRecord(c, {}, 0.0);

    // A target that is not finite anywhere gives pass-through.
    design.Target().fill(std::numeric_limits<float>::infinity());
    // One finite entry among the infinities is not enough to produce a filter.
    design.Target()[3] = 1.0f;
    design.Design(c, 1000.0f);
    expectRecord(c, {}, 0.0);
}

TEST(IIRDesign, ShelvesMoveByTwiceTheirGain)
{
    DSP::IIRDesign design(kRate);
    BiquadCoefficients low, high;
    // The gain argument is half the plateau level in dB: -12 gives -24 and 6 gives 12. The levels
    // are read far from the corner, where the shelf has flattened out.
    design.LowShelf(low, 200.0, -12.0, 1.0);
    design.HighShelf(high, 2000.0, 6.0, 1.0);
    EXPECT_NEAR(MagnitudeDb(low, 1.0, kRate), -24.0, 0.1);
    EXPECT_NEAR(MagnitudeDb(low, 10000.0, kRate), 0.0, 0.1);
    EXPECT_NEAR(MagnitudeDb(high, 10.0, kRate), 0.0, 0.1);
    EXPECT_NEAR(MagnitudeDb(high, 20000.0, kRate), 12.0, 0.2);
}

TEST(IIRDesign, StabilizePolesReflectsAndLimitsThemKeepingTheMagnitude)
{
    struct Case {
        const char* name;
        BiquadCoefficients in;
        BiquadCoefficients want;
    };
    const double r = 1.2, angle = 0.7;
    const double pulled = 0.9999995;
    // Moving a pole from radius r to 1/r divides the denominator's magnitude by r, so b0 must
    // shrink equally. The pair at 1.2 has a2 = 1.44 and ends with a2 = b0 = 1/1.44, about 0.694.
    // The pair at 0.9999995 is already stable but exceeds the limit of 0.999999 and is pulled back
    // to it. For the real pole at -1.5 the gain also changes sign, which the magnitude doesn't
    // show. The poles 0.2 and 0.3 of the last case need no change.
    const Case cases[] = {
        {"complex pair at radius 1.2", {1, 0, 0, 1, -2 * r * std::cos(angle), r * r},
            {1 / (r * r), 0, 0, 1, -2 * std::cos(angle) / r, 1 / (r * r)}},
        {"complex pair just inside the limit", {1, 0, 0, 1, -2 * pulled * std::cos(angle), pulled * pulled},
            {0.999999 / pulled, 0, 0, 1, -2 * 0.999999 * std::cos(angle), 0.999999 * 0.999999}},
        {"real pole at -1.5", {1, 0, 0, 1, 1.5, 0}, {-1 / 1.5, 0, 0, 1, 1 / 1.5, 0}},
        {"real poles inside", {1, 2, 3, 1, -0.5, 0.06}, {1, 2, 3, 1, -0.5, 0.06}},
    };
    for (const auto& c : cases) {
        BiquadCoefficients got = c.in;
        DSP::IIRDesign::StabilizePoles(got);
        expectRecord(got, c.want, 1e-9);
        SCOPED_TRACE(c.name);
    }
    // Reflection away from the limit keeps the magnitude response.
    BiquadCoefficients outside = cases[0].in, fixed = outside;
    DSP::IIRDesign::StabilizePoles(fixed);
    // The unstable original can still be evaluated, because the response is a ratio of polynomials
    // on the unit circle and no samples are run through it.
    ForEachFrequency(10, 20000, 10,
        [&](double f) { EXPECT_NEAR(MagnitudeDb(fixed, f, kRate), MagnitudeDb(outside, f, kRate), 1e-9); });
}

TEST(IIRDesign, MinimumPhaseZerosReflectsZerosOutsideTheCircleOnly)
{
    const BiquadCoefficients cases[] = {
        {1, -2 * 1.5 * std::cos(1.0), 2.25, 1, -0.3, 0.2}, // complex zeros at radius 1.5
        {1, -1.0, -6.0, 1, -0.3, 0.2}, // real zeros at 3 and -2
        {0.5, 0.5 * 2.5, 0.5, 1, 0.1, 0}, // real zeros at -2 and -0.5
    };
    // Reflecting a zero of radius r multiplies the gain by r. Zeros at 3 and -2 become 1/3 and
    // -1/2 with a gain of 6, so {1, -1, -6} turns into {6, 1, -1}, up to sign. In the third record
    // only the zero at -2 moves, which gives {1, 1, 0.25}.
    for (const auto& in : cases) {
        BiquadCoefficients got = in;
        DSP::IIRDesign::MinimumPhaseZeros(got);
        // Both roots of the numerator are checked, since a real pair can have one inside and one
        // outside. The small margin allows for rounding.
        const std::complex<double> disc = std::sqrt(std::complex<double>(got.b1 * got.b1 - 4 * got.b0 * got.b2));
        EXPECT_LE(std::abs((-got.b1 + disc) / (2 * got.b0)), 1.0 + 1e-12);
        EXPECT_LE(std::abs((-got.b1 - disc) / (2 * got.b0)), 1.0 + 1e-12);
        ForEachFrequency(
            10, 20000, 10, [&](double f) { EXPECT_NEAR(MagnitudeDb(got, f, kRate), MagnitudeDb(in, f, kRate), 1e-9); });
    }
    // Zeros on the circle stay where they are.
    BiquadCoefficients onCircle{1, -2 * std::cos(0.4), 1, 1, 0, 0}, got = onCircle;
    // A zero at radius 1 is its own reflection, so a notch keeps its full depth.
    DSP::IIRDesign::MinimumPhaseZeros(got);
    expectRecord(got, onCircle, 1e-12);
}

TEST(IIRDesign, ButterworthSectionsFollowTheButterworthMagnitude)
{
    DSP::IIRDesign design(kRate);
    constexpr double fc = 500.0;
    for (unsigned order : {1u, 2u, 3u, 4u, 5u, 8u}) {
        for (bool highPass : {false, true}) {
            // Order 8 needs the most sections, four, so a fifth slot leaves a sentinel behind the
            // result for every order tried.
            std::vector<BiquadCoefficients> sections(5, BiquadCoefficients{7, 7, 7, 7, 7, 7});
            const unsigned count = (order + 1) / 2;
            if (highPass)
                design.ButterworthHighPass(order, sections.data(), fc);
            else
                design.ButterworthLowPass(order, sections.data(), fc);
            EXPECT_EQ(sections[count].b0, 7.0) << "wrote past " << count << " sections";
            ForEachFrequency(fc / 2, 2 * fc, 20, [&](double f) {
                EXPECT_NEAR(MagnitudeDb(sections.data(), count, f, kRate), butterworthDb(f, fc, order, highPass), 0.15)
                    << (highPass ? "high" : "low") << "-pass order " << order << " at " << f;
            });
            // Odd high-passes must still block 0 Hz.
            if (highPass) {
                // The weakest case is order 1: 1 Hz is 500 times below fc, which gives about -54
                // dB.
                EXPECT_LT(MagnitudeDb(sections.data(), count, 1.0, kRate), -40.0) << order;
            }
        }
    }
    BiquadCoefficients untouched{7, 7, 7, 7, 7, 7};
    // Order 0 needs (0 + 1) / 2 = 0 sections, so nothing may be written.
    design.ButterworthLowPass(0, &untouched, fc);
    expectRecord(untouched, {7, 7, 7, 7, 7, 7}, 0.0);
}

TEST(IIRDesignSet, SharesOneDesignPerMapAndRate)
{
    DSP::IIRDesignSet set;
    // Held by reference across later calls that add designs, so the set must not move its entries
    // when it grows.
    auto& first = set.GetDesign(0, 48000.0f);
    EXPECT_EQ(set.GetDesign(0, 48000.0f).get(), first.get());
    EXPECT_NE(set.GetDesign(1, 48000.0f).get(), first.get());
    EXPECT_NE(set.GetDesign(0, 44100.0f).get(), first.get());
    EXPECT_EQ(set.GetDesign(1, 44100.0f)->GetSampleRate(), 44100.0f);

    EXPECT_EQ(DSP::IIRDesignSet::Obtain(&set, 1, 48000.0f).get(), set.GetDesign(1, 48000.0f).get());
    // An index outside the set's maps and a missing set both yield a separate design instead of a
    // shared one.
    for (auto [owner, index] : {std::pair{&set, 2}, {nullptr, 0}}) {
        auto own = DSP::IIRDesignSet::Obtain(owner, index, 48000.0f);
        EXPECT_NE(own.get(), set.GetDesign(0, 48000.0f).get());
        EXPECT_NE(own.get(), set.GetDesign(1, 48000.0f).get());
    }
}

TEST(LeastSquaresFilterFit, FitsAHighOrderFilterToALongTarget)
{
    // The loudness weighting's curve as target, fitted the way the level meter does it.
    constexpr unsigned kLength = 16384, kOrder = 12;
    const auto shelf = DSP::KWeighting::ShelfStage(kRate);
    const auto highPass = DSP::KWeighting::HighPassStage(kRate);
    // Linear magnitudes from 0 Hz to half the rate inclusive: 8193 points spaced 48000 / 16384,
    // about 2.93 Hz. The stages run in series, so their magnitudes multiply here and their dB
    // values add in the check below.
    std::vector<float> target(kLength / 2 + 1);
    for (unsigned i = 0; i < target.size(); ++i) {
        const double f = i * kRate / kLength;
        target[i] = float(FilterResponse::Magnitude(shelf.data(), 2, f, kRate)
            * FilterResponse::Magnitude(highPass.data(), 2, f, kRate));
    }
    Fir designer(kLength, 131072);
    // Holds 13 numerator coefficients and then 13 denominator ones, so a0 sits at index 13 and
    // must be 1.
    std::vector<double> fit(2 * kOrder + 2);
    DSP::LeastSquaresFilterFit(target.data(), kOrder, kLength, fit.data(), 131072, &designer, 9.0f);
    EXPECT_EQ(fit[kOrder + 1], 1.0);
    ForEachFrequency(100, 20000, 30, [&](double f) {
        const double want = MagnitudeDb(shelf, f, kRate) + MagnitudeDb(highPass, f, kRate);
        EXPECT_NEAR(20 * std::log10(FilterResponse::Magnitude(fit.data(), kOrder, f, kRate)), want, 0.1) << f;
    });

    // Without a designer a temporary one gives the same fit.
    std::vector<double> again(2 * kOrder + 2);
    DSP::LeastSquaresFilterFit(target.data(), kOrder, kLength, again.data(), 131072, nullptr, 9.0f);
    for (unsigned i = 0; i < again.size(); ++i)
        EXPECT_DOUBLE_EQ(again[i], fit[i]);
}

} // namespace
