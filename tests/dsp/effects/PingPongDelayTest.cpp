/*
 * Checks the timing, routing, gain and parameter glides of PingPongDelay, and that its fast path
 * gives the same samples as frame-by-frame processing. Most tests set the parameters, call Reset
 * so that the delay starts from settled values, process a block in place and then look for the
 * echoes at the frames where they are due. The echo tests use a short windowed burst and compare
 * its peak with the make-up gain, which applies even while the band-pass is bypassed. The last
 * test runs two delays side by side on the same noise.
 */
#include "dsp/effects/PingPongDelay.h"
#include "EffectBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The burst is shorter than the 481-frame delay used with it, so successive echoes do not overlap.
constexpr unsigned kBurst = 240;

/// Five cycles of 1 kHz under a Hann window at the start of a channel: well inside the loop filters'
/// pass band, and without the edges that would ring in the 20 Hz high-pass.
void Burst(Block& block, unsigned channel)
{
    constexpr float kPi = 3.14159265f;
    for (unsigned i = 0; i < kBurst; ++i) {
        const float window = 0.5f - 0.5f * std::cos(2.0f * kPi * i / kBurst);
        // The sine crosses zero where the window peaks, at frame 120. The largest sample comes 12
        // frames to either side, where the window is about 0.976, so a unit-gain echo peaks just
        // inside the 3 % tolerance.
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
    // At 48 kHz, 0.1 ms is 4.8 samples, rounded to 5 and plus one gives 6. A time of 5000 ms is
    // cut to 3500 ms, which is 168000 + 1 samples.
    for (auto [ms, samples] : {std::pair{0.1f, 6}, {100.0f, 4801}, {5000.0f, 168001}, {3500.0f, 168001}}) {
        PingPongDelay delay(1, false, kRate);
        MakeTransparent(delay);
        delay.SetDelayTime(ms);
        delay.SetFeedback(0.0f);
        delay.Reset();
        EXPECT_EQ(delay.GetRequestedTime(), std::min(ms, 3500.0f));
        // The block is a little longer than the largest delay of 168001 samples, so the echo falls
        // inside it in every case.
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
    // This test sets neither the band-pass frequency nor its Q, so the expected gain assumes that
    // 5000 Hz and 1 are the delay's defaults.
    const float makeup = PingPongDelay::MakeupGain(5000.0f, 1.0f);
    // The input enters the left line only; the right line takes the left's output at full level.
    EXPECT_NEAR(Peak(block.samples[0], 481, 481 + kBurst), makeup, 0.03 * makeup);
    // The right channel had a burst of its own at the input; silence up to frame 962 shows that it
    // was not passed on.
    EXPECT_LT(Peak(block.samples[1], 0, 962), 1e-6f);
    EXPECT_NEAR(Peak(block.samples[1], 962, 962 + kBurst), makeup, 0.03 * makeup);
    // One pass takes 480 + 1 = 481 frames, so the left echo returns after three passes, at 1443.
    // The check starts 10 frames after the first echo to let the filters' tail die away.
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
    // The first echo comes out at full level and each further pass halves it. With a single line
    // the feedback applies every 481 frames, not every 962 as in the two-channel routing.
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
        // The band-pass stays bypassed, so its frequency and Q can change the echo only through
        // the make-up gain.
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
    // The first block gives the starting values time to settle, so this count is the baseline for
    // both checks that follow.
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
    // Reset makes the delay jump to 100 ms, so the glide to 300 ms has a known starting point.
    delay.Reset();
    delay.SetDelayTime(300.0f);
    Block block(1, 4800);
    delay.Process(4800, block.data());
    // Each block covers its share of the glide length of the remaining distance.
    EXPECT_NEAR(delay.GetCurrentTime(), 100.0f + 200.0f * 4800.0f / 9600.0f, 0.05f);
    delay.Process(4800, block.data());
    // This gives 250 ms, not 300: the second block covers half of the 100 ms still left after the
    // first reached 200. The path of a glide therefore depends on the block size.
    EXPECT_NEAR(delay.GetCurrentTime(), 200.0f + 100.0f * 4800.0f / 9600.0f, 0.05f);
}

TEST(PingPongDelay, SettledStretchesSoundAsFrameByFrame)
{
    // Short times put the write head within a block of the read head; the changes part-way through
    // glide the time, the loop cutoffs and the band-pass, so stretches start and stop around them.
    struct Case {
        unsigned channels;
        float ms;
        bool bandpass;
        bool hard;
        bool fixed;
    };
    // At 48 kHz, 0.5 ms is 24 frames, shorter than most of the block sizes, while 145 ms is 6960
    // frames, longer than all of them.
    const Case cases[] = {{2, 145.0f, false, false, false}, {2, 0.5f, true, false, true}, {1, 2.0f, true, true, false},
        {2, 3.0f, true, true, false}, {3, 20.0f, false, false, false}};
    constexpr unsigned kFrames = 24000;
    for (const Case& k : cases) {
        for (unsigned blockFrames : {1u, 32u, 77u, 256u, 1000u}) {
            PingPongDelay passes(k.channels, false, kRate);
            PingPongDelay reference(k.channels, false, kRate);
            reference.SetFrameByFrame(true);
            Block a(k.channels, kFrames);
            std::uint32_t seed = 12345;
            for (auto& channel : a.samples)
                for (float& v : channel) {
                    seed = seed * 1664525u + 1013904223u;
                    // The top 24 bits fit a float exactly, so the noise lies from -0.5 up to but
                    // not including 0.5. The unsigned seed wraps around by design.
                    v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
                }
            // Process works in place, so the two delays need equal input in separate storage.
            Block b = a;
            for (unsigned c = 0; c < k.channels; ++c)
                b.pointers[c] = b.samples[c].data();
            for (PingPongDelay* d : {&passes, &reference}) {
                d->SetDelayTime(k.ms);
                d->SetFeedback(70.0f);
                d->SetWetGain(60.0f);
                d->SetBandpassBypassed(!k.bandpass);
                d->SetBandpassHard(k.hard);
                d->SetFixedRouting(k.fixed);
                d->Reset();
            }
            for (unsigned at = 0; at < kFrames; at += blockFrames) {
                // The last block may be short: with 77 frames, 311 blocks cover 23947 and the last
                // one takes 53.
                const unsigned n = std::min(blockFrames, kFrames - at);
                for (PingPongDelay* d : {&passes, &reference}) {
                    // True for the one block that holds frame 6000, and the change takes effect
                    // from that block's start: with 256 frames, at 5888. Both delays get it before
                    // either processes the block.
                    if (at <= 6000 && 6000 < at + n) {
                        d->SetDelayTime(k.ms * 2.0f);
                        d->SetLowpassCutoff(5000.0f);
                    }
                    if (at <= 14000 && 14000 < at + n) {
                        d->SetBandpassFrequency(2000.0f);
                        d->SetHighpassCutoff(300.0f);
                        d->SetSpread(40.0f);
                    }
                }
                // Three pointers are enough for the widest case in the table; a case with more
                // channels needs larger arrays.
                float* pa[3];
                float* pb[3];
                for (unsigned c = 0; c < k.channels; ++c) {
                    pa[c] = a.samples[c].data() + at;
                    pb[c] = b.samples[c].data() + at;
                }
                passes.Process(n, pa);
                reference.Process(n, pb);
            }
            for (unsigned c = 0; c < k.channels; ++c) {
                // The comparison allows no tolerance. It gives the index of the first differing
                // sample, which equals kFrames when there is none, so a failure shows where the
                // two paths part.
                const auto mismatch = std::mismatch(a.samples[c].begin(), a.samples[c].end(), b.samples[c].begin());
                EXPECT_EQ(mismatch.first - a.samples[c].begin(), kFrames)
                    << k.channels << " channels, " << k.ms << " ms, blocks of " << blockFrames << ", channel " << c;
            }
        }
    }
}
