/*
 * Checks the volume curves used for the vocal voices at their end points, just beside them and in
 * between, with attention to where a gain must be exactly zero rather than merely small.
 */
#include "dsp/product/VocalGains.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DSP::VocalGains;

TEST(VocalGains, HarmonyVoiceGainSpansMinusThirtyToZeroDecibelsAndZeroIsOff)
{
    struct Case {
        float percent, wanted;
        bool active;
    };
    // Zero percent is off, yet 0.001 percent already sits at about -30 dB (0.0316), so the curve
    // jumps there. Halfway is -15 dB: 10^(-15/20) = 0.177828.
    for (auto [percent, wanted, active] :
        {Case{0, 0.0f, false}, Case{0.001f, 0.031625f, true}, Case{50, 0.177828f, true}, Case{100, 1.0f, true}}) {
        EXPECT_NEAR(HarmonyVoiceLinearGain(percent), wanted, 1e-5f) << percent;
        EXPECT_EQ(HarmonyVoiceActive(percent), active) << percent;
    }
}

TEST(VocalGains, DoublerHandsVoiceTwoOverToVoiceThreeAtHalfway)
{
    struct Case {
        float doubler, voice2, voice3;
    };
    for (auto [doubler, voice2, voice3] : {Case{0, 0, 0}, Case{25, 62.01f, 0}, Case{49.99f, 99.99f, 0}, Case{50, 0, 0},
             Case{75, 0, 62.01f}, Case{100, 0, 100}}) {
        const auto [g2, g3] = DoublerVoiceGains(doubler);
        EXPECT_NEAR(g2, voice2, 0.01f) << doubler;
        EXPECT_NEAR(g3, voice3, 0.01f) << doubler;
    }
}

TEST(VocalGains, DecibelsBecomeLinearWithSilenceAtTheBottom)
{
    EXPECT_NEAR(DbToLinear(-6.0f), std::pow(10.0f, -0.3f), 1e-6f);
    EXPECT_EQ(DbToLinear(-401.0f), 0.0f);
    // A level equal to the floor given as second argument is exact silence, while 0.1 dB above it
    // is an ordinary gain of about 0.032.
    EXPECT_EQ(SynthGainLinear(-30.0f, -30.0f), 0.0f);
    EXPECT_NEAR(SynthGainLinear(-29.9f, -30.0f), std::pow(10.0f, -29.9f / 20.0f), 1e-6f);
    EXPECT_NEAR(SynthGainLinear(0.0f, -30.0f), 1.0f, 1e-6f);
}
