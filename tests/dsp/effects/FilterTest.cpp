/*
 * Checks the LCFilter effect and its ComboFilter stages by measurement: frequency response against
 * sox, stage frequencies and qualities, the glide of the cutoff, and the mix during a change of
 * type. Response tests first bring the filter to rest with Prepare, then feed it a unit impulse or
 * a constant and examine the buffer it overwrote. The sox comparison needs the sox program on the
 * machine and fails with a message when it yields nothing.
 */
#include "EffectBlock.h"
#include "dsp/effects/ComboFilter.h"
#include "dsp/effects/LCFilter.h"
#include "support/CommandOutput.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using DSP::LCFilter;
using EffectsTest::Block;

namespace {
constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

/// An element switched on, fully wet, after a reset and with its fades settled.
void Prepare(LCFilter& filter, unsigned type, float cutoff, float resonance)
{
    // Settings come before Reset because Reset makes the cutoff jump to its requested value; set
    // afterwards, it would glide into the measurement.
    filter.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    filter.SetFloatParamValue(DSP::kUIThread, LCFilter::kWetDry, 100.0f);
    filter.SetEnumParamValue(DSP::kUIThread, LCFilter::kFilterType, type);
    filter.SetFloatParamValue(DSP::kUIThread, LCFilter::kCutoff, cutoff);
    filter.SetFloatParamValue(DSP::kUIThread, LCFilter::kResonance, resonance);
    filter.Reset();
    // 40 blocks of 512 frames are about 427 ms, time for fades to finish. Silence keeps a signal
    // from lingering in the filter state.
    for (unsigned b = 0; b < 40; ++b) {
        Block silence(2, 512);
        filter.ProcessBlock(512, silence.data());
    }
}

double MagnitudeDb(const std::vector<float>& impulseResponse, double hz)
{
    // Evaluates the Fourier sum at a single frequency, so hz need not fall on an FFT bin. A lone
    // sample of 1 gives 0 dB and one of 0.5 about -6 dB; an all-zero response gives minus
    // infinity.
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < impulseResponse.size(); ++n)
        sum += static_cast<double>(impulseResponse[n]) * std::polar(1.0, -2.0 * M_PI * hz * n / kRate);
    return 20.0 * std::log10(std::abs(sum));
}

/// The impulse response of a sox effect chain, read back from raw floats.
std::vector<float> SoxImpulseResponse(const std::string& effects, std::size_t length)
{
    const std::string in = testing::TempDir() + "effects_impulse.f32";
    const std::string out = testing::TempDir() + "effects_response.f32";
    std::vector<float> impulse(length, 0.0f);
    impulse[0] = 1.0f;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before sox opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(impulse.data()), length * sizeof(float));
    TestSupport::commandOutput("sox -t f32 -r 48000 -c 1 " + TestSupport::shellQuoted(in) + " -t f32 "
        + TestSupport::shellQuoted(out) + " " + effects + " 2>/dev/null");
    // Starts as zeros, so if sox fails or writes too little the rest stays zero; the caller
    // detects a missing sox by looking at sample 1.
    std::vector<float> response(length, 0.0f);
    std::ifstream(out, std::ios::binary).read(reinterpret_cast<char*>(response.data()), length * sizeof(float));
    std::remove(in.c_str());
    std::remove(out.c_str());
    return response;
}
} // namespace

TEST(LCFilter, ComboAt300HzMatchesAHighPassAt20AndALowPassAt4500)
{
    constexpr std::size_t kLength = 48000;
    const std::vector<float> reference = SoxImpulseResponse("highpass 20 lowpass 4500", kLength);
    ASSERT_NE(reference[1], 0.0f) << "sox is needed for this comparison";

    TestSupport::TestElementHost host;
    LCFilter filter(&host, kStereo, nullptr, kRate);
    Prepare(filter, 3, 300.0f, 0.0f);
    Block block(2, kLength);
    block.samples[0][0] = block.samples[1][0] = 1.0f;
    // Feeds one second as 96 blocks of 500 frames by moving the channel pointers through a single
    // buffer. The filter state has to carry across block edges for the response to match.
    for (std::size_t at = 0; at < kLength; at += 500) {
        float* pointers[2] = {block.samples[0].data() + at, block.samples[1].data() + at};
        filter.ProcessBlock(static_cast<unsigned>(std::min<std::size_t>(500, kLength - at)), pointers);
    }
    for (double hz : {25.0, 60.0, 200.0, 1000.0, 3000.0, 4500.0, 8000.0, 15000.0})
        EXPECT_NEAR(MagnitudeDb(block.samples[0], hz), MagnitudeDb(reference, hz), 0.1) << hz << " Hz";
    EXPECT_EQ(block.samples[0], block.samples[1]);
}

TEST(LCFilter, ComboStagesRestOpenAtTheCentreAndStayBelowNyquist)
{
    DSP::Filter::ComboFilter at48k(48000.0f);
    EXPECT_EQ(at48k.HighPassHz(600.0), 20.0);
    EXPECT_EQ(at48k.LowPassHz(600.0), 18000.0);
    EXPECT_EQ(at48k.LowPassHz(300.0), 4500.0);
    EXPECT_EQ(at48k.HighPassHz(1200.0), 80.0);
    // At 32 kHz the resting low-pass would sit above Nyquist.
    DSP::Filter::ComboFilter at32k(32000.0f);
    // 0.49 times the rate is 15680 Hz, just under the Nyquist limit of 16000 Hz, where the usual
    // 18000 Hz would be too high.
    EXPECT_DOUBLE_EQ(at32k.LowPassHz(600.0), 0.49 * 32000.0);
    float peak = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        // An impulse with a requested 18000 Hz, above Nyquist at this rate: an unstable filter
        // would grow past the bound or leave the finite range within the 4000 samples.
        const float y = at32k.Process(i == 0 ? 1.0f : 0.0f, 18000.0f, 1.0f);
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_LT(peak, 10.0f);

    // Table qualities: below the first point 0.1, between points linear.
    EXPECT_DOUBLE_EQ(DSP::Filter::ComboFilter::LowPassQuality(20.0), 1.0 - 0.9 * 10.0 / 15.0);
    EXPECT_DOUBLE_EQ(DSP::Filter::ComboFilter::HighPassQuality(450.0), 10.5);
}

TEST(LCFilter, CutoffJumpsUntilTheFirstFrameThenGlides)
{
    TestSupport::TestElementHost host;
    LCFilter filter(&host, kStereo, nullptr, kRate);
    EXPECT_TRUE(filter.GetRegistrationProblems().empty());
    EXPECT_EQ(filter.GetAppliedType(), 0u);
    EXPECT_EQ(filter.GetCurrentCutoff(), 2250.0f);
    filter.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    Block block(2, 1, 0.0f);
    // A single frame is enough to end the phase in which the cutoff jumps, so the change that
    // follows has to glide.
    filter.ProcessBlock(1, block.data());
    filter.SetFloatParamValue(DSP::kUIThread, LCFilter::kCutoff, 250.0f);
    Block glide(2, 960);
    filter.ProcessBlock(960, glide.data());
    // After 20 ms about 63 % of the step.
    EXPECT_NEAR(filter.GetCurrentCutoff(), 2250.0f - 2000.0f * (1.0f - std::exp(-1.0f)), 5.0f);
    filter.Reset();
    EXPECT_EQ(filter.GetCurrentCutoff(), 250.0f);
}

TEST(LCFilter, WetDryMixAndTypeChangeKeepTheDryShare)
{
    TestSupport::TestElementHost host;
    LCFilter filter(&host, kStereo, nullptr, kRate);
    Prepare(filter, 1, 5000.0f, 0.0f);
    filter.SetFloatParamValue(DSP::kUIThread, LCFilter::kWetDry, 50.0f);
    // With audio running the change of type goes through a fade, which the 30 blocks below, 320 ms
    // in all, must see through to the end.
    host.SetAudioRunning(true);
    filter.SetEnumParamValue(DSP::kUIThread, LCFilter::kFilterType, 0);
    // A high-pass removes a constant; at the bottom of the fade only the dry half is left either way.
    float lowest = 1.0f;
    for (unsigned b = 0; b < 30; ++b) {
        Block block(2, 512, 0.2f);
        filter.ProcessBlock(512, block.data());
        for (float v : block.samples[0])
            lowest = std::min(lowest, v);
    }
    EXPECT_EQ(filter.GetAppliedType(), 0u);
    // The step into the high-pass dips the wet half a little below zero; the dry half stays at 0.1.
    EXPECT_GT(lowest, 0.05f) << "the dry share never drops out";

    filter.SetFloatParamValue(DSP::kUIThread, LCFilter::kWetDry, 0.0f);
    Block dry(2, 512, 0.2f);
    filter.ProcessBlock(512, dry.data());
    // The same buffer goes through twice. A wet share left in either pass would show, because the
    // high-pass takes the constant away from its part.
    filter.ProcessBlock(512, dry.data());
    EXPECT_NEAR(dry.samples[1][300], 0.2f, 1e-6);
}
