/*
 * Checks the LCDelay effect: silent bypass by default, echo positions, delay times taken from note
 * values and the host tempo, the mix curve, and processing without allocations. Settings are made
 * as the DSP thread, and the requested delay can be read back straight after them. When synced,
 * the delay follows the host tempo and falls back to a fixed time if there is none; when not
 * synced, it uses its own time setting.
 */
#include "dsp/effects/LCDelay.h"
#include "EffectBlock.h"
#include "dsp/effects/GlobalElement.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <cmath>

using DSP::LoomcraftElement;
using DSP::LoomcraftElements::LCDelay;
using EffectsTest::Block;

namespace {

constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

// Runs 12288 frames of silence, 256 ms at 48 kHz, so that fades and glides started by earlier
// settings end before a measurement.
void Settle(LCDelay& delay)
{
    Block silence(2, 4096);
    for (int i = 0; i < 3; ++i)
        delay.ProcessBlock(4096, silence.data());
}

} // namespace

TEST(LCDelay, IsOffByDefaultAndLeavesBuffersUntouched)
{
    TestSupport::TestElementHost host;
    LCDelay delay(&host, kStereo, nullptr, kRate);
    EXPECT_TRUE(delay.GetRegistrationProblems().empty());
    // The delay is run first, so the check covers its lasting state and not just its first block.
    Settle(delay);
    Block block(2, 512);
    for (unsigned i = 0; i < 512; ++i)
        block.samples[0][i] = block.samples[1][i] = std::sin(0.01f * i) + 1e-20f;
    const auto before = block.samples;
    delay.ProcessBlock(512, block.data());
    EXPECT_EQ(block.samples, before);
}

TEST(LCDelay, AHundredMillisecondDelayEchoesLeftThenRight)
{
    TestSupport::TestElementHost host;
    auto global = std::make_shared<DSP::LoomcraftElements::Global>(&host, kRate, kStereo);
    LCDelay delay(&host, kStereo, global, kRate);
    delay.SetBoolParamValue(DSP::kDSPThread, LoomcraftElement::kEnabled, true);
    delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kDelayTime, 100.0f);
    delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kDelayWetDry, 100.0f);
    // Settings must come first so that their glides finish here; Reset then starts the measurement
    // from a fresh state.
    Settle(delay);
    delay.Reset();

    Block block(2, 12000);
    block.samples[0][0] = block.samples[1][0] = 1.0f;
    delay.ProcessBlock(12000, block.data());
    // Returns the first frame louder than 0.1, or -1 if there is none. Fully wet, the dry gain is
    // zero, so the impulse at frame 0 does not register, while an echo at the 25 % wet gain does.
    auto first = [&](unsigned c) {
        for (unsigned i = 0; i < 12000; ++i)
            if (std::fabs(block.samples[c][i]) > 0.1f)
                return static_cast<int>(i);
        return -1;
    };
    // 100 ms are 4800 frames, and the echo comes one frame later. The right channel answers after
    // twice that, 2 * 4801 = 9602, as the echo crosses over from the left.
    EXPECT_EQ(first(0), 4801);
    EXPECT_EQ(first(1), 9602);
}

TEST(LCDelay, SyncedTimesFollowTheNoteValueAndTheHostTempo)
{
    struct Case {
        unsigned option;
        float ms;
    };
    // At 120 BPM a beat lasts 500 ms; "2" and "4" hold 6 and 16/3 beats.
    for (auto [option, ms] :
        {Case{9, 500.0f}, {7, 375.0f}, {2, 83.333f}, {15, 2000.0f}, {16, 3000.0f}, {17, 2666.667f}}) {
        TestSupport::TestElementHost host;
        host.SetTempo(120.0);
        LCDelay delay(&host, kStereo, nullptr, kRate);
        delay.SetEnumParamValue(DSP::kDSPThread, LCDelay::kDelaySyncRate, option);
        delay.SetBoolParamValue(DSP::kDSPThread, LCDelay::kUseHostSyncRate, true);
        EXPECT_NEAR(delay.GetRequestedDelayMs(), ms, 0.01f) << "option " << option;
    }

    TestSupport::TestElementHost host;
    host.SetTempo(60.0);
    LCDelay delay(&host, kStereo, nullptr, kRate);
    delay.SetEnumParamValue(DSP::kDSPThread, LCDelay::kDelaySyncRate, 15);
    delay.SetBoolParamValue(DSP::kDSPThread, LCDelay::kUseHostSyncRate, true);
    // Four beats at 60 BPM ask for 4000 ms, and the request is cut to 3500.
    EXPECT_EQ(delay.GetRequestedDelayMs(), 3500.0f) << "4000 ms is beyond the lines";
    // With sync off, neither the note value nor the tempo counts any more and the time setting
    // rules.
    delay.SetBoolParamValue(DSP::kDSPThread, LCDelay::kUseHostSyncRate, false);
    delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kDelayTime, 1000.0f);
    EXPECT_EQ(delay.GetRequestedDelayMs(), 1000.0f);
}

TEST(LCDelay, ASyncedDelayFollowsTempoChangesFromBlockToBlock)
{
    TestSupport::TestElementHost host;
    LCDelay delay(&host, kStereo, nullptr, kRate);
    delay.SetBoolParamValue(DSP::kDSPThread, LoomcraftElement::kEnabled, true);
    // Restored before the host has given any tempo.
    delay.SetBoolParamValue(DSP::kDSPThread, LCDelay::kUseHostSyncRate, true);
    delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kDelayTime, 700.0f);
    // Sync stays in charge even without a tempo, so the 700 ms time setting is not used as a
    // substitute.
    EXPECT_EQ(delay.GetRequestedDelayMs(), LCDelay::kUntimedDelayMs);

    Block block(2, 256);
    host.SetTempo(120.0);
    delay.ProcessBlock(256, block.data());
    EXPECT_FLOAT_EQ(delay.GetRequestedDelayMs(), 500.0f);
    host.SetTempo(60.0);
    delay.ProcessBlock(256, block.data());
    EXPECT_FLOAT_EQ(delay.GetRequestedDelayMs(), 1000.0f);
    // An empty tempo means the host gives none. The delay must return to the untimed value instead
    // of holding on to the last tempo.
    host.SetTempo({});
    delay.ProcessBlock(256, block.data());
    EXPECT_EQ(delay.GetRequestedDelayMs(), LCDelay::kUntimedDelayMs);
}

TEST(LCDelay, WetDryRunsAlongAQuarterCosine)
{
    // The dry gain is 100 * cos(mix * 90°/100) and the wet gain 25 * (1 - cos) of the same angle.
    // At 50 the cosine is 0.70711, giving 70.711 and 7.322.
    for (auto [mix, wet, dry] : {std::tuple{0.0f, 0.0f, 100.0f}, {100.0f, 25.0f, 0.0f}, {50.0f, 7.322f, 70.711f}}) {
        // Neither gain can be negative, so -1 reveals an output that was never written.
        float w = -1.0f, d = -1.0f;
        LCDelay::WetDryGains(mix, w, d);
        EXPECT_NEAR(w, wet, 1e-3f) << mix;
        EXPECT_NEAR(d, dry, 1e-3f) << mix;
    }
}

TEST(LCDelay, EverythingSwitchedOnWithMovingParametersAllocatesNothing)
{
    TestSupport::TestElementHost host;
    host.SetTempo(100.0);
    LCDelay delay(&host, kStereo, nullptr, kRate);
    delay.SetBoolParamValue(DSP::kDSPThread, LoomcraftElement::kEnabled, true);
    delay.SetBoolParamValue(DSP::kDSPThread, LCDelay::kBandpassEnable, true);
    delay.SetBoolParamValue(DSP::kDSPThread, LCDelay::kBandpassHardEnable, true);
    delay.SetBoolParamValue(DSP::kDSPThread, LCDelay::kUseHostSyncRate, true);
    Block block(2, 512, 0.25f);
    // One block runs before counting starts, so work done once on the first block is left out.
    delay.ProcessBlock(512, block.data());

    // The setters are counted as well as the processing, because here they run as the DSP thread.
    TestSupport::AllocationCounter counter;
    for (unsigned i = 0; i < 64; ++i) {
        host.SetTempo(90.0 + i);
        delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kFeedbackAmount, static_cast<float>(i));
        delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kBandpassFrequency, 200.0f + 100.0f * i);
        delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kLowpassCutoff, 20000.0f - 200.0f * i);
        delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kDelaySpread, 3.0f * i);
        delay.SetFloatParamValue(DSP::kDSPThread, LCDelay::kDelayWetDry, static_cast<float>(i));
        // 64 rounds go through all 18 note values three times and part of a fourth, while the
        // tempo climbs from 90 to 153 BPM, so the delay length keeps changing.
        delay.SetEnumParamValue(DSP::kDSPThread, LCDelay::kDelaySyncRate, i % 18);
        delay.ProcessBlock(512, block.data());
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
