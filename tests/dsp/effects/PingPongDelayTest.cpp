#include "EffectBlock.h"
#include "dsp/effects/PingPongDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using DSP::Delay::PingPongDelay;
using EffectsTest::Block;

namespace {

constexpr float kRate = 48000.0f;

/// The first frame at which |channel| exceeds `threshold`, or -1.
int FirstAbove(const std::vector<float>& channel, float threshold, unsigned from = 0)
{
    for (unsigned i = from; i < channel.size(); ++i)
        if (std::fabs(channel[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

/// A delay with flat loop filters, fully wet at unit gain, for timing tests.
void MakeTransparent(PingPongDelay& delay)
{
    delay.SetWetGain(100.0f);
    delay.SetDryGain(0.0f);
    delay.SetLowpassCutoff(20000.0f);
    delay.SetHighpassCutoff(20.0f);
    delay.SetBandpassBypassed(true);
}

constexpr unsigned kBurst = 240;

/// Five cycles of 1 kHz under a Hann window at the start of a channel: well inside the loop filters'
/// pass band, and without the edges that would ring in the 20 Hz high-pass.
void Burst(Block& block, unsigned channel)
{
    constexpr float kPi = 3.14159265f;
    for (unsigned i = 0; i < kBurst; ++i) {
        const float window = 0.5f - 0.5f * std::cos(2.0f * kPi * i / kBurst);
        block.samples[channel][i] = window * std::sin(2.0f * kPi * 1000.0f * i / kRate);
    }
}

float Peak(const std::vector<float>& channel, unsigned from, unsigned to)
{
    float peak = 0.0f;
    for (unsigned i = from; i < to && i < channel.size(); ++i)
        peak = std::max(peak, std::fabs(channel[i]));
    return peak;
}

} // namespace

TEST(PingPongDelay, DelayIsTheRoundedTimePlusOneSampleWithinTheLimit)
{
    for (auto [ms, samples] : {std::pair{0.1f, 6}, {100.0f, 4801}, {5000.0f, 168001}, {3500.0f, 168001}}) {
        PingPongDelay delay(1, false, kRate);
        MakeTransparent(delay);
        delay.SetDelayTime(ms);
        delay.SetFeedback(0.0f);
        delay.Reset();
        EXPECT_EQ(delay.GetRequestedTime(), std::min(ms, 3500.0f));
        Block block(1, 170000);
        block.samples[0][0] = 1.0f;
        delay.Process(170000, block.data());
        EXPECT_EQ(FirstAbove(block.samples[0], 0.01f), samples) << ms << " ms";
    }
}

TEST(PingPongDelay, FixedRoutingBouncesFromLeftToRightAndFeedsBackOncePerRoundTrip)
{
    PingPongDelay delay(2, false, kRate);
    MakeTransparent(delay);
    delay.SetFixedRouting(true);
    delay.SetDelayTime(10.0f);
    delay.SetFeedback(50.0f);
    delay.Reset();
    Block block(2, 2000);
    Burst(block, 0);
    Burst(block, 1);
    delay.Process(2000, block.data());
    const float makeup = PingPongDelay::MakeupGain(5000.0f, 1.0f);
    // The input enters the left line only; the right line takes the left's output at full level.
    EXPECT_NEAR(Peak(block.samples[0], 481, 481 + kBurst), makeup, 0.03 * makeup);
    EXPECT_LT(Peak(block.samples[1], 0, 962), 1e-6f);
    EXPECT_NEAR(Peak(block.samples[1], 962, 962 + kBurst), makeup, 0.03 * makeup);
    EXPECT_LT(Peak(block.samples[0], 481 + kBurst + 10, 1443), 0.01f);
    EXPECT_NEAR(Peak(block.samples[0], 1443, 1443 + kBurst), 0.5f * makeup, 0.03 * makeup);
}

TEST(PingPongDelay, MonoFeedsItselfBackScaledByTheFeedback)
{
    PingPongDelay delay(1, false, kRate);
    MakeTransparent(delay);
    delay.SetDelayTime(10.0f);
    delay.SetFeedback(50.0f);
    delay.Reset();
    Block block(1, 2000);
    Burst(block, 0);
    delay.Process(2000, block.data());
    const float makeup = PingPongDelay::MakeupGain(5000.0f, 1.0f);
    for (auto [start, gain] : {std::pair{481, 1.0f}, {962, 0.5f}, {1443, 0.25f}})
        EXPECT_NEAR(Peak(block.samples[0], start, start + kBurst), gain * makeup, 0.03 * makeup) << start;
}

TEST(PingPongDelay, MakeUpGainFollowsTheBandpassSettingsEvenWhenItIsOff)
{
    EXPECT_FLOAT_EQ(PingPongDelay::MakeupGain(90.0f, 0.1f), 1.0f);
    EXPECT_NEAR(PingPongDelay::MakeupGain(5000.0f, 1.0f), 3.985, 1e-3);
    EXPECT_FLOAT_EQ(PingPongDelay::MakeupGain(12000.0f, 2.0f), 10.5f);

    for (auto [hz, q] : {std::pair{90.0f, 0.1f}, {12000.0f, 2.0f}}) {
        PingPongDelay delay(1, false, kRate);
        MakeTransparent(delay);
        delay.SetBandpassFrequency(hz);
        delay.SetBandpassQ(q);
        delay.SetDelayTime(10.0f);
        delay.SetFeedback(0.0f);
        delay.Reset();
        Block block(1, 1000);
        Burst(block, 0);
        delay.Process(1000, block.data());
        const float makeup = PingPongDelay::MakeupGain(hz, q);
        EXPECT_NEAR(Peak(block.samples[0], 481, 481 + kBurst), makeup, 0.03 * makeup) << hz;
    }
}

TEST(PingPongDelay, BandpassIsDesignedOnlyWhenItsSettingsMove)
{
    PingPongDelay delay(2, false, kRate);
    Block block(2, 4800);
    delay.Process(4800, block.data());
    const auto settled = delay.GetBandpassDesigns();
    delay.Process(4800, block.data());
    EXPECT_EQ(delay.GetBandpassDesigns(), settled);
    delay.SetBandpassFrequency(1000.0f);
    delay.Process(4800, block.data());
    EXPECT_GT(delay.GetBandpassDesigns(), settled + 100) << "a gliding frequency redesigns as it moves";
}

TEST(PingPongDelay, ANewTimeGlidesOverTwoHundredMilliseconds)
{
    PingPongDelay delay(1, false, kRate);
    delay.SetDelayTime(100.0f);
    delay.Reset();
    delay.SetDelayTime(300.0f);
    Block block(1, 4800);
    delay.Process(4800, block.data());
    // Each block covers its share of the glide length of the remaining distance.
    EXPECT_NEAR(delay.GetCurrentTime(), 100.0f + 200.0f * 4800.0f / 9600.0f, 0.05f);
    delay.Process(4800, block.data());
    EXPECT_NEAR(delay.GetCurrentTime(), 200.0f + 100.0f * 4800.0f / 9600.0f, 0.05f);
}
