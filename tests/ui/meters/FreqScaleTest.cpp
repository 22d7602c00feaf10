/*
 * Pins where a frequency axis places its frequencies and when it announces a change. A position is
 * the warped share of the range times 99.9998, less 0.4999, so the two ends of a hundred-point
 * axis land at -0.4999 and 99.4999. The placement tests set size, spacing, mode and range before
 * they ask for a position, as the result rests on them. The others count signal calls while range
 * and mode are written, and expect a refused or repeated write to stay silent.
 */
#include "ui/meters/FreqScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A hundred one-pixel points over 20 Hz to 20 kHz, the axis of a full-band analyser.
struct FullBandScale : ::testing::Test {
    FullBandScale()
    {
        scale.setSize(100);
        scale.pointSpacing = 1;
        scale.setRange({20.0f, 20000.0f}, false);
    }
    UI::FreqScale scale{String("Axis")};
};

TEST_F(FullBandScale, EndsFallHalfAPointOutsideTheFirstAndLastPointInEveryMode)
{
    for (int mode = 0; mode < UI::FreqScale::kModeCount; ++mode) {
        scale.setMode(mode);
        EXPECT_NEAR(scale.freqToPosition(20.0), -0.4999, 1e-9) << "mode " << mode;
        EXPECT_NEAR(scale.freqToPosition(20000.0), 99.4999, 1e-9) << "mode " << mode;
    }
}

// A logarithmic curve gives ln(1000 / 20) / ln(20000 / 20) = 0.566323, and 0.566323 * 99.9998 -
// 0.4999 = 56.1323, the entry of mode 5. The first entry spells out std::pair because the element
// type of the list is deduced from it.
TEST_F(FullBandScale, WarpsOneKilohertzByTheModesCurve)
{
    // K (g - h) / (l - h) - 0.4999 with K = 99.9998, worked out in python from the curves' formulas.
    for (auto [mode, position] : {std::pair{1, 25.07983378816352}, {2, 29.511743699343405}, {3, 42.76462817523093},
             {4, 51.60557679129625}, {5, 56.13232021320034}}) {
        scale.setMode(mode);
        EXPECT_NEAR(scale.freqToPosition(1000.0), position, 1e-6) << "mode " << mode;
    }
}

// The logarithm of 0 is minus infinity, so the plain ratio would be infinity over infinity, which
// is NaN. The axis has to give a finite position instead, even for 1 Hz.
TEST_F(FullBandScale, ALogAxisFromZeroHertzPutsEveryFrequencyAtTheTop)
{
    scale.setMode(UI::FreqScale::Log);
    scale.setRange({0.0f, 20000.0f}, false);
    for (double hz : {1.0, 440.0, 19999.0})
        EXPECT_NEAR(scale.freqToPosition(hz), 99.4999, 1e-6) << hz;
}

TEST(FreqScale, LinearAxisOfTheWaterfall)
{
    UI::FreqScale scale{String("Axis")};
    scale.setSize(100);
    scale.pointSpacing = 1;
    scale.setMode(UI::FreqScale::Linear);
    scale.setRange({100.0f, 10000.0f}, false);
    EXPECT_NEAR(scale.freqToPosition(100.0), -0.4999, 1e-9);
    EXPECT_NEAR(scale.freqToPosition(10000.0), 99.4999, 1e-9);
    // 5050 Hz is the middle of the range: 4950 / 9900 * 99.9998 - 0.4999 = 49.5.
    EXPECT_NEAR(scale.freqToPosition(5050.0), 49.5, 1e-9);
    // Nothing is clamped.
    EXPECT_LT(scale.freqToPosition(50.0), -0.4999);

    scale.pointSpacing = 3;
    // The count is 32, not the 33 that 100 / 3 rounds down to.
    EXPECT_EQ(scale.pointCount(), 32);
    // Without a spacing there are no points: the whole range squeezes into 0.0002 below the first.
    scale.pointSpacing = 0;
    EXPECT_NEAR(scale.freqToPosition(100.0), -0.4999, 1e-9);
    EXPECT_NEAR(scale.freqToPosition(5050.0), -0.4999 - 0.0001, 1e-9);
    EXPECT_NEAR(scale.freqToPosition(10000.0), -0.5001, 1e-9);
}

TEST(FreqScale, StartsWithTheNoRangePairAndTheMelCurve)
{
    UI::FreqScale scale{String("Axis")};
    EXPECT_EQ(scale.getMode(), UI::FreqScale::Mel);
    EXPECT_EQ(scale.minFrequency().Get(), 1.0f);
    EXPECT_EQ(scale.maxFrequency().Get(), 0.0f);
    EXPECT_EQ(scale.minFrequency().GetDefault(), 20.0f);
    EXPECT_EQ(scale.maxFrequency().GetDefault(), 20000.0f);
    // An inverted request over the inverted start is nothing new.
    int changes = 0;
    scale.changed().connect([&] { ++changes; });
    scale.setRange({800.0f, 200.0f}, false);
    EXPECT_EQ(changes, 0);
}

TEST(FreqScale, SetRangeRefusesNarrowAndRepeatedRangesAndAnnouncesOnce)
{
    UI::FreqScale scale{String("Axis")};
    scale.setRange({100.0f, 10000.0f}, false);
    int changes = 0;
    scale.changed().connect([&] { ++changes; });

    // Half a hertz is too narrow a range, so the old one stays.
    scale.setRange({500.0f, 500.5f}, false);
    scale.setRange({100.0f, 10000.0f}, false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(scale.minFrequency().Get(), 100.0f);

    // An inverted request is not stored as given: it becomes the pair 1 and 0, whose minimum above
    // its maximum stands for no range.
    scale.setRange({800.0f, 200.0f}, false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(scale.minFrequency().Get(), 1.0f);
    EXPECT_EQ(scale.maxFrequency().Get(), 0.0f);
    scale.setRange({800.0f, 200.0f}, false);
    EXPECT_EQ(changes, 1);
    // Forced, even the inverted pair is written (unchanged values) and announced.
    scale.setRange({800.0f, 200.0f}, true);
    EXPECT_EQ(changes, 2);

    // The upper end is cut from 30000 to 20000 and the rest of the request still applies.
    scale.setRange({100.0f, 30000.0f}, false);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(scale.maxFrequency().Get(), 20000.0f);

    // A write to a range parameter from outside is announced too.
    scale.minFrequency().Set(150.0f);
    EXPECT_EQ(changes, 4);
}

TEST(FreqScale, ModeChangesAnnounceChangedThenModeChanged)
{
    UI::FreqScale scale{String("Axis")};
    std::string order;
    scale.changed().connect([&] { order += 'c'; });
    scale.modeChanged().connect([&] { order += 'm'; });
    // Neither an unknown mode nor the current one may raise a signal.
    scale.setMode(6);
    scale.setMode(UI::FreqScale::Mel);
    EXPECT_EQ(order, "");
    EXPECT_EQ(scale.getMode(), UI::FreqScale::Mel);
    scale.setMode(UI::FreqScale::Bark);
    EXPECT_EQ(order, "cm");
    // Sizes below one are raised to 1.
    scale.setSize(0);
    scale.setSize(-3);
    EXPECT_EQ(scale.getSize(), 1);
}

} // namespace
