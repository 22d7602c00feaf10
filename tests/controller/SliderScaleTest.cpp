/*
 * Exercises the conversion between whole slider positions and parameter values under the different
 * tapers. Two tables fix single points in each direction, and a sweep then demands that a position
 * turned into a value and back comes out unchanged. Further tests look at the mirrored logarithmic
 * taper, whose zero has to fall within the positions, and at the knob functions, which accept
 * fewer tapers than the general pair.
 */
#include "controller/SliderScale.h"

#include <gtest/gtest.h>

#include <cmath>

using UI::SliderScaleType;
namespace Scale = UI::SliderScale;

namespace {

// Serves both directions: the first table feeds in the position and expects the value, the second
// feeds in "expected" and checks the position.
struct PositionCase {
    SliderScaleType taper;
    value_range<float> values;
    int position;
    float expected;
};

} // namespace

// Expected values worked out by hand from each taper's curve (geometric mean, reciprocal line, signed powers).
TEST(SliderScale, MapsPositionsOntoEachTaper)
{
    // The ratio tapers put 1 in the middle. With {0.25, 4}, position 25 of RatioLinear is halfway
    // between the reciprocals 4 and 1, so 1 / 2.5 = 0.4, while position 75 is halfway between 1
    // and 4, so 2.5. The root tapers run evenly over signed roots: for CubeRoot with {-8, 8} they
    // go from -2 to 2, position 25 has -1, and its cube is -1. MirroredLog gives 0 when zero is
    // not inside the range, as with {1, 10}.
    const PositionCase cases[] = {
        {SliderScaleType::Linear, {0, 1}, 25, 0.25f},
        {SliderScaleType::Linear, {0, 1}, 120, 1.0f},
        {SliderScaleType::Linear, {0, 1}, -5, 0.0f},
        {SliderScaleType::Log, {20, 20000}, 50, 632.4555f},
        {SliderScaleType::Log, {20, 20000}, 0, 20.0f},
        {SliderScaleType::Log, {20, 20000}, 100, 20000.0f},
        {SliderScaleType::Log, {0, 10}, 0, 0.0f},
        {SliderScaleType::Log, {0, 10}, 100, 10.0f},
        // Working range {1, 11}: 0 + 10 * (11^0.5 - 1) / 10.
        {SliderScaleType::Log, {0, 10}, 50, 2.3166248f},
        {SliderScaleType::RatioLinear, {0.25f, 4}, 50, 1.0f},
        {SliderScaleType::RatioLinear, {0.25f, 4}, 100, 4.0f},
        {SliderScaleType::RatioLinear, {0.25f, 4}, 0, 0.25f},
        {SliderScaleType::RatioLinear, {0.25f, 4}, 25, 0.4f},
        {SliderScaleType::RatioLinear, {0.25f, 4}, 75, 2.5f},
        {SliderScaleType::RatioLog, {0.25f, 4}, 75, 2.0f},
        {SliderScaleType::RatioLog, {0.25f, 4}, 25, 0.5f},
        {SliderScaleType::RatioLog, {0.25f, 4}, 0, 0.25f},
        {SliderScaleType::SquareRoot, {-1, 1}, 25, -0.25f},
        {SliderScaleType::SquareRoot, {-1, 1}, 50, 0.0f},
        {SliderScaleType::SquareRoot, {-1, 1}, 75, 0.25f},
        {SliderScaleType::CubeRoot, {-8, 8}, 25, -1.0f},
        {SliderScaleType::CubeRoot, {-8, 8}, 100, 8.0f},
        {SliderScaleType::QuarticRoot, {-1, 1}, 25, -0.0625f},
        {SliderScaleType::QuarticRoot, {-1, 1}, 75, 0.0625f},
        {SliderScaleType::MirroredLog, {-100, 100}, 0, -100.0f},
        {SliderScaleType::MirroredLog, {-100, 100}, 50, 0.0f},
        {SliderScaleType::MirroredLog, {-100, 100}, 100, 100.0f},
        {SliderScaleType::MirroredLog, {1, 10}, 30, 0.0f},
        {SliderScaleType::MirroredLog, {-10, -1}, 30, 0.0f},
    };
    // The tolerance is relative above 1 and absolute below: 20000 may be off by 0.2, but 0.25 by
    // only 0.00001.
    for (const auto& c : cases)
        EXPECT_NEAR(Scale::PositionToValue(c.taper, c.position, 0, 100, c.values), c.expected,
            1e-5f * std::max(1.0f, std::fabs(c.expected)))
            << UI::kSliderScaleTypeNames[static_cast<int>(c.taper)] << " at " << c.position;
}

TEST(SliderScale, MapsValuesBackOntoPositions)
{
    // Values need not sit exactly on a position: 632.5 still rounds to 50. A range without width,
    // {3, 3}, must give the first position rather than divide by zero, and -1, below the minimum
    // of {0.25, 4}, lands on 0.
    const PositionCase cases[] = {
        {SliderScaleType::Linear, {0, 1}, 25, 0.25f},
        {SliderScaleType::Linear, {3, 3}, 0, 3.0f},
        {SliderScaleType::Log, {20, 20000}, 50, 632.5f},
        {SliderScaleType::RatioLinear, {0.25f, 4}, 25, 0.4f},
        {SliderScaleType::RatioLinear, {0.25f, 4}, 75, 2.5f},
        {SliderScaleType::RatioLinear, {0.25f, 4}, 0, -1.0f},
        {SliderScaleType::RatioLog, {0.25f, 4}, 75, 2.0f},
        {SliderScaleType::RatioLog, {0.25f, 4}, 25, 0.5f},
        {SliderScaleType::SquareRoot, {-1, 1}, 25, -0.25f},
        {SliderScaleType::MirroredLog, {-100, 100}, 50, 0.0f},
        {SliderScaleType::MirroredLog, {1, 10}, 0, 5.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scale::ValueToPosition(c.taper, 0, 100, c.values, c.expected), c.position)
            << UI::kSliderScaleTypeNames[static_cast<int>(c.taper)] << " for " << c.expected;
}

TEST(SliderScale, ValueToPositionUndoesPositionToValue)
{
    struct Case {
        SliderScaleType taper;
        value_range<float> values;
    };
    // The ranges are mostly lopsided, and some start at zero, where a plain logarithm has no
    // value. {-1, 4} under SquareRoot, for example, has roots from -1 to 2, so its zero lies a
    // third of the way along.
    const Case cases[] = {
        {SliderScaleType::Linear, {-3, 7}},
        {SliderScaleType::Log, {20, 20000}},
        {SliderScaleType::Log, {0, 10}},
        {SliderScaleType::RatioLinear, {0.25f, 4}},
        {SliderScaleType::RatioLog, {0.1f, 8}},
        {SliderScaleType::SquareRoot, {-1, 4}},
        {SliderScaleType::CubeRoot, {-8, 27}},
        {SliderScaleType::QuarticRoot, {0, 16}},
        {SliderScaleType::MirroredLog, {-100, 100}},
        {SliderScaleType::MirroredLog, {-1, 1000}},
        {SliderScaleType::MirroredLog, {0, 50}},
    };
    for (const auto& c : cases)
        for (int p = 0; p <= 200; ++p) {
            // Both calls get the same last argument, because they can only undo each other on the
            // same curve.
            const float v = Scale::PositionToValue(c.taper, p, 0, 200, c.values, 40.0f);
            // ASSERT ends the test at the first mismatch; a broken taper could otherwise report up
            // to 201 of them.
            ASSERT_EQ(Scale::ValueToPosition(c.taper, 0, 200, c.values, v, 40.0f), p)
                << UI::kSliderScaleTypeNames[static_cast<int>(c.taper)] << " at " << p << " value " << v;
        }
}

TEST(SliderScale, MirroredLogKeepsItsZeroInsideThePositions)
{
    // The negative side spans less than a decade, so the proportional share would put zero at -43.
    const value_range<float> values{-0.5f, 10.0f};
    EXPECT_EQ(Scale::ValueToPosition(SliderScaleType::MirroredLog, 0, 100, values, 0.0f), 0);
    for (float v : {-0.5f, -0.25f, -0.01f, 0.0f, 0.01f, 1.0f, 10.0f}) {
        const int p = Scale::ValueToPosition(SliderScaleType::MirroredLog, 0, 100, values, v);
        EXPECT_TRUE(p >= 0 && p <= 100) << v << " gives " << p;
    }
    // Starts below the range's minimum of -0.5, so the first position passes. Equal neighbours are
    // allowed, and after the loop this holds the value at position 100.
    float previous = -1.0f;
    for (int p = 0; p <= 100; ++p) {
        const float v = Scale::PositionToValue(SliderScaleType::MirroredLog, p, 0, 100, values);
        EXPECT_GE(v, previous) << "rises with the position, at " << p;
        previous = v;
    }
    EXPECT_EQ(previous, 10.0f);
}

TEST(SliderScale, MirroredLogSidesAreSymmetricForASymmetricRange)
{
    // Zero sits at 50 for {-100, 100}, so positions equally far from it must give opposite values.
    // Offset 0 is left out because its value is not above 0.
    for (int offset = 1; offset < 50; ++offset) {
        const float above = Scale::PositionToValue(SliderScaleType::MirroredLog, 50 + offset, 0, 100, {-100, 100});
        const float below = Scale::PositionToValue(SliderScaleType::MirroredLog, 50 - offset, 0, 100, {-100, 100});
        EXPECT_FLOAT_EQ(above, -below) << offset;
        EXPECT_GT(above, 0.0f);
    }
}

TEST(SliderScale, KnobsOfferOnlySomeTapers)
{
    // For these tapers the knob functions must return exactly what the general pair returns, so
    // the comparison has no tolerance.
    for (auto taper : {SliderScaleType::Linear, SliderScaleType::Log, SliderScaleType::RatioLog,
             SliderScaleType::CubeRoot, SliderScaleType::QuarticRoot, SliderScaleType::MirroredLog}) {
        EXPECT_EQ(Scale::KnobPositionToValue(taper, 30, 0, 100, {0.5f, 60}, 50),
            Scale::PositionToValue(taper, 30, 0, 100, {0.5f, 60}, 50));
        EXPECT_EQ(Scale::KnobValueToPosition(taper, 0, 100, {1, 60}, 7, 50),
            Scale::ValueToPosition(taper, 0, 100, {1, 60}, 7, 50));
    }
    for (auto taper : {SliderScaleType::RatioLinear, SliderScaleType::SquareRoot, static_cast<SliderScaleType>(8)}) {
        // For a taper that knobs do not offer, both directions answer 0. As a value, 0 lies
        // outside {1, 60}, so it cannot be the result of a real conversion.
        EXPECT_EQ(Scale::KnobPositionToValue(taper, 30, 0, 100, {1, 60}, 50), 0.0f);
        EXPECT_EQ(Scale::KnobValueToPosition(taper, 0, 100, {1, 60}, 7, 50), 0);
    }
    // The full pair treats unknown tapers as the mirrored one.
    EXPECT_EQ(Scale::PositionToValue(static_cast<SliderScaleType>(9), 25, 0, 100, {-100, 100}),
        Scale::PositionToValue(SliderScaleType::MirroredLog, 25, 0, 100, {-100, 100}));
}
