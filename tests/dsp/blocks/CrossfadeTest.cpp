/*
 * Drives two click-free switches with constant signals, so that the output reads directly as the
 * gain at each frame. FadeSwitch blends a source into a destination; CrossfadeBypass fades a block
 * out, runs a change callback, holds, and fades back in. Both act at once until a first block has
 * been processed, which is why many tests process a short block before switching. Expected values
 * are raised-cosine ramps, and blocks are sized to end inside or across the phases.
 */
#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/FadeSwitch.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using FadeState = DSP::FadeSwitch::State;

// One channel: the source is all ones and the destination all zeros, so the output is the blend weight.
std::vector<float> blendWeights(DSP::FadeSwitch& fade, uint32_t frames)
{
    std::vector<float> source(frames, 1.0f), destination(frames, 0.0f);
    const float* s = source.data();
    float* d = destination.data();
    fade.Process(frames, &s, &d);
    return destination;
}

TEST(FadeSwitch, FadesWithARaisedCosineOfTenMilliseconds)
{
    // 0.01 * 44100 is 441 frames, so the fade crosses the border between the two blocks of 300
    // below, and the ramp position has to carry over.
    const uint32_t length = static_cast<uint32_t>(std::lround(0.01 * 44100));
    DSP::FadeSwitch fade(1, length);
    blendWeights(fade, 0); // an empty block ends the immediate period
    fade.SetOn(true);
    EXPECT_EQ(fade.GetState(), FadeState::FadingIn);

    std::vector<float> source(600, 1.0f), weights(600, 0.0f);
    {
        // The buffers are created before the counter, so that it sees just what happens while the
        // blocks are processed.
        TestSupport::AllocationCounter counter;
        for (uint32_t offset : {0u, 300u}) {
            const float* s = source.data() + offset;
            float* d = weights.data() + offset;
            fade.Process(300, &s, &d);
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
    for (uint32_t i = 0; i < 441; ++i)
        ASSERT_NEAR(weights[i], 0.5 - 0.5 * std::cos(M_PI * i / 441.0), 1e-6) << i;
    // The ramp begins at exactly 0 and its last value, at i = 440, is still just below 1. Full
    // weight comes from the On state that follows.
    EXPECT_EQ(weights[0], 0.0f);
    for (uint32_t i = 441; i < 600; ++i)
        ASSERT_EQ(weights[i], 1.0f) << "on copies the source, from frame " << i;
    EXPECT_EQ(fade.GetState(), FadeState::On);
}

TEST(FadeSwitch, SwitchesAtOnceUntilTheFirstBlockAndAfterJump)
{
    DSP::FadeSwitch fade(1, 8);
    fade.SetOn(true);
    EXPECT_EQ(fade.GetState(), FadeState::On);
    // This first block ends the immediate period, so the next SetOn starts a fade.
    EXPECT_EQ(blendWeights(fade, 2), (std::vector<float>{1, 1}));
    fade.SetOn(false);
    EXPECT_EQ(fade.GetState(), FadeState::FadingOut);
    // Jump finishes the running fade and also brings back immediate switching, as the SetOn after
    // it shows.
    fade.Jump();
    EXPECT_EQ(fade.GetState(), FadeState::Off);
    fade.SetOn(true);
    EXPECT_EQ(fade.GetState(), FadeState::On);
}

TEST(FadeSwitch, AReversalContinuesFromTheMirroredPosition)
{
    DSP::FadeSwitch fade(1, 8);
    blendWeights(fade, 0);
    fade.SetOn(true);
    blendWeights(fade, 3); // ramp positions 0, 1, 2 used
    fade.SetOn(false);
    EXPECT_EQ(fade.GetState(), FadeState::FadingOut);
    // Fading out, the source weight is 1 - ramp[p], continuing at p = 8 - 1 - 3 = 4.
    const auto weights = blendWeights(fade, 4);
    // The expected weights are 0.5, 0.309, 0.146 and 0.038. After these four frames the position
    // reaches 8 and the state is Off.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(weights[i], 1.0 - (0.5 - 0.5 * std::cos(M_PI * (4 + i) / 8.0)), 1e-6) << i;
    EXPECT_EQ(fade.GetState(), FadeState::Off);
}

TEST(FadeSwitch, AFadeEndingInsideABlockLeavesTheRestInTheEndState)
{
    DSP::FadeSwitch fade(1, 4);
    fade.SetOn(true);
    blendWeights(fade, 1);
    fade.SetOn(false);
    // The destination is filled with 0.25 rather than 0, so that frames left alone can be told
    // from frames that were cleared.
    std::vector<float> source(8, 1.0f), destination(8, 0.25f);
    const float* s = source.data();
    float* d = destination.data();
    fade.Process(8, &s, &d);
    EXPECT_EQ(fade.GetState(), FadeState::Off);
    for (uint32_t i = 4; i < 8; ++i)
        EXPECT_EQ(destination[i], 0.25f) << "off leaves the destination untouched";
    EXPECT_EQ(destination[0], 1.0f) << "the fade-out starts from the source";
}

TEST(FadeSwitch, ShortLengthsFadeInOneSample)
{
    // Length 0 is raised to 1. The single ramp frame has weight 0, and the next frame is already
    // fully on.
    for (uint32_t length : {0u, 1u}) {
        DSP::FadeSwitch fade(1, length);
        EXPECT_EQ(fade.GetLength(), 1u);
        blendWeights(fade, 0);
        fade.SetOn(true);
        EXPECT_EQ(blendWeights(fade, 3), (std::vector<float>{0, 1, 1})) << length;
    }
}

TEST(FadeSwitch, ShorteningTheRampPastARunningFadeEndsIt)
{
    DSP::FadeSwitch fade(1, 16);
    blendWeights(fade, 0);
    fade.SetOn(true);
    blendWeights(fade, 10);
    // Ten frames are done and the new ramp has just four, so the position lies past its end and
    // the fade must finish rather than read on.
    fade.SetLength(4);
    EXPECT_EQ(fade.GetState(), FadeState::On);
    EXPECT_EQ(blendWeights(fade, 2), (std::vector<float>{1, 1}));
}

// A crossfader over one channel whose change function counts its calls and releases the hold.
struct Changer {
    // The change function below captures this, so a Changer has to stay where it was built;
    // copying or moving it would leave the callback pointing at the old object.
    DSP::CrossfadeBypass fader;
    int changes = 0;
    bool release = true;

    Changer(uint32_t fadeOut, uint32_t gap, uint32_t fadeIn)
    {
        fader.Create(1, fadeOut, gap, fadeIn);
        fader.SetChangeFunction([this](DSP::CrossfadeBypass* handle) {
            // The callback runs either inside BeginChange, when changes are direct, or inside
            // Process at the end of a fade-out. With release off, the fader keeps holding until a
            // test calls EndChange itself.
            ++changes;
            if (release)
                handle->EndChange();
        });
    }
    std::vector<float> process(uint32_t frames, float level = 1.0f)
    {
        std::vector<float> block(frames, level);
        // Process works in place. With the default level of 1, the returned block is the gain
        // itself.
        float* channel = block.data();
        fader.Process(frames, &channel);
        return block;
    }
};

std::vector<float> fadeGains(uint32_t length, bool out)
{
    std::vector<float> gains;
    for (uint32_t i = 0; i < length; ++i) {
        // For length 4 the fade-out is 1, 0.854, 0.5, 0.146 and the fade-in 0, 0.146, 0.5, 0.854.
        // Neither includes its end value, which comes from the phase that follows.
        const double c = std::cos(M_PI * i / length);
        gains.push_back(static_cast<float>(out ? 0.5 + 0.5 * c : 0.5 - 0.5 * c));
    }
    return gains;
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    // A size mismatch leaves this helper at once, so the loop can index both vectors by the same
    // count.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " frame " << i;
}

TEST(CrossfadeBypass, ChangesAtOnceBeforeAudioRuns)
{
    Changer c(4, 0, 4);
    // No block has run yet, so the change and its release both happen inside this call and the
    // state is Idle again on return.
    c.fader.BeginChange();
    EXPECT_EQ(c.changes, 1);
    EXPECT_EQ(c.fader.GetState(), DSP::CrossfadeBypass::State::Idle);
    expectNear(c.process(3), {1, 1, 1}, "idle leaves the block alone");
}

TEST(CrossfadeBypass, FadesOutChangesHoldsForTheGapAndFadesIn)
{
    Changer c(4, 2, 4);
    c.process(1);
    c.fader.BeginChange();
    std::vector<float> expected = fadeGains(4, true);
    expected.push_back(0.0f); // the change releases during this block: the rest of it holds
    expected.push_back(0.0f);
    expectNear(c.process(6), expected, "fade-out block");
    EXPECT_EQ(c.changes, 1);

    // The two gap frames are counted from the start of the next block, not from the release in the
    // middle of the last one. After them come four fade-in frames and one at full level.
    expected = {0, 0};
    const auto in = fadeGains(4, false);
    expected.insert(expected.end(), in.begin(), in.end());
    expected.push_back(1.0f);
    expectNear(c.process(7), expected, "gap and fade-in block");
    EXPECT_EQ(c.fader.GetState(), DSP::CrossfadeBypass::State::Idle);
}

TEST(CrossfadeBypass, ChangesBegunDuringOneFadeOutRunTogether)
{
    Changer c(4, 0, 4);
    c.process(1);
    c.fader.BeginChange();
    c.process(2);
    int first = 0;
    // The function is replaced halfway through the fade-out. The one in place when the fade ends
    // is the one called, and just once for both BeginChange calls.
    c.fader.SetChangeFunction([&](DSP::CrossfadeBypass* handle) {
        ++first;
        handle->EndChange();
    });
    c.fader.BeginChange();
    c.process(4);
    EXPECT_EQ(c.changes, 0);
    EXPECT_EQ(first, 1);
}

TEST(CrossfadeBypass, AChangeBegunWhileFadingInFollowsTheFadeIn)
{
    Changer c(2, 0, 4);
    c.process(1);
    c.fader.BeginChange();
    c.process(3); // fade-out, change, hold
    c.process(2); // fade-in half done
    c.fader.BeginChange();
    // The second change is only queued here: the count stays at 1 until the fade-in has finished
    // and a new fade-out has run.
    EXPECT_EQ(c.changes, 1);
    std::vector<float> expected = {fadeGains(4, false)[2], fadeGains(4, false)[3]};
    const auto out = fadeGains(2, true);
    expected.insert(expected.end(), out.begin(), out.end());
    expected.push_back(0.0f);
    expectNear(c.process(5), expected, "fade-in finishes, then fades out again");
    EXPECT_EQ(c.changes, 2);
    expectNear(c.process(4), fadeGains(4, false), "the second change's fade-in");
    expectNear(c.process(2), {1, 1}, "idle again");
}

TEST(CrossfadeBypass, AnUnreleasedChangeStaysSilentUntilReleased)
{
    Changer c(2, 0, 2);
    c.release = false;
    c.process(1);
    c.fader.BeginChange();
    // Two frames are exactly the fade-out, so the change has been called by the end of this block
    // and the next one is entirely hold.
    c.process(2);
    expectNear(c.process(64), std::vector<float>(64, 0.0f), "holding");
    c.fader.EndChange();
    expectNear(c.process(3), {0, 0.5f, 1}, "fades in after release");
}

TEST(CrossfadeBypass, ResetCarriesOutAPendingChange)
{
    {
        Changer c(8, 0, 8);
        c.process(1);
        c.fader.BeginChange();
        c.process(3);
        // Reset does not drop the change whose fade-out is 3 frames into 8; it runs it at once and
        // goes to Idle.
        c.fader.Reset();
        EXPECT_EQ(c.changes, 1) << "during a fade-out";
        EXPECT_EQ(c.fader.GetState(), DSP::CrossfadeBypass::State::Idle);
    }
    {
        Changer c(2, 0, 8);
        c.process(1);
        c.fader.BeginChange();
        c.process(4); // now fading in
        c.fader.BeginChange();
        // The second change was still waiting for the fade-in to end, so Reset has to carry it out
        // as well.
        c.fader.Reset();
        EXPECT_EQ(c.changes, 2) << "a change begun during a fade-in is not lost";
        c.fader.BeginChange();
        EXPECT_EQ(c.changes, 3) << "direct again until the next block";
        expectNear(c.process(2), {1, 1}, "idle after the reset");
        c.fader.BeginChange();
        EXPECT_EQ(c.changes, 3) << "a block has run since the reset: the next change fades";
        EXPECT_EQ(c.fader.GetState(), DSP::CrossfadeBypass::State::FadingOut);
    }
}

TEST(CrossfadeBypass, AFaderIdleForManyBlocksLeavesThemAloneAndStillFadesEachKindOfChange)
{
    // Idle blocks pass untouched, then every way out of the rest: a change, a reset (direct until the
    // next block, then fading again), and a change begun during a fade-in whose change is not released
    // at once, which holds silent over whole blocks until it is.
    Changer c(2, 0, 2);
    for (int i = 0; i < 8; ++i)
        expectNear(c.process(32, 0.25f), std::vector<float>(32, 0.25f), "idle");
    c.fader.BeginChange();
    expectNear(c.process(4), {fadeGains(2, true)[0], fadeGains(2, true)[1], 0, 0}, "fade-out after the rest");
    expectNear(c.process(3), {fadeGains(2, false)[0], fadeGains(2, false)[1], 1}, "fade-in");
    EXPECT_EQ(c.changes, 1);

    expectNear(c.process(32), std::vector<float>(32, 1.0f), "idle");
    c.fader.Reset();
    c.fader.BeginChange();
    EXPECT_EQ(c.changes, 2) << "direct after the reset";
    expectNear(c.process(2), {1, 1}, "idle after the reset");
    c.fader.BeginChange();
    EXPECT_EQ(c.changes, 2) << "the block after the reset ended direct changes";
    // The third change is called here, after two fade-out frames, and its release lets the next
    // block begin the fade-in.
    expectNear(c.process(3), {fadeGains(2, true)[0], fadeGains(2, true)[1], 0}, "fading out after the reset");
    expectNear(c.process(1), {fadeGains(2, false)[0]}, "fading in");
    // Release is switched off before the fourth change is called, so that call leaves the fader
    // holding.
    c.release = false;
    c.fader.BeginChange();
    expectNear(c.process(4), {fadeGains(2, false)[1], fadeGains(2, true)[0], fadeGains(2, true)[1], 0},
        "the fade-in ends and the begun change fades out");
    // The four are the first faded change, the direct one after the reset, the faded one after
    // that, and the one begun during the fade-in.
    EXPECT_EQ(c.changes, 4);
    for (int i = 0; i < 3; ++i)
        expectNear(c.process(32), std::vector<float>(32, 0.0f), "holding the unreleased change");
    c.fader.EndChange();
    expectNear(c.process(3), {fadeGains(2, false)[0], fadeGains(2, false)[1], 1}, "released");
    expectNear(c.process(32, 0.5f), std::vector<float>(32, 0.5f), "idle again");
    c.fader.Reset();
    expectNear(c.process(2), {1, 1}, "idle after a reset at rest");
    c.fader.BeginChange();
    EXPECT_EQ(c.changes, 4) << "a block ran since the reset at rest, so the change waits for its fade-out";
    EXPECT_EQ(c.fader.GetState(), DSP::CrossfadeBypass::State::FadingOut);
}

TEST(CrossfadeBypass, FadesTowardTheBypassSignal)
{
    Changer c(4, 0, 4);
    std::vector<float> dry(16, 0.5f);
    // The bypass function returns the address of this pointer, so it must outlive the calls to
    // Process. The offset moves it to the matching place in the dry signal.
    const float* dryChannel = nullptr;
    c.fader.SetBypassFunction([&](DSP::CrossfadeBypass*, uint32_t offset, uint32_t) {
        dryChannel = dry.data() + offset;
        return &dryChannel;
    });
    c.process(1);
    c.fader.BeginChange();
    std::vector<float> expected;
    // The output is (wet - dry) * gain + dry. With wet 1 and dry 0.5, the second frame is 0.5 *
    // 0.854 + 0.5 = 0.927, and the hold sits at 0.5 rather than silence.
    for (float g : fadeGains(4, true))
        expected.push_back((1.0f - 0.5f) * g + 0.5f);
    expected.push_back(0.5f);
    expectNear(c.process(5), expected, "toward the dry signal, then holding it");
}

} // namespace
