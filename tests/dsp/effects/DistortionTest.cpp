/*
 * Checks the waveshaper and the distortion effect built around it. The waveshaper tests follow a
 * curve from its editing side to the copy used for audio, through saved bytes, the tension
 * parameter and the controller's switch between symmetric and bipolar shapes. The distortion tests
 * feed constant blocks, since a constant input gives a constant output once the fades have ended,
 * and compare that level with known values. A waveshape change with audio running needs
 * ProcessBlock and ProcessUICommands in turn before it is complete.
 */
#include "EffectBlock.h"
#include "base/ByteStream.h"
#include "dsp/effects/Distort.h"
#include "dsp/effects/waveshaper/CurveTable.h"
#include "dsp/effects/waveshaper/Waveshaper.h"
#include "dsp/effects/waveshaper/WaveshaperController.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using DSP::Distort;
using DSP::Waveshaper::Waveshaper;
using EffectsTest::Block;

namespace {
constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

/// Runs blocks of a constant until the element's fades have settled; returns the last output.
float SteadyOutput(DSP::Element& element, float value, unsigned blocks = 40)
{
    float out = 0.0f;
    // The default of 40 blocks is 20480 frames, about 0.43 s at this rate. Each block is new
    // because processing overwrites it.
    for (unsigned b = 0; b < blocks; ++b) {
        Block block(2, 512, value);
        element.ProcessBlock(512, block.data());
        // Reads the last frame of the second channel, the point furthest from any change at the
        // start of the block.
        out = block.samples[1][511];
    }
    return out;
}
} // namespace

TEST(Waveshaper, FreshElementPassesSignalAndGainsCancel)
{
    TestSupport::TestElementHost host;
    Waveshaper shaper(&host, kStereo, kRate);
    EXPECT_TRUE(shaper.GetRegistrationProblems().empty());
    EXPECT_EQ(shaper.GetDefaultExtraBytesSize(), 66u);
    Block block(2, 64, 0.3f);
    shaper.ProcessBlock(64, block.data());
    EXPECT_NEAR(block.samples[0][10], 0.3f, 1e-6);

    // -24 dB and +24 dB multiply to a gain of 1, and the fresh curve is a straight line, so the
    // input level must return. Sample 0 is checked below because a gradual gain change would still
    // be off there.
    shaper.SetFloatParamValue(DSP::kDSPThread, Waveshaper::kPreGain, -24.0f);
    shaper.SetFloatParamValue(DSP::kDSPThread, Waveshaper::kPostGain, 24.0f);
    Block again(2, 64, 0.3f);
    shaper.ProcessBlock(64, again.data());
    EXPECT_NEAR(again.samples[1][0], 0.3f, 1e-5) << "a coefficient of 1 applies a new gain at once";
}

TEST(Waveshaper, ExtraStateRoundTripsAndDamagedBytesChangeNothing)
{
    TestSupport::TestElementHost host;
    Waveshaper shaper(&host, kStereo, kRate);
    const auto fuzz = Distort::BuiltInWaveshape(0);
    ASSERT_EQ(fuzz.size(), 99u);
    // Loading a saved shape has to update both curves, the edited one and the audio one, so the
    // two are checked separately.
    shaper.ReadExtraBytes(fuzz);
    EXPECT_EQ(shaper.GetUICurve().GetPointCount(), 3u);
    EXPECT_EQ(shaper.GetDSPCurve().GetPointCount(), 3u) << "the new waveshape reaches the audio copy";
    ASSERT_EQ(shaper.GetExtraBytesSize(), 99u);
    std::vector<std::uint8_t> written(99, 0);
    shaper.WriteExtraBytes(written);
    EXPECT_EQ(written, fuzz);
    // One byte less than the 99 needed. The fill value of 7 shows that nothing is written at all,
    // not even a partial state.
    std::vector<std::uint8_t> tooSmall(98, 7);
    shaper.WriteExtraBytes(tooSmall);
    EXPECT_EQ(tooSmall, std::vector<std::uint8_t>(98, 7));

    // Cut inside the point list, or too short for the header: the previous waveshape stays.
    for (std::size_t length : {std::size_t(90), std::size_t(5)}) {
        // 90 bytes end within the third point and 5 within the header. Both curves still have
        // three points afterwards, so a failed read does not leave a half-loaded shape.
        std::vector<std::uint8_t> cut(fuzz.begin(), fuzz.begin() + static_cast<long>(length));
        shaper.ReadExtraBytes(cut);
        EXPECT_EQ(shaper.GetUICurve().GetPointCount(), 3u) << length;
        EXPECT_EQ(shaper.GetDSPCurve().GetPointCount(), 3u) << length;
    }

    // A flag byte of 2 loads bipolar and is written back as 1; version 1 carries two ignored floats.
    auto flagged = Distort::BuiltInWaveshape(1);
    // The bipolar flag is the last byte, and byte 4 is the low byte of the version that follows
    // the four-byte magic. Set the flag before appending, since back() would then address the two
    // extra floats.
    flagged.back() = 2;
    flagged[4] = 1;
    flagged.insert(flagged.end(), 8, 0x41);
    shaper.ReadExtraBytes(flagged);
    EXPECT_TRUE(shaper.IsUIBipolar());
    EXPECT_TRUE(shaper.IsDSPBipolar());
    std::vector<std::uint8_t> back(shaper.GetExtraBytesSize());
    shaper.WriteExtraBytes(back);
    EXPECT_EQ(back.back(), 1);
    EXPECT_EQ(back[4], 2) << "always written as version 2";

    // A wrong magic loads the default waveshape with an unsmoothed table.
    shaper.SetFloatParamValue(DSP::kUIThread, Waveshaper::kSmoothing, 40.0f);
    // The parameter's 40 reaches the audio side as a thousandth of that, 0.04.
    EXPECT_NEAR(shaper.GetDSPSmoothing(), 0.04f, 1e-7);
    auto wrong = fuzz;
    // Inverting every bit guarantees a byte that differs from the right one.
    wrong[0] ^= 0xFF;
    shaper.ReadExtraBytes(wrong);
    EXPECT_EQ(shaper.GetUICurve().GetPointCount(), 2u);
    EXPECT_FALSE(shaper.IsDSPBipolar());
    // The audio side's smoothing falls to 0 while the parameter itself goes on reporting 40, so
    // the two disagree after this load.
    EXPECT_EQ(shaper.GetDSPSmoothing(), 0.0f);
    EXPECT_EQ(shaper.GetFloatParamValue(DSP::kUIThread, Waveshaper::kSmoothing), 40.0f);
}

TEST(Waveshaper, TensionScaleBendsRisingAndFallingSegmentsOppositeWays)
{
    TestSupport::TestElementHost host;
    Waveshaper shaper(&host, kStereo, kRate);
    // Points (0, 0), (0.5, 1), (1, 0) with straight lines: one rising, one falling segment.
    DSP::Waveshaper::PiecewiseCurve& curve = shaper.GetController().GetCurve();
    curve.SetCurve(1, DSP::Waveshaper::LinearCurve());
    curve.InsertPoint({0.5f, 1.0f});
    curve.MovePoint(2, {1.0f, 0.0f});
    // The edits above were made directly on the curve; emitting the signal by hand announces them
    // before the audio copy is examined.
    shaper.GetController().EditedSignal().emit();
    shaper.SetFloatParamValue(DSP::kUIThread, Waveshaper::kTensionScale, 100.0f);
    const auto& dsp = shaper.GetDSPCurve();
    // A curve's index is that of the point where its segment ends: 1 rises to (0.5, 1) and 2 falls
    // to (1, 0). A scale of 100 gives them offsets of +1 and -1.
    EXPECT_EQ(DSP::Waveshaper::AsCurve(dsp.GetCurve(1)).GetTensionOffset(), 1.0f);
    EXPECT_EQ(DSP::Waveshaper::AsCurve(dsp.GetCurve(2)).GetTensionOffset(), -1.0f);
    // A straight line would give 0.5 at both 0.25 and 0.75; the opposite offsets lift both to 1.
    EXPECT_FLOAT_EQ(dsp.Evaluate(0.25f), 1.0f) << "rising segment at tension 1";
    EXPECT_FLOAT_EQ(dsp.Evaluate(0.75f), 1.0f) << "falling segment at tension 0 holds high, then drops";
    EXPECT_FALSE(shaper.IsParamChangePending(Waveshaper::kTensionScale));
}

TEST(Waveshaper, ControllerConvertsBetweenSymmetricAndBipolar)
{
    TestSupport::TestElementHost host;
    Waveshaper shaper(&host, kStereo, kRate);
    auto& controller = shaper.GetController();
    unsigned changes = 0;
    unsigned selections = 0;
    controller.WaveshapeChangedSignal().connect(nullptr, [&] { ++changes; });
    controller.SelectionChangedSignal().connect(nullptr, [&] { ++selections; });

    controller.GetBipolarParam().Set(false);
    EXPECT_EQ(changes, 0u) << "setting the current value fires nothing";

    controller.GetBipolarParam().Set(true);
    // A reference to the live curve, so it shows the result of each conversion below without being
    // fetched again.
    const auto& c = shaper.GetUICurve();
    // The two points at 0 and 1 gain a mirror at -1. The mirrored zero point coincides with the
    // original, so three points remain and not four.
    ASSERT_EQ(c.GetPointCount(), 3u);
    EXPECT_EQ(c.GetPoint(0).x, -1.0f);
    EXPECT_EQ(c.GetPoint(1).x, 0.0f);
    EXPECT_TRUE(std::signbit(c.GetPoint(1).x)) << "the mirror of the zero point, -0, stays";
    EXPECT_NEAR(c.Evaluate(-0.5f), -0.5f, 1e-6);
    EXPECT_TRUE(shaper.IsDSPBipolar());
    EXPECT_EQ(changes, 1u);
    EXPECT_EQ(selections, 1u);

    controller.GetBipolarParam().Set(false);
    ASSERT_EQ(c.GetPointCount(), 2u);
    EXPECT_EQ(c.GetPoint(1).x, 1.0f);

    // A curve that starts above zero keeps its jump; a middle point keeps its selection.
    auto& edit = controller.GetCurve();
    // Three points, (0, 0.2), (0.5, 0.7) and the end, mirror into six. The ones at zero are now
    // (0, -0.2) and (0, 0.2), which differ and are both kept. The three mirrored points come
    // first, so selected point 1 becomes 4.
    edit.MovePoint(0, {0.0f, 0.2f});
    edit.InsertPoint({0.5f, 0.7f});
    controller.SetSelectedPoint(1);
    controller.GetBipolarParam().Set(true);
    ASSERT_EQ(c.GetPointCount(), 6u);
    EXPECT_EQ(c.GetPoint(2).y, -0.2f);
    EXPECT_EQ(c.GetPoint(3).y, 0.2f);
    EXPECT_EQ(controller.GetSelectedPoint(), 4u);
    EXPECT_EQ(c.GetPoint(4).x, 0.5f);
}

TEST(Distort, WarmAtDriveSixShapesConstantsAsMeasured)
{
    for (auto [in, want] : {std::pair{0.1f, 0.1266f}, {0.25f, 0.2388f}}) {
        // A new effect for each input, so the second measurement starts without state from the
        // first.
        TestSupport::TestElementHost host;
        Distort distort(&host, kStereo, nullptr, kRate);
        EXPECT_TRUE(distort.GetRegistrationProblems().empty());
        EXPECT_EQ(distort.GetActiveWaveshape(), 3u);
        distort.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
        distort.SetFloatParamValue(DSP::kUIThread, Distort::kWetDry, 100.0f);
        distort.Reset();
        EXPECT_NEAR(SteadyOutput(distort, in), want, 5e-5) << in;
    }
}

TEST(Distort, WaveshapeChangeFadesOnlyTheWetShareAndBringsItsGain)
{
    TestSupport::TestElementHost host;
    Distort distort(&host, kStereo, nullptr, kRate);
    distort.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    // Settles the enabling fade while the host is idle, so that the minimum taken later comes from
    // the waveshape change.
    SteadyOutput(distort, 0.1f, 4);
    host.SetAudioRunning(true);
    // Taken before the change as a baseline: equality at the end means that each command sent for
    // it has been returned.
    const std::size_t shuttles = host.GetCommandsInFlight();

    distort.SetEnumParamValue(DSP::kUIThread, Distort::kWaveshape, 0);
    // The wet half fades out over 0.1 s while the dry half keeps sounding.
    float lowest = 1.0f;
    // Twenty blocks last about 0.21 s, enough for the 0.1 s fade out and an equal fade back in.
    // Handling the UI commands after each block lets the change proceed.
    for (unsigned b = 0; b < 20; ++b) {
        Block block(2, 512, 0.1f);
        distort.ProcessBlock(512, block.data());
        distort.ProcessUICommands();
        for (float v : block.samples[0])
            lowest = std::min(lowest, v);
    }
    // The mix is at its default of one half, so the dry share of 0.1 is 0.05; a fade of the whole
    // output would reach 0.
    EXPECT_NEAR(lowest, 0.05f, 1e-4) << "only the dry half sounds at the bottom of the change";
    EXPECT_EQ(distort.GetActiveWaveshape(), 0u);
    EXPECT_EQ(distort.GetWaveshaper().GetFloatParamValue(DSP::kDSPThread, Waveshaper::kPostGain), 18.0f)
        << "fuzz make-up at drive 6";
    EXPECT_EQ(distort.GetWaveshaper().GetDSPCurve().GetPointCount(), 3u);
    EXPECT_EQ(host.GetCommandsInFlight(), shuttles) << "finished commands, the waveshaper's too, come back";
}

TEST(Distort, DryMixReturnsTheInput)
{
    TestSupport::TestElementHost host;
    Distort distort(&host, kStereo, nullptr, kRate);
    distort.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    // With the wet share at 0 the shaped signal must not contribute at all, although the effect is
    // enabled and its default waveshape alters constants.
    distort.SetFloatParamValue(DSP::kUIThread, Distort::kWetDry, 0.0f);
    EXPECT_FLOAT_EQ(SteadyOutput(distort, 0.37f, 10), 0.37f);
}
