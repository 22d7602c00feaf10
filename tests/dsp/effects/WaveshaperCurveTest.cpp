/*
 * Checks the waveshaper from single curve segments up to whole shaped blocks. Curve types are
 * evaluated over 0 to 1, then placed between the points of a PiecewiseCurve, which is edited,
 * extrapolated and written out and read back. A CurveTable samples such a curve into raw and
 * smoothed entries, and ShapeSymmetric and ShapeBipolar run audio through it in place. Expected
 * values are mostly worked out by hand; the last test recomputes the logarithmic warps sample by
 * sample and compares bits.
 */
#include "base/ByteStream.h"
#include "base/Exception.h"
#include "dsp/blocks/WaveshaperConstants.h"
#include "dsp/effects/waveshaper/CurveTable.h"
#include "dsp/effects/waveshaper/PiecewiseCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace DSP::Waveshaper;

TEST(WaveshaperCurve, TypesFollowTheirTensionRules)
{
    // Linear: identity at 0.5, a knee at full tension.
    LinearCurve line(0.5f);
    for (float u : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f})
        EXPECT_FLOAT_EQ(line.Evaluate(u), u);
    LinearCurve knee(1.0f);
    EXPECT_FLOAT_EQ(knee.Evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(knee.Evaluate(0.8f), 1.0f);

    // Sine and triangle at tension 0: half a cycle, rising once to 1.
    SineWave sine(0.0f, 0.0f);
    // The count holds whole cycles only, so the half cycle that remains at tension 0 reads as 0.
    EXPECT_EQ(sine.GetCycles(), 0);
    EXPECT_NEAR(sine.Evaluate(0.5f), 0.5f - 0.5f * std::cos(static_cast<float>(M_PI) * 0.5f), 1e-6);
    EXPECT_NEAR(sine.Evaluate(1.0f), 1.0f, 1e-6);
    TriangleWave triangle(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(triangle.Evaluate(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(triangle.Evaluate(1.0f), 1.0f);

    // Square: 15 cycles on both sides of the middle, starting low below it and high at it.
    SquareWave low(0.4999f, 0.0f);
    SquareWave high(0.5f, 0.0f);
    EXPECT_EQ(low.GetCycles(), 15);
    EXPECT_EQ(high.GetCycles(), 15);
    // With 15 cycles, 0.01 lies 0.15 of a cycle in, still on the level the wave starts with.
    EXPECT_EQ(low.Evaluate(0.01f), 0.0f);
    EXPECT_EQ(high.Evaluate(0.01f), 1.0f);
    // The ends are pinned whatever the phase: 0 gives 0 though this wave is high just after it,
    // and 1 gives 1.
    EXPECT_EQ(high.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(low.Evaluate(1.0f), 1.0f);

    // Stairs at 0: one inner step at 0.5.
    StairCurve stairs(0.0f, 0.0f);
    EXPECT_EQ(stairs.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(stairs.Evaluate(0.3f), 0.5f);
    EXPECT_EQ(stairs.Evaluate(0.99f), 0.5f);
    EXPECT_EQ(stairs.Evaluate(1.0f), 1.0f);

    // An offset adds to the tension before the limit: 0.7 + 0.5 acts as 1.
    LinearCurve offset(0.7f, 0.5f);
    EXPECT_FLOAT_EQ(offset.Evaluate(0.5f), 1.0f);
}

TEST(WaveshaperCurve, TensionSplinePassesItsMidpointAndMirrors)
{
    for (float t : {0.2f, 0.5f, 0.646341443f, 0.8f, 0.9f}) {
        TensionSpline spline(t);
        EXPECT_NEAR(spline.Evaluate(0.0f), 0.0f, 1e-5) << t;
        // The tension is the height at the middle, so 0.2 must give 0.2 at 0.5.
        EXPECT_NEAR(spline.Evaluate(0.5f), t, 1e-4) << t;
        EXPECT_NEAR(spline.Evaluate(1.0f), 1.0f, 1e-5) << t;
    }
    TensionSpline a(0.2f);
    TensionSpline b(0.8f);
    // Tensions 0.2 and 0.8 add up to 1, which makes the curves point reflections of each other: a
    // at 0.1 equals 1 minus b at 0.9.
    for (float u : {0.1f, 0.3f, 0.7f})
        EXPECT_NEAR(a.Evaluate(u), 1.0f - b.Evaluate(1.0f - u), 1e-5) << u;
    EXPECT_NEAR(TensionSpline(1.0f).Evaluate(0.5f), 0.995f, 1e-4) << "the midpoint stops short of 1";
    EXPECT_GT(TensionSpline(0.95f).GetStiffness(), 1.0f) << "steep midpoints stiffen the spline";
}

TEST(WaveshaperCurve, EditingKeepsPointsOrderedAndRefusesBadEdits)
{
    PiecewiseCurve curve;
    // A new curve already has its two end points, so the first insertion lands between them at
    // index 1.
    EXPECT_EQ(curve.InsertPoint({0.5f, 0.8f}), 1u);
    EXPECT_EQ(curve.InsertPoint({0.5f, 0.2f}), 1u) << "an equal x lands before the existing point";
    EXPECT_EQ(curve.GetPointCount(), 4u);
    // One curve per segment, hence one fewer than the points.
    EXPECT_EQ(curve.GetCurves().size(), 3u);

    // Moving the last point far left collapses every point onto its x, in the same order.
    curve.MovePoint(3, {-1.0f, 0.9f});
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(curve.GetPoint(i).x, -1.0f) << i;
    EXPECT_EQ(curve.GetPoint(1).y, 0.2f);
    EXPECT_EQ(curve.GetPoint(3).y, 0.9f);

    PiecewiseCurve two;
    EXPECT_THROW(two.RemovePoint(0), std::length_error);
    EXPECT_EQ(two.GetPointCount(), 2u);
    // Curves are addressed from 1: two points have a single segment, and index 0 names none, for
    // setting as for getting.
    EXPECT_THROW(two.SetCurve(0, LinearCurve()), std::invalid_argument);
    EXPECT_THROW(two.GetCurve(0), std::invalid_argument);
}

TEST(WaveshaperCurve, ExtrapolatesAlongOuterSlopes)
{
    PiecewiseCurve identity;
    EXPECT_FLOAT_EQ(identity.Evaluate(-0.5f), -0.5f);
    EXPECT_FLOAT_EQ(identity.Evaluate(1.5f), 1.5f);

    PiecewiseCurve vertical;
    vertical.MovePoint(1, {0.0f, 1.0f});
    // The points are now (0, 0), (0, 1) and (1, 1), so the first segment is vertical. Limited to
    // 10, its slope gives -0.1 * 10 = -1.
    vertical.InsertPoint({1.0f, 1.0f});
    EXPECT_FLOAT_EQ(vertical.Evaluate(-0.1f), -1.0f) << "the slope is limited to 10";

    // Two identical end points have no slope at all, and the table built from them stays finite.
    PiecewiseCurve collapsed;
    collapsed.MovePoint(1, {0.0f, 0.0f});
    EXPECT_EQ(collapsed.Evaluate(-1.0f), 0.0f);
    EXPECT_EQ(collapsed.Evaluate(2.0f), 0.0f);
    CurveTable table(collapsed, false);
    table.SetSmoothing(0.05f);
    for (float v : table.GetSmoothed())
        ASSERT_TRUE(std::isfinite(v));
    // The collapsed curve is flat, so a lookup anywhere must return the same value as the first
    // entry.
    EXPECT_EQ(table.Lookup(0.7f), table.GetSmoothed()[0]);
}

TEST(WaveshaperCurve, ReadsBackWhatItWritesAndRejectsDamage)
{
    PiecewiseCurve curve;
    curve.InsertPoint({0.3f, 0.6f});
    curve.SetCurve(1, SineWave(0.3f, 0.1f));
    curve.SetCurve(2, TensionSpline(0.8f, -0.2f));
    Util::ByteStream out;
    curve.Serialize(out);
    // An 8-byte curve count, the sine and the spline each behind a 4-byte type, an 8-byte point
    // count, then two floats for each of three points: 77 bytes.
    EXPECT_EQ(out.GetBytes().size(), 8u + (4 + 8) + (4 + 21) + 8 + 3 * 8);

    Util::ByteStream in(std::vector<std::uint8_t>(out.GetBytes()));
    PiecewiseCurve back = PiecewiseCurve::Read(in);
    ASSERT_EQ(back.GetPointCount(), 3u);
    EXPECT_EQ(back.GetPoint(1).y, 0.6f);
    EXPECT_EQ(AsCurve(back.GetCurve(1)).GetTypeCode(), SineWave::kType);
    // Tension and offset come back separately, not as their sum of 0.6.
    EXPECT_EQ(AsCurve(back.GetCurve(2)).GetTension(), 0.8f);
    EXPECT_EQ(AsCurve(back.GetCurve(2)).GetTensionOffset(), -0.2f);

    auto readWith = [](std::vector<std::uint8_t> bytes) {
        Util::ByteStream stream(std::move(bytes));
        return PiecewiseCurve::Read(stream);
    };
    auto bytes = out.GetBytes();
    auto badType = bytes;
    // Byte 8 is the first one after the curve count, so this changes the type of the first curve.
    badType[8] = 6;
    EXPECT_THROW(readWith(badType), std::runtime_error);
    auto noCurves = bytes;
    std::fill(noCurves.begin(), noCurves.begin() + 8, 0);
    EXPECT_THROW(readWith(noCurves), Util::Exception::DataStreamIO);
    auto shortData = bytes;
    // Three bytes fewer cut into the last point's final float.
    shortData.resize(bytes.size() - 3);
    EXPECT_THROW(readWith(shortData), Util::Exception::DataStreamIO);

    Util::ByteStream badTension;
    badTension.Insert(static_cast<unsigned long long>(1));
    badTension.Insert(static_cast<unsigned int>(LinearCurve::kType));
    badTension.Insert(1.5f);
    badTension.Insert(0.0f);
    EXPECT_THROW(readWith(badTension.GetBytes()), std::runtime_error);
}

TEST(WaveshaperTable, ShapesSymmetricAndBipolarInBothModes)
{
    PiecewiseCurve identity;
    CurveTable symmetric(identity, false);
    EXPECT_EQ(symmetric.GetRaw(), symmetric.GetSmoothed());
    std::vector<float> x = {0.25f, -0.5f, 1.0f, 1.5f, -1.5f};
    // Shaping takes an array of channel pointers; the address of this one pointer serves as an
    // array for one channel.
    float* p = x.data();
    ShapeSymmetric(1, 5, &p, symmetric, false);
    const std::vector<float> want = {0.25f, -0.5f, 1.0f, 1.5f, -1.5f};
    for (unsigned i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], want[i], 1e-5) << i;

    std::vector<float> logged = {1.0f, -0.5f};
    p = logged.data();
    ShapeSymmetric(1, 2, &p, symmetric, true);
    // The logarithmic way in and back out is not quite neutral: even an identity curve scales by
    // 0.98, so -0.5 becomes -0.49.
    EXPECT_NEAR(logged[0], 0.98f, 1e-5);
    EXPECT_NEAR(logged[1], -0.49f, 1e-5);

    // A bipolar table over -1 ... 1.
    PiecewiseCurve wide;
    wide.MovePoint(0, {-1.0f, -1.0f});
    CurveTable bipolar(wide, true);
    std::vector<float> y = {-0.75f, 0.3f};
    p = y.data();
    ShapeBipolar(1, 2, &p, bipolar, false);
    EXPECT_NEAR(y[0], -0.75f, 1e-5);
    EXPECT_NEAR(y[1], 0.3f, 1e-5);
}

TEST(WaveshaperTable, SmoothingMirrorsSymmetricShapesThroughZero)
{
    // A curve that jumps at its start: (0, 0.5) to (1, 1).
    PiecewiseCurve step;
    step.MovePoint(0, {0.0f, 0.5f});
    CurveTable symmetric(step, false);
    CurveTable bipolar(step, true);
    symmetric.SetSmoothing(0.05f);
    bipolar.SetSmoothing(0.05f);
    // Mirrored, the jump at zero is from -0.5 to 0.5: smoothing pulls the first entry towards 0.
    EXPECT_LT(symmetric.GetSmoothed()[0], 0.3f);
    // The held 0.5 meets a curve that rises gently from 0.5, so smoothing barely moves this entry.
    EXPECT_NEAR(bipolar.GetSmoothed()[0], 0.5f, 0.02f) << "bipolar holds its first value on the left";
    // Negative smoothing is limited to 0, and that must bring the raw table back, undoing the
    // earlier 0.05.
    symmetric.SetSmoothing(-3.0f);
    EXPECT_EQ(symmetric.GetSmoothing(), 0.0f);
    EXPECT_EQ(symmetric.GetSmoothed(), symmetric.GetRaw());
}

// The logarithmic modes shape a whole block, sample for sample, as the warps worked out one sample at a
// time give it: at every block length around the vector steps, over magnitudes from silence to far past
// the table, in both table kinds.
TEST(WaveshaperTable, LogarithmicShapingOfABlockIsEachSamplesOwnToTheBit)
{
    namespace Taper = DSP::Filter::WaveshaperConstants;
    // Zero counts as positive, negative zero included, so the factor is never 0.
    const auto sign = [](float v) { return v >= 0.0f ? 1.0f : -1.0f; };
    const auto warpIn
        = [](float m) { return std::log(1.0f + Taper::kTaperBaseMinusOne * m) * Taper::kTaperInverseLogBase; };
    // The limit on the exponent keeps exp within float range, which ends near 88.7. The order of
    // operations matters, as the results are compared bit for bit.
    const auto warpOut = [&](float w) {
        return sign(w) * (std::exp(std::min(std::fabs(w) * Taper::kTaperLogBase, 88.37626f)) - 1.0f)
            * Taper::kTaperStep;
    };
    PiecewiseCurve bent;
    // The line from (-1, -0.6) to (1, 1) passes 0.2 at zero, so it is not odd and the two table
    // kinds give different results.
    bent.MovePoint(0, {-1.0f, -0.6f});
    for (bool bipolar : {false, true}) {
        const CurveTable table(bent, bipolar);
        for (unsigned frames : {1u, 3u, 4u, 5u, 63u, 64u, 65u, 200u}) {
            std::vector<float> x(frames);
            // Signs alternate while magnitudes climb from 1e-6 towards 100; at 200 frames the last
            // is about 91.
            for (unsigned i = 0; i < frames; ++i)
                x[i] = (i % 2 ? -1.0f : 1.0f) * std::pow(10.0f, -6.0f + 8.0f * float(i) / float(frames))
                    + (i == 0 ? -0.0f : 0.0f);
            std::vector<float> want(frames);
            // Bipolar shaping puts the sign into the lookup position. Symmetric shaping looks up
            // the magnitude alone and multiplies the sign back in afterwards.
            for (unsigned i = 0; i < frames; ++i)
                want[i] = bipolar ? warpOut(table.Lookup(sign(x[i]) * warpIn(std::fabs(x[i]))))
                                  : sign(x[i]) * warpOut(table.Lookup(warpIn(std::fabs(x[i]))));
            // Shaping overwrites x, so the expected values had to be computed before this.
            float* p = x.data();
            (bipolar ? ShapeBipolar : ShapeSymmetric)(1, frames, &p, table, true);
            for (unsigned i = 0; i < frames; ++i)
                ASSERT_EQ(std::memcmp(&x[i], &want[i], sizeof(float)), 0)
                    << (bipolar ? "bipolar" : "symmetric") << ", " << frames << " frames, sample " << i;
        }
    }
}
