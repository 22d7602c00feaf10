/*
 * Checks that OutputGain turns decibels into a linear factor, reaches later settings by an
 * exponential glide and gives identical samples with its rest shortcuts on or off, and that Global
 * keeps its settings while passing audio through unchanged. Settings are made as the DSP thread,
 * and blocks are processed in place. A gain set before the first block applies at once; one set
 * after it glides.
 */
#include "EffectBlock.h"
#include "dsp/effects/GlobalElement.h"
#include "dsp/effects/OutputGain.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using DSP::LoomcraftElements::Global;
using DSP::LoomcraftElements::OutputGain;
using EffectsTest::Block;

namespace {
constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;
} // namespace

TEST(OutputGain, ScalesByTheDecibelValueFromTheFirstBlock)
{
    // The expected factor is 10^(dB/20), so -60 dB gives 0.001. The tolerance scales with it, or
    // the small factors would hardly be tested.
    for (auto [db, linear] : {std::pair{-60.0f, 0.001f}, {10.0f, 3.16227766f}, {0.0f, 1.0f}, {-6.0f, 0.50118723f}}) {
        TestSupport::TestElementHost host;
        OutputGain gain(&host, kRate, kStereo);
        gain.SetFloatParamValue(DSP::kDSPThread, OutputGain::kGain, db);
        Block block(2, 16, 1.0f);
        gain.ProcessBlock(16, block.data());
        EXPECT_NEAR(block.samples[0][0], linear, linear * 1e-5) << db << " dB";
        EXPECT_NEAR(block.samples[1][15], linear, linear * 1e-5) << db << " dB";
    }
    // The formula alone would give about 9e-21, which a float can hold, so the exact zero shows
    // that very low settings are treated as silence.
    EXPECT_EQ(OutputGain::LinearGain(-401.0f), 0.0f);
}

TEST(OutputGain, LaterChangesGlideWithAFiftyMillisecondTimeConstant)
{
    TestSupport::TestElementHost host;
    OutputGain gain(&host, kRate, kStereo);
    Block first(2, 32, 1.0f);
    // This block at unity ends the phase in which a gain applies at once; without it the -60 dB
    // below would not glide.
    gain.ProcessBlock(32, first.data());

    gain.SetFloatParamValue(DSP::kDSPThread, OutputGain::kGain, -60.0f);
    // 2400 frames, one time constant, after which 1/e of the step remains: 0.001 + 0.999 * 0.368
    // is about 0.369.
    const unsigned tau = static_cast<unsigned>(kRate * 0.05f);
    Block ramp(2, tau, 1.0f);
    gain.ProcessBlock(tau, ramp.data());
    const double target = std::pow(10.0, -3.0);
    const double expected = target + (1.0 - target) * std::exp(-1.0);
    EXPECT_NEAR(ramp.samples[0][tau - 1], expected, 1e-3);
    EXPECT_EQ(ramp.samples[0], ramp.samples[1]) << "both channels follow one ramp";

    Block settle(2, 8192, 1.0f);
    // About 34 time constants. An exponential only approaches its target, so exact equality
    // demands that the glide finally lands on it.
    for (int i = 0; i < 10; ++i)
        gain.ProcessBlock(8192, settle.data());
    EXPECT_EQ(gain.GetCurrentGain(), gain.GetTargetGain()) << "the glide lands exactly on the target";
}

TEST(OutputGain, AGainAtRestScalesAsTheGlideWould)
{
    // Blocks of a settled gain are scaled in one pass; with changes that glide within a block, across
    // blocks and to unity, every sample must be the one the sample-by-sample glide gives.
    struct Step {
        unsigned frames;
        float db;
    };
    // Repeated values send a setting already in force, letting a glide run on over several blocks:
    // -6 dB holds for 20736 frames, over eight time constants. The 48000-frame blocks settle
    // within themselves, and the last block catches only the first frame of a glide.
    const Step steps[] = {{64, 0.0f}, {256, -6.0f}, {4096, -6.0f}, {8192, -6.0f}, {8192, -6.0f}, {32, 10.0f},
        {77, 10.0f}, {48000, 10.0f}, {100, 0.0f}, {48000, 0.0f}, {256, 0.0f}, {1, -60.0f}};
    const auto run = [&](bool shortcuts) {
        TestSupport::TestElementHost host;
        OutputGain gain(&host, kRate, kStereo);
        gain.AllowRestShortcuts(shortcuts);
        std::vector<float> out;
        std::size_t position = 0;
        for (const Step& step : steps) {
            gain.SetFloatParamValue(DSP::kDSPThread, OutputGain::kGain, step.db);
            Block block(2, step.frames, 0.0f);
            for (unsigned i = 0; i < step.frames; ++i) {
                // The channels carry different signals, so mixing them up would change the output.
                block.samples[0][i] = float(std::sin(0.01 * double(position + i)));
                block.samples[1][i] = float(std::cos(0.013 * double(position + i)));
            }
            gain.ProcessBlock(step.frames, block.data());
            position += step.frames;
            for (const auto& channel : block.samples)
                out.insert(out.end(), channel.begin(), channel.end());
        }
        return out;
    };
    const auto plain = run(false);
    const auto shortcut = run(true);
    ASSERT_EQ(plain.size(), shortcut.size());
    std::size_t differing = 0;
    // Compares bytes, so even a zero of the other sign counts as different.
    for (std::size_t i = 0; i < plain.size(); ++i)
        differing += std::memcmp(&plain[i], &shortcut[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
}

TEST(GlobalElement, HoldsSettingsWithoutTouchingAudio)
{
    TestSupport::TestElementHost host;
    Global global(&host, kRate, kStereo);
    EXPECT_TRUE(global.GetRegistrationProblems().empty());
    global.SetFloatParamValue(DSP::kDSPThread, Global::kMainWindowWidth, 1000.0f);
    // A value above the range is limited, not refused: 1000 reads back as 821.
    EXPECT_EQ(global.GetFloatParamValue(DSP::kDSPThread, Global::kMainWindowWidth), 821.0f);
    EXPECT_EQ(global.GetEnumParamValue(DSP::kDSPThread, Global::kHistoryDepth), 1u);
    EXPECT_TRUE(global.GetBoolParamValue(DSP::kDSPThread, Global::kTrueBypass));
    EXPECT_FALSE(global.GetBoolParamValue(DSP::kDSPThread, Global::kGlobalBypass));

    Block block(2, 64);
    // The sine is 0 at the first frame, which leaves 1e-30 there; elsewhere the addend vanishes in
    // rounding. The exact comparison would notice such a tiny sample being flushed to zero.
    for (unsigned i = 0; i < 64; ++i)
        block.samples[0][i] = block.samples[1][i] = std::sin(0.1f * i) + 1e-30f;
    const auto before = block.samples;
    global.ProcessBlock(64, block.data());
    EXPECT_EQ(block.samples, before);
}
