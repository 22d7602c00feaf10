/*
 * Feeds synthetic signals through a level meter and compares its readings with values worked out
 * by hand: peaks, RMS, holds, overs, loudness and weighted energy. LevelRig owns the host, the
 * meter and the channel buffers; its feed writes a signal block by block, runs the meter and
 * advances the host's frame count. Settings and reset requests come from the UI side and reach the
 * measurement with a later block, so the tests run an empty or silent one before reading. Two
 * tests count allocations on the audio path, and the last one runs both sides on separate threads.
 */
#include "dsp/meter/Level.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

using namespace DSP::Meter;
using DSP::Meter::Level::ChannelLevels;
using DSP::Meter::Level::LevelOptions;
using DSP::Meter::Level::LevelResult;
using LevelMeter = DSP::Meter::Level::Level;
using TestSupport::TestElementHost;

namespace {

constexpr float kRate = 48000.0f;
constexpr float kPi = std::numbers::pi_v<float>;

double dB(double amplitude) { return 20.0 * std::log10(amplitude); }
// The meter reports loudness as the root of a power, so 20 * log10 of it equals 10 * log10 of the
// power itself. A reading of 0 gives minus infinity.
double lufs(float rootPower) { return 20.0 * std::log10(rootPower); }

/// A level meter at 48 kHz on a host with an open editor, fed in blocks of 512 frames.
struct LevelRig {
    /// `maxBlockFrames` (0: the host's default) is the longest block the meter is built for.
    explicit LevelRig(LevelOptions options = {}, unsigned channels = 2, unsigned maxBlockFrames = 0)
        : channelCount(channels)
    {
        // The host must know the block size before the meter is constructed below, since the meter
        // is built for that length.
        if (maxBlockFrames != 0)
            host.SetMaxBlockSize(maxBlockFrames);
        host.SetAudioRunning(true);
        host.SetHasEditor(true);
        meter = std::make_unique<LevelMeter>(
            &host, channels == 1 ? 0u : DSP::ChannelConfigForCount(channels), "Level Meter Output", options, kRate);
        // 8192 frames is the longest block that feed may use. The vectors are not resized
        // afterwards, which keeps the pointers taken from them valid.
        buffers.assign(channels, std::vector<float>(8192, 0.0f));
        for (auto& b : buffers)
            pointers.push_back(b.data());
        // Sized for the meter's default channel count, not for the rig's, so there may be more
        // entries than sounding channels.
        levels.resize(LevelResult::kDefaultChannels);
    }

    // A block of zero frames lets the audio side pick up changed parameters without measuring
    // anything or moving the position.
    void apply() { meter->ProcessBlock(0, pointers.data()); }
    /// One block of silence: requests from the UI side take effect in the next measured block.
    void silentBlock()
    {
        feed(
            128, [](unsigned, std::uint64_t) { return 0.0f; }, 128);
    }
    void setEnum(unsigned index, unsigned value)
    {
        // Side 1 is the UI's copy of the parameter. The empty block that follows brings the value
        // over to side 0, which the tests read.
        meter->SetEnumParamValue(1, index, value);
        apply();
    }
    void setBool(unsigned index, bool value)
    {
        meter->SetBoolParamValue(1, index, value);
        apply();
    }
    void setFloat(unsigned index, float value)
    {
        meter->SetFloatParamValue(1, index, value);
        apply();
    }

    /// Runs `frames` frames of `signal(channel, frame)` in blocks of `block`.
    void feed(std::uint64_t frames, const std::function<float(unsigned, std::uint64_t)>& signal, unsigned block = 512)
    {
        for (std::uint64_t done = 0; done < frames; done += block) {
            // The last block is cut to what is left, for example 4800 frames in blocks of 512 end
            // with one of 192.
            const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(block, frames - done));
            for (unsigned c = 0; c < channelCount; ++c)
                for (unsigned i = 0; i < n; ++i)
                    buffers[c][i] = signal(c, position + i);
            meter->ProcessBlock(n, pointers.data());
            // The host's count moves on only after the block, so during processing it still names
            // the block's first frame.
            host.AddProcessedFrames(n);
            position += n;
        }
    }
    /// A sine of the given peak amplitude in every channel.
    void feedSine(double seconds, float amplitude, float hz, unsigned block = 512)
    {
        feed(
            static_cast<std::uint64_t>(seconds * kRate),
            [=](unsigned, std::uint64_t n) {
                // Wrapping at 48000 keeps the argument small enough for float precision. A whole
                // number of hertz completes full cycles in that second, so the wrap leaves no step
                // in the wave.
                return amplitude * std::sin(2.0f * kPi * hz * static_cast<float>(n % 48000) / kRate);
            },
            block);
    }

    const ChannelLevels& read(unsigned channel = 0)
    {
        // The levels are written into the rig's own vector, and the returned reference changes
        // with the next read. A test that compares old and new readings has to copy the value
        // first.
        meter->fillLevelResult(0, levels, 0, true);
        return levels[channel];
    }

    unsigned channelCount;
    TestElementHost host;
    std::unique_ptr<LevelMeter> meter;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
    std::vector<ChannelLevels> levels;
    std::uint64_t position = 0;
};

LevelOptions loudnessOptions()
{
    LevelOptions options;
    options.enableLufs = true;
    return options;
}

} // namespace

TEST(LevelMeter, DefaultsFollowTheOptionsOrTheirFallbacks)
{
    LevelRig rig;
    LevelMeter& m = *rig.meter;
    EXPECT_TRUE(m.GetBoolParamValue(0, LevelMeter::kEnableRms));
    EXPECT_TRUE(m.GetBoolParamValue(0, LevelMeter::kEnablePeak));
    EXPECT_FALSE(m.GetBoolParamValue(0, LevelMeter::kEnableLufs));
    EXPECT_FALSE(m.GetBoolParamValue(0, LevelMeter::kDetectIntersamplePeaks));
    EXPECT_TRUE(m.GetBoolParamValue(0, LevelMeter::kCubicInterpolation));
    EXPECT_EQ(m.GetEnumParamValue(0, LevelMeter::kTruePeakMode), 2u);
    EXPECT_EQ(m.GetFloatParamValue(0, LevelMeter::kLoudnessTarget), -23.0f);
    EXPECT_EQ(m.GetOversamplingFactor(), 9u);
    EXPECT_TRUE(m.GetRegistrationProblems().empty());
    rig.setEnum(LevelMeter::kDisplayType, 7);
    EXPECT_EQ(m.GetEnumParamValue(0, LevelMeter::kDisplayType), 7u);
    // The parameter takes 7 although the labels stop at 6. Values past the end must give an empty
    // string, which a caller can print, not null.
    EXPECT_STREQ(LevelMeter::DisplayTypeLabel(6), "Integrated");
    EXPECT_STREQ(LevelMeter::DisplayTypeLabel(7), "") << "value 7 has no name";
    EXPECT_STREQ(LevelMeter::DisplayTypeLabel(1000), "");
}

TEST(LevelMeter, StreamPoolsHold87And4096And2909Records)
{
    LevelRig rig;
    auto level = MeterSubscriberSentry::Create(&rig.meter->GetLevelDelegate(0));
    auto loudness = MeterSubscriberSentry::Create(&rig.meter->GetLoudnessDelegate());
    auto surround = MeterSubscriberSentry::Create(&rig.meter->GetSurroundDelegate());
    EXPECT_EQ(rig.meter->GetLevelDelegate(0).manager->poolSize, 87u);
    EXPECT_EQ(rig.meter->GetLoudnessDelegate().manager->poolSize, 4096u);
    EXPECT_EQ(rig.meter->GetSurroundDelegate().manager->poolSize, 2909u);
    const auto names = rig.meter->GetProperties();
    for (const char* name : {"LevelMeter Stream Level 0", "LevelMeter Loudness", "LevelMeter Surround Level"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(LevelMeter, AFullScaleSineReadsByTheRmsStandard)
{
    // The two standards differ by the crest factor of a sine: one reads a full-scale sine as 1.0,
    // the other as its true RMS of 0.707, about 3 dB lower.
    for (auto [standard, expected] : {std::pair{0u, 1.0}, {1u, std::sqrt(0.5)}}) {
        LevelRig rig;
        rig.setEnum(LevelMeter::kRmsStandard, standard);
        rig.feedSine(2.0, 1.0f, 1000.0f);
        EXPECT_NEAR(rig.read().rms, expected, expected * 0.01) << standard;
        EXPECT_NEAR(rig.read().peak, 1.0, 0.001);
    }
}

TEST(LevelMeter, AThousandMillisecondHoldLasts375ChunksAndTheAudioIsUntouched)
{
    LevelRig rig({}, 1);
    ASSERT_EQ(rig.meter->GetEnumParamValue(0, LevelMeter::kPeakHoldTime), 3u);
    unsigned held = 0;
    float previousPeak = 0.0f;
    // The peak falls with a time constant of 150 ms in the power domain, so the amplitude takes
    // the square root of the factor per frame. Over a chunk of 128 frames that is exp(-128 /
    // 14400), about 0.991.
    const float decay = std::pow(std::sqrt(1.0f - float(1.0 - std::exp(-1.0 / (0.15 * kRate)))), 128.0f);
    for (unsigned chunk = 0; chunk < 400; ++chunk) {
        rig.feed(
            128, [&](unsigned, std::uint64_t n) { return n == 0 ? 1.0f : 0.0f; }, 128);
        const ChannelLevels& now = rig.read();
        // An exact comparison works because a held value is kept as it was and does not decay.
        // 48000 frames in chunks of 128 make 375, and the loop runs to 400 so that the end of the
        // hold is seen.
        if (now.peakHold == 1.0f)
            ++held;
        if (chunk == 1) {
            EXPECT_NEAR(now.peak, previousPeak * decay, 1e-6);
        }
        previousPeak = now.peak;
    }
    EXPECT_EQ(held, 375u);

    std::vector<float> noise(512);
    for (unsigned i = 0; i < noise.size(); ++i)
        noise[i] = std::sin(i * 12.9898f) * 0.9f;
    std::copy(noise.begin(), noise.end(), rig.buffers[0].begin());
    // The block is processed directly, since feed would overwrite the noise. The meter gets
    // writable pointers, so the comparison below proves that it leaves them alone.
    rig.meter->ProcessBlock(512, rig.pointers.data());
    EXPECT_TRUE(std::equal(noise.begin(), noise.end(), rig.buffers[0].begin()));
}

TEST(LevelMeter, TruePeaksOfAnIntersampleCrestInEveryMode)
{
    for (unsigned mode : {0u, 1u, 2u}) {
        LevelOptions options;
        options.collectStatistics = true;
        options.detectIntersamplePeaks = true;
        options.truePeakMode = mode;
        LevelRig rig(options, 1);
        const std::uint64_t fade = 4800;
        rig.feed(48000, [&](unsigned, std::uint64_t n) {
            // The raised-cosine fade over 0.1 s avoids a hard onset. An interpolator could
            // overshoot there, and the maximum would keep that overshoot for the rest of the run.
            const float gain = n < fade ? 0.5f - 0.5f * std::cos(kPi * float(n) / fade) : 1.0f;
            // Four samples per cycle, shifted by 45 degrees, never hit the crest. They land on 0.5
            // * 0.707 = 0.354, or -9.03 dB, while the wave between them reaches 0.5, or -6.02 dB.
            return gain * 0.5f * std::sin(2.0f * kPi * float(n % 4) / 4.0f + kPi / 4.0f);
        });
        const ChannelLevels& levels = rig.read();
        EXPECT_NEAR(dB(levels.maxSamplePeak), -9.03, 0.02) << mode;
        EXPECT_NEAR(dB(levels.maxTruePeak), -6.0, 0.2) << mode;
        EXPECT_NEAR(dB(levels.peak), -6.0, 0.3) << mode;
    }
}

TEST(LevelMeter, OversAndTheLoudnessOverflowFollowTheirTargetsAndRequests)
{
    LevelOptions options = loudnessOptions();
    options.countOvers = true;
    LevelRig rig(options, 1);
    rig.setBool(LevelMeter::kAllowDisablingTruePeakInLufs, true);
    rig.setFloat(LevelMeter::kPeakTarget, -20.0f);
    // The target of -20 dB is an amplitude of 0.1. Only the odd frames exceed it, so 128 of the
    // 256 frames count as overs.
    rig.feed(
        256, [](unsigned, std::uint64_t n) { return n % 2 ? 0.3f : 0.0f; }, 128);
    EXPECT_EQ(rig.read().overCount, 128);
    EXPECT_TRUE(rig.read().over);
    EXPECT_FALSE(rig.read().loudnessOver);

    rig.feed(
        128, [](unsigned, std::uint64_t) { return 0.95f; }, 128);
    EXPECT_TRUE(rig.read().loudnessOver);
    const float held = rig.read().peakHold;
    // The request lowers the over count and both over flags, but not the held peak, whatever its
    // name suggests.
    rig.meter->clearPeakHold(0, 0);
    EXPECT_TRUE(rig.read().over) << "requests wait for the next block";
    rig.silentBlock();
    EXPECT_EQ(rig.read().overCount, 0);
    EXPECT_FALSE(rig.read().over);
    EXPECT_FALSE(rig.read().loudnessOver);
    EXPECT_EQ(rig.read().peakHold, held) << "the held peak stays";

    rig.feed(
        128, [](unsigned, std::uint64_t) { return 0.95f; }, 128);
    EXPECT_TRUE(rig.read().loudnessOver);
    rig.meter->resetAll(true);
    rig.silentBlock();
    EXPECT_FALSE(rig.read().loudnessOver) << "a reset lowers the overflow flag";
    EXPECT_EQ(rig.read().peakMax, 0.0f);

    rig.feed(
        128, [](unsigned, std::uint64_t) { return 0.95f; }, 128);
    rig.feed(
        48000 / 5 + 512, [](unsigned, std::uint64_t) { return 0.0f; }, 128);
    EXPECT_FALSE(rig.read().loudnessOver) << "times out after about 200 ms";
}

TEST(LevelMeter, ResetRequestsIgnoreChannelsOutOfRange)
{
    LevelRig rig;
    rig.feedSine(0.1, 0.5f, 1000.0f);
    const float max = rig.read().peakMax;
    // A stereo meter has no channel 5, and the second request goes too far in its first index.
    // Neither may reach another channel's maximum.
    rig.meter->resetStream(0, 5, true);
    rig.meter->resetStream(3, 0, true);
    rig.silentBlock();
    EXPECT_EQ(rig.read().peakMax, max);
    // With false the current peak is kept, so the new maximum restarts from its decayed value and
    // not from 0.
    rig.meter->resetStream(0, 0, false);
    rig.silentBlock();
    EXPECT_LT(rig.read(0).peakMax, max) << "only the falling current peak is left";
    EXPECT_EQ(rig.read(1).peakMax, max);
}

TEST(LevelMeter, AnyLargestBlockFitsInTheScratchReservedForIt)
{
    // The scratch stack pads each request to 16 bytes; a largest block of an odd length must still fit.
    for (const unsigned channels : {1u, 2u})
        for (const unsigned largest : {1u, 7u, 77u, 78u, 513u}) {
            LevelRig rig(loudnessOptions(), channels, largest);
            // Work left over from construction and the first block is done here, before anything
            // is counted.
            rig.silentBlock();
            // Built once outside the counted scope, because wrapping a callable in a std::function
            // may itself allocate.
            const std::function<float(unsigned, std::uint64_t)> signal
                = [](unsigned, std::uint64_t n) { return 0.1f * float(n % 7); };
            std::size_t allocations = 0, releases = 0;
            // The full length comes back at the end to show that shorter blocks in between did not
            // use up the scratch space.
            for (const unsigned frames : {largest, std::max(1u, largest - 1), (largest + 1) / 2, 1u, largest}) {
                TestSupport::AllocationCounter counter;
                rig.feed(frames, signal, frames);
                allocations += counter.allocations();
                releases += counter.releases();
            }
            EXPECT_EQ(allocations + releases, 0u) << channels << " channels, largest block " << largest;
        }
}

TEST(LevelMeter, NothingIsMeasuredWithoutAnEditorOrWithNineChannels)
{
    LevelRig closed;
    // The editor is closed after the rig has opened it, and the same loud signal must then leave
    // the reading at its initial 0.
    closed.host.SetHasEditor(false);
    closed.feedSine(0.1, 0.5f, 1000.0f);
    EXPECT_EQ(closed.read().peak, 0.0f);

    LevelRig nine({}, 9);
    auto sentry = MeterSubscriberSentry::Create(&nine.meter->GetLevelDelegate(0));
    nine.feedSine(0.1, 0.5f, 1000.0f);
    // Both sides get a turn after the signal, so an empty filled list is not just a matter of
    // waiting for a pass.
    nine.meter->ProcessUICommands();
    nine.apply();
    EXPECT_EQ(nine.read().peak, 0.0f);
    EXPECT_TRUE(nine.meter->GetLevelDelegate(0).manager->filledList.empty());
}

// EBU Tech 3341 cases, at 48 kHz.
TEST(Loudness, ASteadyStereoSineAtMinus23ReadsMinus23Lufs)
{
    LevelRig rig(loudnessOptions());
    rig.setBool(LevelMeter::kAllowDisablingTruePeakInLufs, true);
    // A sine with a peak of -23 dB has a mean square of about -26 dB. Two equal channels add 3 dB,
    // and at 1 kHz the weighting filter's gain cancels the constant in the loudness formula.
    rig.feedSine(20.0, std::pow(10.0f, -23.0f / 20.0f), 1000.0f);
    const ChannelLevels& levels = rig.read();
    EXPECT_NEAR(lufs(levels.momentary), -23.0, 0.1);
    EXPECT_NEAR(lufs(levels.shortTerm), -23.0, 0.1);
    EXPECT_NEAR(lufs(levels.integrated), -23.0, 0.1);
}

TEST(Loudness, TheRelativeGateIgnoresQuietPassages)
{
    LevelRig rig(loudnessOptions());
    rig.setBool(LevelMeter::kAllowDisablingTruePeakInLufs, true);
    // At -36 the quiet parts lie well above the absolute gate at -70, so only the relative gate,
    // 10 below the average, can drop them.
    const float quiet = std::pow(10.0f, -36.0f / 20.0f);
    const float loud = std::pow(10.0f, -23.0f / 20.0f);
    rig.feedSine(10.0, quiet, 1000.0f);
    rig.feedSine(60.0, loud, 1000.0f);
    rig.feedSine(10.0, quiet, 1000.0f);
    EXPECT_NEAR(lufs(rig.read().integrated), -23.0, 0.1);
    rig.setBool(LevelMeter::kEnableLufsGate, false);
    // Ungated, 60 of the 80 seconds are at -23 and 20 at -36, which average to 0.7625 of the loud
    // power, or 1.2 dB less. No audio is fed in between, so the result comes from blocks already
    // counted.
    EXPECT_NEAR(lufs(rig.read().integrated), -24.2, 0.1) << "switching the gate takes effect at once";
}

TEST(Loudness, TwoLevelsTenDecibelsApartGiveARangeOfTen)
{
    LevelRig rig(loudnessOptions());
    rig.setBool(LevelMeter::kAllowDisablingTruePeakInLufs, true);
    // Half of the time is spent on each level, so the low percentile of the range falls in the
    // quiet part and the high one in the loud part. The tolerance of 1 allows for the transition.
    rig.feedSine(20.0, std::pow(10.0f, -20.0f / 20.0f), 1000.0f);
    rig.feedSine(20.0, std::pow(10.0f, -30.0f / 20.0f), 1000.0f);
    const ChannelLevels& levels = rig.read();
    EXPECT_NEAR(levels.lraHigh - levels.lraLow, 10.0, 1.0);
}

TEST(Loudness, ChannelsAreWeightedByTheirSpeakers)
{
    // Layout 6 is L, R, C, LFE, Ls, Rs.
    auto momentaryOf = [](std::initializer_list<unsigned> sounding) {
        // A fresh rig per call keeps the loudness history of one channel set out of the next.
        LevelRig rig(loudnessOptions(), 6);
        rig.setBool(LevelMeter::kAllowDisablingTruePeakInLufs, true);
        const std::vector<unsigned> on(sounding);
        rig.feed(3 * 48000, [&](unsigned c, std::uint64_t n) {
            const bool sounds = std::find(on.begin(), on.end(), c) != on.end();
            return sounds ? 0.1f * std::sin(2.0f * kPi * 1000.0f * float(n % 48000) / kRate) : 0.0f;
        });
        return lufs(rig.read().momentary);
    };
    const double left = momentaryOf({0});
    // Two equal channels double the power, and 10 * log10(2) is 3.01.
    EXPECT_NEAR(momentaryOf({0, 1}) - left, 3.01, 0.02);
    // A surround channel's power is weighted by 1.41, which adds about 1.49 dB to the same signal.
    EXPECT_NEAR(momentaryOf({4}) - left, 10.0 * std::log10(1.41), 0.02);
    EXPECT_NEAR(momentaryOf({0, 3}), left, 0.001) << "the LFE channel is left out";
}

TEST(Loudness, ASteadyToneNarrowsTheRangeToOneBin)
{
    LevelRig rig(loudnessOptions(), 1);
    rig.setBool(LevelMeter::kAllowDisablingTruePeakInLufs, true);
    rig.feedSine(60.0, 0.1f, 1000.0f, 4096);
    const ChannelLevels& levels = rig.read();
    // One bin is 1/40 dB wide, or 0.025. The small extra term absorbs the rounding of float
    // subtraction.
    EXPECT_LE(levels.lraHigh - levels.lraLow, 1.0 / 40.0 + 1e-4);
    // Gated blocks are counted in 1/40 dB bins, and the ramp-up after the reset is counted too.
    EXPECT_NEAR(lufs(levels.integrated), lufs(levels.shortTerm), 0.03);
}

TEST(Loudness, SilenceAfterAResetCountsNothing)
{
    LevelRig rig(loudnessOptions());
    // With the gate on, silence would be dropped before the average. Switching it off leaves the
    // division by the block count exposed, and that count is 0 here.
    rig.setBool(LevelMeter::kEnableLufsGate, false);
    // 4800 frames are 100 ms, less than one momentary window of 400 ms.
    rig.feed(4800, [](unsigned, std::uint64_t) { return 0.0f; });
    const ChannelLevels& levels = rig.read();
    EXPECT_EQ(levels.momentary, 0.0f);
    EXPECT_EQ(levels.integrated, 0.0f) << "no quotient by zero";
    // With no blocks to rank, the range keeps this floor value instead of a measured level.
    EXPECT_EQ(levels.lraLow, -400.0f);
    EXPECT_EQ(rig.meter->GetStreamState(0).momentaryCount, 0u);
}

TEST(Leq, WeightingsMatchTheirCurves)
{
    struct Case {
        unsigned filter;
        float hz;
        double expectedDb;
    };
    // Each filter has one case of 0 dB, the first at 1 kHz and the second at 2 kHz, which fixes
    // its overall gain. The other cases check its slope.
    const Case cases[] = {{0, 100.0f, -19.1}, {0, 1000.0f, 0.0}, {0, 10000.0f, -2.5}, {1, 1000.0f, -5.6},
        {1, 2000.0f, 0.0}, {1, 6300.0f, 6.6}};
    LevelRig rig({}, 1); // element 0 of the energies sums every channel
    rig.setBool(LevelMeter::kEnableLeq, true);
    for (const Case& c : cases) {
        rig.setEnum(LevelMeter::kLeqWeighting, c.filter);
        // The long-term average would otherwise still contain the energy of the previous case's
        // tone.
        rig.meter->resetAll(true);
        rig.feedSine(2.0, 0.5f, c.hz);
        // Dividing by the sine's peak of 0.5 leaves the gain of the filter alone, because an
        // unweighted sine reads as its peak here.
        EXPECT_NEAR(dB(rig.read().leqLongTerm / 0.5), c.expectedDb, 0.2) << c.filter << " at " << c.hz << " Hz";
    }
}

TEST(LevelMeter, ParameterChangesAndResetsNeverAllocateOnTheAudioThread)
{
    LevelOptions options = loudnessOptions();
    options.collectStatistics = true;
    options.countOvers = true;
    LevelRig rig(options);
    // A subscriber is present so that publishing results is part of the measured path too.
    auto sentry = MeterSubscriberSentry::Create(&rig.meter->GetLevelDelegate(0));
    rig.feedSine(0.05, 0.5f, 1000.0f);
    const std::pair<unsigned, unsigned> enums[] = {{LevelMeter::kRmsTime, 0}, {LevelMeter::kRmsTime, 6},
        {LevelMeter::kPeakHoldTime, 5}, {LevelMeter::kKSystemScaleType, 2}, {LevelMeter::kMeterSource, 1},
        {LevelMeter::kTruePeakMode, 0}, {LevelMeter::kTruePeakMode, 1}, {LevelMeter::kLufsTargetType, 1},
        {LevelMeter::kLeqWeighting, 1}, {LevelMeter::kRmsStandard, 1}, {LevelMeter::kDisplayType, 7}};
    const std::pair<unsigned, bool> bools[] = {{LevelMeter::kEnableLeq, true}, {LevelMeter::kEnableLufsGate, false},
        {LevelMeter::kDetectIntersamplePeaks, true}, {LevelMeter::kEnableRms, false}, {LevelMeter::kEnablePeak, false},
        {LevelMeter::kEnable, false}, {LevelMeter::kEnable, true}, {LevelMeter::kEnableLufs, false}};
    std::size_t allocations = 0;
    auto measureBlock = [&] {
        TestSupport::AllocationCounter counter;
        rig.feedSine(512.0 / kRate, 0.5f, 1000.0f);
        // The count is taken before the UI side runs, so whatever that side allocates is not
        // charged to the audio path.
        allocations += counter.allocations();
        rig.meter->ProcessUICommands();
    };
    for (auto [index, value] : enums) {
        // The value is set outside the counted scope, and the next block applies it inside, so
        // only the audio side's share of the change is measured.
        rig.meter->SetEnumParamValue(1, index, value);
        measureBlock();
    }
    for (auto [index, value] : bools) {
        rig.meter->SetBoolParamValue(1, index, value);
        measureBlock();
    }
    rig.meter->SetFloatParamValue(1, LevelMeter::kLoudnessTarget, -14.0f);
    measureBlock();
    rig.meter->resetAll(true);
    measureBlock();
    rig.meter->resetStream(0, 1, true);
    rig.meter->clearPeakHold(0, 0);
    measureBlock();
    {
        TestSupport::AllocationCounter counter;
        // Resetting the whole element is counted by itself, and the block after it shows that
        // measuring resumes without allocating.
        rig.meter->Reset();
        allocations += counter.allocations();
    }
    measureBlock();
    EXPECT_EQ(allocations, 0u);
}

// The UI thread keeps asking for resets and changing subscriptions while the audio thread measures.
TEST(LevelMeter, ResetsAndSubscriptionsDuringProcessingAreClean)
{
    LevelOptions options = loudnessOptions();
    options.collectStatistics = true;
    LevelRig rig(options);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // Only this thread feeds the rig, so the buffers and the position need no lock. The main
    // thread stays with requests, subscriptions and UI commands.
    std::thread audio([&] {
        while (!stop.load()) {
            rig.feedSine(512.0 / kRate, 0.5f, 1000.0f);
            ++blocks;
        }
    });
    std::size_t delivered = 0;
    auto connection = rig.meter->GetLevelDelegate(0).resultsSignal.connect(
        [&](void*, const std::vector<LevelResult*>& results) { delivered += results.size(); });
    std::shared_ptr<MeterSubscriberSentry> sentry;
    // At least 200 rounds are run, and more until 400 blocks are done, so a slow start of the
    // audio thread cannot end the test before the two sides overlap.
    for (int round = 0; round < 200 || blocks.load() < 400; ++round) {
        // The subscription is dropped on every fifth round and taken up again on the next, so it
        // lasts four rounds at a time.
        if (round % 5 == 0)
            sentry.reset();
        else if (!sentry)
            sentry = MeterSubscriberSentry::Create(&rig.meter->GetLevelDelegate(0));
        rig.meter->resetAll(round % 2 == 0);
        rig.meter->resetStream(0, round % 2, true);
        rig.meter->clearPeakHold(0, 1);
        rig.meter->ProcessUICommands();
        std::this_thread::yield();
    }
    stop = true;
    // Joining first means that the final unsubscribe and its cleanup run with no block in
    // progress.
    audio.join();
    sentry.reset();
    rig.meter->ProcessUICommands();
    // How many results arrive depends on timing, so the number is reported and not checked.
    SUCCEED() << delivered << " results delivered";
}
