/*
 * Checks how the total latency follows from the enabled modes and how a new total reaches the
 * delay stages. The pure calculation is tested on its own with two latency tables. The other tests
 * drive a rig in which switch changes go in through MaybeUpdate and audio blocks run the output
 * crossfader. Once that crossfader has processed a block, a new total lands only after further
 * blocks, so the order of updates and blocks decides what each test sees.
 */
#include "dsp/product/VocalLatency.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using DSP::LatencySwitches;
using DSP::VocalLatency;

namespace {

// The modes' own latencies in frames: talkbox normal and minimal, computer voice per model.
const DSP::ModeLatencyTable k44k{0, {2048, 512}, {71, 55, 47}};
const DSP::ModeLatencyTable k48k{0, {2048, 512}, {77, 61, 50}};

LatencySwitches switches(
    bool harmonizer, bool vocoder, bool talkbox, bool compuSpeak, unsigned talkboxMode = 0, unsigned compuSpeakMode = 0)
{
    LatencySwitches s;
    s.harmonizer = harmonizer;
    s.vocoder = vocoder;
    s.talkbox = talkbox;
    s.compuSpeak = compuSpeak;
    s.talkboxLatencyMode = talkboxMode;
    s.compuSpeakMode = compuSpeakMode;
    return s;
}

/// Six path stages and the element's output crossfader.
struct LatencyRig {
    std::array<DSP::ModeUtilityProcessor, 6> stages;
    DSP::CrossfadeBypass output;
    // Counts calls of the change callback, so that a test can tell one report from repeated ones.
    unsigned notifications = 0;
    std::unique_ptr<VocalLatency> latency;
    std::vector<float> left = std::vector<float>(64, 0.5f), right = std::vector<float>(64, 0.5f);

    // The latency object gets the addresses of the stages and a callback that captures this, so a
    // rig must stay where it was built. Declared after the stages and the crossfader, it is also
    // destroyed before them.
    LatencyRig()
    {
        for (auto& stage : stages) {
            stage.Init(1, 44100.0f);
            // Reserved ahead, and above the largest total used here (2048), because a later change
            // of latency must not allocate.
            stage.ReserveLatencyComp(4096);
        }
        output.Create(2, 128, 0, 128);
        latency = std::make_unique<VocalLatency>(k44k,
            VocalLatency::Stages{&stages[0], &stages[1], &stages[2], &stages[3], &stages[4], &stages[5]}, output,
            [this] { ++notifications; });
    }
    void blocks(int count)
    {
        float* channels[] = {left.data(), right.data()};
        for (int b = 0; b < count; ++b)
            output.Process(64, channels);
    }
};

} // namespace

TEST(VocalLatency, TheLargestEnabledModeSetsTheTotal)
{
    struct Case {
        const char* what;
        LatencySwitches on;
        bool trueBypass;
        uint32_t wanted44k, wanted48k;
    };
    // The total is the largest latency among the enabled modes, not their sum: talkbox normal with
    // computer voice gives max(2048, 71) = 2048. The computer voice counts with its slowest model
    // whichever is chosen, so model 2 still gives 71 and not 47. With true bypass off the total is
    // the maximum of the table, even with no mode on and the talkbox set to minimal.
    for (const auto& c : {
             Case{"lead only", switches(false, false, false, false), true, 0, 0},
             Case{"harmony and vocoder", switches(true, true, false, false), true, 0, 0},
             Case{"computer voice (default)", switches(true, true, false, true), true, 71, 77},
             Case{"computer voice, faster model", switches(false, false, false, true, 0, 2), true, 71, 77},
             Case{"talkbox normal", switches(false, false, true, true, 0), true, 2048, 2048},
             Case{"talkbox minimal", switches(false, false, true, false, 1), true, 512, 512},
             Case{"true bypass off", switches(false, false, false, false, 1), false, 2048, 2048},
         }) {
        EXPECT_EQ(VocalLatency::ComputeLatency(k44k, c.on, c.trueBypass), c.wanted44k) << c.what;
        EXPECT_EQ(VocalLatency::ComputeLatency(k48k, c.on, c.trueBypass), c.wanted48k) << c.what;
        EXPECT_GE(VocalLatency::MaxLatency(k44k), VocalLatency::ComputeLatency(k44k, c.on, c.trueBypass)) << c.what;
    }
    EXPECT_EQ(VocalLatency::MaxLatency(k44k), 2048u);
}

TEST(VocalLatency, BeforeTheFirstBlockAChangeTakesEffectAtOnce)
{
    LatencyRig rig;
    rig.latency->MaybeUpdate(switches(true, true, false, true), true);
    EXPECT_EQ(rig.latency->GetTotal(), 71u);
    EXPECT_EQ(rig.notifications, 1u);
    // Every path lines up at the total: the computer voice's own 71 frames need no extra delay.
    for (unsigned s : {0u, 1u, 2u, 3u})
        EXPECT_EQ(rig.stages[s].GetLatency(), 71u) << s;
    EXPECT_EQ(rig.stages[5].GetLatency(), 0u);
    // Asking again for the same switches must not report a second time.
    rig.latency->MaybeUpdate(switches(true, true, false, true), true);
    EXPECT_EQ(rig.notifications, 1u);
}

TEST(VocalLatency, ANewTotalWaitsForTheOutputFadeAndIsReportedOnce)
{
    LatencyRig rig;
    rig.latency->MaybeUpdate(switches(true, true, false, true), true);
    // One processed block is enough to make the next change wait for a fade.
    rig.blocks(1);
    // Counting starts after the setup, so it covers just the update and the blocks that carry it
    // out.
    TestSupport::AllocationCounter counter;
    rig.latency->MaybeUpdate(switches(true, true, true, true, 1), true);
    EXPECT_EQ(rig.latency->GetTotal(), 71u); // still fading out
    rig.blocks(8);
    EXPECT_EQ(rig.latency->GetTotal(), 512u);
    EXPECT_EQ(rig.notifications, 2u);
    EXPECT_EQ(rig.stages[0].GetLatency(), 512u);
    EXPECT_EQ(rig.stages[4].GetLatency(), 0u);
    // Each mode's stage adds what its own latency lacks of the total: the minimal talkbox needs
    // 512 - 512 = 0, the computer voice 512 - 71 = 441.
    EXPECT_EQ(rig.stages[5].GetLatency(), 512u - 71u);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(VocalLatency, SwitchingAModeOnAndOffWithinOneFadeEndsAtTheLatestTotal)
{
    LatencyRig rig;
    rig.latency->MaybeUpdate(switches(true, true, false, true), true);
    rig.blocks(1);
    rig.latency->MaybeUpdate(switches(true, true, true, true), true); // asks for 2048
    rig.blocks(1);
    rig.latency->MaybeUpdate(switches(true, true, false, true), true); // and back, before the fade ends
    // The pending 2048 must be dropped in favour of the later request, both in the total and in
    // the stages' delays.
    rig.blocks(8);
    EXPECT_EQ(rig.latency->GetTotal(), 71u);
    EXPECT_EQ(rig.stages[0].GetLatency(), 71u);
    EXPECT_EQ(rig.stages[1].GetLatency(), 71u);
}

TEST(VocalLatency, ASwitchedOffModeChangesNothingByItself)
{
    LatencyRig rig;
    rig.latency->MaybeUpdate(switches(true, true, true, true), true);
    ASSERT_EQ(rig.latency->GetTotal(), 2048u);
    rig.blocks(1);
    // The computer voice goes to another model while off: the total and the heard paths stay.
    rig.latency->MaybeUpdate(switches(true, true, true, false, 0, 2), true);
    // The stage value stays 2048 - 71 = 1977 and does not become 2048 - 47 = 2001 for the newly
    // chosen model.
    EXPECT_EQ(rig.latency->GetStageValues().compuSpeak, 2048u - 71u);
    EXPECT_EQ(rig.notifications, 1u);
}
