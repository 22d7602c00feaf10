/*
 * Checks the vocoder as a whole mode processor, then its band bank alone, and the frame size of
 * its spectral front end. VocoderRun owns the control signals and hands out blocks that point into
 * them, MakeVocoder returns a processor set up to be heard, and Voice makes a resonant input.
 * Expected values come from decibel and filter formulas, from measured levels, or from a second
 * bank that must agree to the bit. A variant change waits for a fade once a block has run, so it
 * matters whether SetMode comes before or after the first Process call.
 */
#include "dsp/blocks/NoiseGenerator.h"
#include "dsp/voice/modes/StateVariableFilter.h"
#include "dsp/voice/modes/SynthBank.h"
#include "dsp/voice/modes/VocoderBandBank.h"
#include "dsp/voice/modes/VocoderModeProcessor.h"
#include "dsp/voice/modes/VocoderSpectralFrontEnd.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include "ModeTestTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace DSP;
using ModeTest::kPi;

namespace {

constexpr float kRate = 44100.0f;
constexpr uint32_t kVoices = 6;

std::vector<float> Noise(size_t n, uint32_t seed, float scale = 1.0f)
{
    NoiseGenerator generator(NoiseGenerator::Type::Gaussian, seed);
    std::vector<float> x(n);
    generator.Generate(static_cast<uint32_t>(n), x.data());
    for (float& v : x)
        v *= scale;
    return x;
}

/// Power between lo and hi Hz, from single-bin DFTs every 10 Hz.
double BandPower(const std::vector<float>& x, double lo, double hi, double rate = kRate)
{
    // Squared amplitudes are summed on a grid that includes both ends, so 900 to 1100 Hz takes 21
    // probes. The sum grows with the width, so only ranges of equal width can be compared.
    double sum = 0.0;
    for (double f = lo; f <= hi; f += 10.0) {
        const double a = ModeTest::ToneAmplitude(x.data(), x.size(), f, rate);
        sum += a * a;
    }
    return sum;
}

/// The signals a vocal element would hand the vocoder, held for a whole run.
struct VocoderRun {
    // `frames` is the longest stretch a run can cover, since the arrays do not grow later. Each
    // voice gets the pitch `hz`, but only voice 0 gets a gain above zero.
    explicit VocoderRun(size_t frames, float hz = 220.0f)
        : pitch(kVoices, std::vector<float>(frames, hz))
        , level(frames, 1.0f)
        , singer(frames, 0.5f)
        , reference(frames, 0.5f)
        , gains(kVoices, 0.0f)
        , pitchPointers(kVoices, nullptr)
    {
        gains[0] = 1.0f;
    }

    /// The voice block for frames [start, start + frames). Its pitch pointers live in this run, sized once,
    /// so building a block takes no memory.
    ModeVoiceBlock Block(size_t start, uint32_t frames)
    {
        // The pointer array is shared by the blocks of this run and rewritten here, so use one
        // block before asking for the next. `start + frames` must stay within the length given to
        // the constructor.
        for (size_t v = 0; v < pitch.size(); ++v)
            pitchPointers[v] = pitch[v].data() + start;
        ModeVoiceBlock modeBlock;
        modeBlock.pitch = MultichannelBufferView<float>(kVoices, frames, pitchPointers.data());
        modeBlock.level = level.data() + start;
        modeBlock.levelFrames = frames;
        modeBlock.voiceGains = gains.data();
        modeBlock.voiceCount = kVoices;
        return modeBlock;
    }

    /// Runs `vocoder` over `voice` in blocks of `block` frames on a stereo bus, with an optional
    /// stereo sidechain as the carrier.
    std::vector<float> Run(VocoderModeProcessor& vocoder, TestSupport::TestElementHost& host,
        const std::vector<float>& voice, uint32_t block, const std::vector<float>* sidechain = nullptr,
        uint16_t flags = 0, std::vector<float>* right = nullptr)
    {
        // The voice sets the length and must not be longer than the run's own signals. Both
        // outputs start at zero, so what comes back is the vocoder's contribution alone.
        const size_t n = voice.size();
        std::vector<float> left(n, 0.0f), other(n, 0.0f);
        for (size_t start = 0; start < n; start += block) {
            const auto frames = static_cast<uint32_t>(std::min<size_t>(block, n - start));
            ModeVoiceBlock modeBlock = Block(start, frames);
            float* bus[2] = {left.data() + start, other.data() + start};
            // Without a sidechain these pointers are null, and the view over them is not passed
            // on. A given sidechain feeds both channels with the same samples.
            const float* side[2]
                = {sidechain ? sidechain->data() + start : nullptr, sidechain ? sidechain->data() + start : nullptr};
            const MultichannelBufferView<const float> sideView(2, frames, side);
            vocoder.Process(MultichannelBufferView<float>(2, frames, bus), modeBlock, reference.data() + start, frames,
                singer.data() + start, frames, voice.data() + start, frames, sidechain ? &sideView : nullptr, host,
                flags);
        }
        if (right)
            *right = other;
        return left;
    }

    std::vector<std::vector<float>> pitch;
    std::vector<float> level, singer, reference, gains;
    std::vector<float*> pitchPointers;
};

// Returns a vocoder that can be heard: its scratch is reserved on `host`, its output gain is
// raised from the default of zero, and oscillator 0 has a table and a gain of 1. Pass the same
// host to Process later, as that is where the scratch was reserved.
std::unique_ptr<VocoderModeProcessor> MakeVocoder(
    TestSupport::TestElementHost& host, float rate = kRate, uint32_t maxBlock = 8192)
{
    auto vocoder = std::make_unique<VocoderModeProcessor>(host, kVoices, 2, maxBlock, rate);
    host.ReserveScratch(vocoder->GetScratchSize());
    vocoder->GetLatencyCompensation().SetOutputGain(1.0f);
    SynthBank& bank = vocoder->GetCarrierStage().GetSynth();
    std::shared_ptr<const WavetableSet> set
        = std::make_shared<WavetableSet>(WavetableSet{{0.0f, ModeTest::MakeTable(rate, 40)}});
    bank.SetOscillatorSet(0, set);
    bank.Settings().oscillators[0].gain = 1.0f;
    return vocoder;
}

/// A sung vowel stand-in at about -12 dBFS: a 110 Hz pulse train through a resonance at `resonanceHz`.
std::vector<float> Voice(size_t n, double resonanceHz = 1000.0, double rate = kRate, double q = 8.0)
{
    std::vector<float> x(n, 0.0f);
    // The period is cut to whole samples: 44100 / 110 = 400.9 becomes 400, so the train runs at
    // 110.25 Hz.
    for (size_t i = 0; i < n; i += static_cast<size_t>(rate / 110.0))
        x[i] = 1.0f;
    FilterStatePair state;
    state.Resize(1);
    // The filter works in place, with x as both input and output. The damping is 1 / q, so the
    // default of 8 gives a narrow resonance and a q of 1 a broad one.
    Filter::ProcessSvfBandPass(
        static_cast<uint32_t>(n), x.data(), x.data(), state, Filter::FastTan(kPi * resonanceHz / rate), 1.0 / q);
    // The gain makes up the difference between the measured level and -12 dB. A level of -30 dB
    // would need 18 dB, a factor of about 7.94.
    const double gain = std::pow(10.0, (-12.0 - ModeTest::SineLevelDb(x.data(), n)) / 20.0);
    for (float& v : x)
        v = static_cast<float>(v * gain);
    return x;
}

} // namespace

TEST(VocoderModeProcessor, StartsOnTheVintageVariant)
{
    TestSupport::TestElementHost host;
    const auto vocoder = MakeVocoder(host);
    const VocoderBandBank& bank = vocoder->GetBandBank();
    EXPECT_EQ(vocoder->GetMode(), 1u);
    EXPECT_EQ(bank.GetBandCount(), 10u);
    const float frequencies[10] = {150, 220, 350, 500, 750, 1100, 1600, 2200, 3600, 5000};
    const float qs[10] = {12, 10, 7, 7, 5, 6, 9, 11, 10, 12};
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(bank.GetBandFrequency(i), frequencies[i]) << i;
        EXPECT_EQ(bank.GetBandQ(i), qs[i]) << i;
        // Damping is the inverse of Q, and the first carrier filter runs at half the band's Q. For
        // band 0 with a Q of 12 that makes 1/12 on the voice side and 1/6 on the carrier side.
        EXPECT_FLOAT_EQ(bank.GetBand(i).GetVoiceDamping(), 1.0f / qs[i]);
        EXPECT_FLOAT_EQ(bank.GetBand(i).GetFirstCarrierDamping(), 1.0f / (qs[i] * 0.5f));
        EXPECT_FALSE(bank.GetBand(i).IsHighPass()) << i;
    }
    EXPECT_NEAR(bank.GetOutputGain(), std::pow(10.0, -6.0 / 20.0), 1e-6);
    EXPECT_NEAR(bank.GetSibilanceGain(), std::pow(10.0, 6.0 / 20.0), 1e-5); // param 2 at 0
    EXPECT_EQ(bank.GetBand(3).GetGain(), 1.0f);
    EXPECT_EQ(vocoder->GetLatency(), 2048u);
}

TEST(VocoderModeProcessor, ParametersMapOntoRatioGainsAndEnvelopeSpeed)
{
    // The ratio is 2 to the power p1 / 100: 100 either way is an octave, and 50 is half an octave,
    // the square root of 2.
    for (auto [p1, ratio] : {std::pair{-100.0f, 0.5f}, {0.0f, 1.0f}, {100.0f, 2.0f}, {50.0f, 1.41421356f}})
        EXPECT_FLOAT_EQ(VocoderModeProcessor::FrequencyRatioFor(p1), ratio) << p1;
    // The speed is 16 per unit, so 50 gives 800 and 75 gives 1200. At 0 it is 10, since a speed of
    // 0 would make the envelope coefficient 0 and stop the envelope. A straight line from 10 to
    // 1600 would give 805 at 50 and miss the tolerance.
    for (auto [p3, speed] : {std::pair{0.0f, 10.0f}, {50.0f, 800.0f}, {100.0f, 1600.0f}, {75.0f, 1200.0f}})
        EXPECT_NEAR(VocoderModeProcessor::EnvelopeSpeedFor(p3), speed, 1e-3) << p3;

    TestSupport::TestElementHost host;
    const auto vocoder = MakeVocoder(host);
    // At 100 this parameter tilts the bands: band 3 falls from a gain of 1 to -4 dB, band 7 stands
    // at 12 dB, and the sibilance rises from 6 to 10 dB.
    vocoder->SetParam2(100.0f);
    const VocoderBandBank& bank = vocoder->GetBandBank();
    EXPECT_NEAR(bank.GetBand(3).GetGain(), std::pow(10.0, -4.0 / 20.0), 1e-6);
    EXPECT_NEAR(bank.GetBand(7).GetGain(), std::pow(10.0, 12.0 / 20.0), 1e-5);
    EXPECT_NEAR(bank.GetSibilanceGain(), std::pow(10.0, 10.0 / 20.0), 1e-5);
    vocoder->SetParam3(0.0f);
    // The coefficient is 1 - exp(-speed / rate). Param 3 at 0 means a speed of 10, which gives
    // about 0.000227.
    EXPECT_NEAR(bank.GetBand(0).GetEnvelopeCoefficient(), 1.0 - std::exp(-10.0 / kRate), 1e-7);
}

TEST(VocoderModeProcessor, VariantsApplyAtOnceBeforeTheFirstBlockAndThroughAFadeAfterwards)
{
    TestSupport::TestElementHost host;
    const auto vocoder = MakeVocoder(host);
    vocoder->SetMode(0);
    // Taken once and read again after the later switch: the variants reconfigure this one bank, so
    // the reference stays good.
    const VocoderBandBank& bank = vocoder->GetBandBank();
    EXPECT_EQ(bank.GetBandCount(), 8u);
    EXPECT_TRUE(bank.GetBand(7).IsHighPass());
    EXPECT_EQ(bank.GetBandFrequency(0), 100.0f);

    VocoderRun run(4410);
    run.Run(*vocoder, host, Voice(4410), 512);
    // Blocks have run by now, so this call only leaves a request; the variant itself changes
    // inside Process.
    vocoder->SetMode(2);
    EXPECT_EQ(vocoder->GetMode(), 0u); // fading out first
    // 9820 frames, about 223 ms, give the change time to go through before the bank is looked at
    // again.
    VocoderRun rest(2 * 4410 + 1000);
    rest.Run(*vocoder, host, Voice(2 * 4410 + 1000), 512);
    EXPECT_EQ(vocoder->GetMode(), 2u);
    EXPECT_EQ(bank.GetBandCount(), 10u);
    // The high-pass goes with the last band of the variant: it was band 7 of eight and is now band
    // 9 of ten, so band 7 has to have lost it.
    EXPECT_TRUE(bank.GetBand(9).IsHighPass());
    EXPECT_FALSE(bank.GetBand(7).IsHighPass());
    EXPECT_EQ(bank.GetSibilanceGain(), 0.0f);
}

TEST(VocoderModeProcessor, VoiceResonanceShowsOnANoiseCarrierAndMovesWithParam1)
{
    const size_t n = 44100;
    const std::vector<float> voice = Voice(n, 1000.0);
    const std::vector<float> noise = Noise(n, 7, 1.0f);
    for (float p1 : {0.0f, 100.0f}) {
        // Each value gets a fresh vocoder, so SetParam1 comes before the first block and nothing
        // rings over from the other case.
        TestSupport::TestElementHost host;
        const auto vocoder = MakeVocoder(host);
        vocoder->SetParam1(p1);
        VocoderRun run(n);
        const std::vector<float> out = run.Run(*vocoder, host, voice, 512, &noise);
        // Leaves out the first 100 ms, where the output is still building up.
        const std::vector<float> tail(out.begin() + 4410, out.end());
        // The strongest 200 Hz wide region between 300 Hz and 4 kHz.
        double best = 0.0, bestHz = 0.0;
        // The regions are equally wide, so their powers compare directly. Neighbours overlap by
        // half, so a peak on the border of one region lies in the middle of another.
        for (double centre = 400.0; centre <= 3900.0; centre += 100.0) {
            const double power = BandPower(tail, centre - 100.0, centre + 100.0);
            if (power > best) {
                best = power;
                bestHz = centre;
            }
        }
        // Param 1 at 100 doubles the carrier bands' frequencies while the voice bands stay where
        // they are, so what the voice has at 1000 Hz is heard at 2000. The margin is 150 Hz in the
        // first case and 300 Hz in the second.
        const double wantedHz = p1 == 0.0f ? 1000.0 : 2000.0;
        EXPECT_NEAR(bestHz, wantedHz, 0.15 * wantedHz) << "Param 1 at " << p1;
    }
}

TEST(VocoderModeProcessor, PlaysTheCarrierPitchAndStaysSilentWithoutAVoice)
{
    const size_t n = 22050;
    TestSupport::TestElementHost host;
    const auto vocoder = MakeVocoder(host);
    VocoderRun run(n, 220.0f); // MIDI note 57
    // The resonance is broad, with a q of 1, so the voice has energy well away from 500 Hz and
    // also opens the bands near the carrier's 220 Hz.
    const std::vector<float> out = run.Run(*vocoder, host, Voice(n, 500.0, kRate, 1.0), 256);
    const double amplitude = ModeTest::ToneAmplitude(out.data() + 4410, n - 4410, 220.0, kRate);
    // -40 dB is an amplitude of 0.01.
    EXPECT_GT(20.0 * std::log10(amplitude), -40.0);

    // A second vocoder starts with nothing left in its filters, so any sound found here would be
    // the carrier getting through without a voice.
    const auto quiet = MakeVocoder(host);
    VocoderRun silentRun(n, 220.0f);
    const std::vector<float> silent = silentRun.Run(*quiet, host, std::vector<float>(n, 0.0f), 256);
    EXPECT_LT(ModeTest::SineLevelDb(silent.data(), n), -80.0);
}

TEST(VocoderModeProcessor, BlockSizesAgree)
{
    const size_t n = 20000;
    const std::vector<float> voice = Voice(n);
    std::vector<std::vector<float>> outputs;
    // One frame at a time, an odd size, and the largest block MakeVocoder allows by default, which
    // splits the 20000 frames into 8192, 8192 and 3616.
    for (uint32_t block : {1u, 37u, 8192u}) {
        TestSupport::TestElementHost host;
        const auto vocoder = MakeVocoder(host);
        vocoder->SetParam2(60.0f);
        VocoderRun run(n, 196.0f);
        outputs.push_back(run.Run(*vocoder, host, voice, block));
    }
    for (size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(outputs[1][i], outputs[0][i], 1e-5f) << i;
        ASSERT_NEAR(outputs[2][i], outputs[0][i], 1e-5f) << i;
    }
    // Outputs that agreed because they were silent would prove nothing, so the reference must also
    // be loud enough.
    EXPECT_GT(ModeTest::SineLevelDb(outputs[0].data(), n), -40.0);
}

TEST(VocoderModeProcessor, MutedLeavesTheBusAloneAndSoloPassesTheVoice)
{
    TestSupport::TestElementHost host;
    const auto vocoder = MakeVocoder(host);
    // Set before the first block, so it holds from the first sample. Multiplying by 0.5 is exact
    // in floating point, which is why the solo can be compared with ASSERT_EQ below.
    vocoder->GetLatencyCompensation().SetOutputGain(0.5f);
    const std::vector<float> voice = Voice(2048);
    VocoderRun run(2048);
    std::vector<float> right;
    const std::vector<float> solo = run.Run(*vocoder, host, voice, 512, nullptr, ModeSynthFlags::kSoloAnalysis, &right);
    for (size_t i = 0; i < voice.size(); ++i) {
        ASSERT_EQ(solo[i], voice[i] * 0.5f) << i;
        ASSERT_EQ(right[i], solo[i]) << i;
    }

    vocoder->GetLatencyCompensation().SetMuted(true);
    // Blocks have already run, so the mute needs time to take hold. These 8820 frames, 200 ms,
    // carry it through before IsMuted is asked.
    VocoderRun fade(8820);
    fade.Run(*vocoder, host, Voice(8820), 512);
    ASSERT_TRUE(vocoder->GetLatencyCompensation().IsMuted());
    std::vector<float> bus(256, 0.25f);
    // Both channels point at one buffer, so a sound added to either would show. The voice passed
    // in is not silent, so the unchanged bus is not owed to an empty input.
    float* channels[2] = {bus.data(), bus.data()};
    ModeVoiceBlock block;
    const std::vector<float> quiet(256, 0.0f);
    vocoder->Process(MultichannelBufferView<float>(2, 256, channels), block, quiet.data(), 256, quiet.data(), 256,
        voice.data(), 256, nullptr, host, 0);
    EXPECT_EQ(bus, std::vector<float>(256, 0.25f));
}

TEST(VocoderModeProcessor, AtZeroGainAddsNothingAndIsHeardOnceTheGainRises)
{
    // The default gain is zero: the mode does no work then, and must come back when the gain is raised.
    TestSupport::TestElementHost host;
    const auto vocoder = MakeVocoder(host);
    vocoder->GetLatencyCompensation().SetOutputGain(0.0f);
    VocoderRun silentRun(4410, 220.0f);
    const std::vector<float> silent = silentRun.Run(*vocoder, host, Voice(4410, 500.0, kRate, 1.0), 256);
    // Exact zeros, not merely a low level: the mode must not touch the bus at all.
    EXPECT_EQ(silent, std::vector<float>(silent.size(), 0.0f));

    // The same vocoder goes on, so this covers the return from the idle state. The level is
    // measured from frame 4410 on, which leaves out the time it takes to come back.
    vocoder->GetLatencyCompensation().SetOutputGain(1.0f);
    const size_t n = 22050;
    VocoderRun run(n, 220.0f);
    const std::vector<float> out = run.Run(*vocoder, host, Voice(n, 500.0, kRate, 1.0), 256);
    EXPECT_GT(20.0 * std::log10(ModeTest::ToneAmplitude(out.data() + 4410, n - 4410, 220.0, kRate)), -40.0);
}

TEST(VocoderModeProcessor, BlocksAllocateNothingThroughVariantAndParameterChanges)
{
    TestSupport::TestElementHost host;
    const auto vocoder = MakeVocoder(host, 48000.0f, 512);
    const std::vector<float> voice = Voice(48000, 1000.0, 48000.0);
    const std::vector<float> noise = Noise(48000, 3);
    VocoderRun run(512);
    std::vector<float> left(512), right(512);
    float* bus[2] = {left.data(), right.data()};
    const float* side[2] = {noise.data(), noise.data()};
    // Built once and used for each block: the run holds just 512 frames, so pitch and level repeat
    // while the voice moves on.
    ModeVoiceBlock modeBlock = run.Block(0, 512);
    // The view covers one channel, so a mono sidechain meets a stereo bus here.
    const MultichannelBufferView<const float> mono(1, 512, side);
    auto block = [&](size_t at, bool sidechain, uint16_t flags) {
        vocoder->Process(MultichannelBufferView<float>(2, 512, bus), modeBlock, run.reference.data(), 512,
            run.singer.data(), 512, voice.data() + at, 512, sidechain ? &mono : nullptr, host, flags);
    };
    // One block runs before counting starts. The variant changes below therefore have to take the
    // path through the fade, and work done only in a first block stays out of the count.
    block(0, false, 0);
    TestSupport::AllocationCounter counter;
    // Variant 0 is asked for at block 10, new parameters and variant 2 at 40; the sidechain joins
    // at 61 and the kazoo flag at 81. The 30 blocks between the variant changes last 320 ms, which
    // leaves room for the first fade. The last block ends at frame 46080 of the 48000 available.
    for (int i = 0; i < 90; ++i) {
        if (i == 10)
            vocoder->SetMode(0);
        if (i == 40) {
            vocoder->SetParam1(-50.0f);
            vocoder->SetParam2(100.0f);
            vocoder->SetMode(2);
        }
        const bool sidechain = i > 60;
        const uint16_t flags = i > 80 ? ModeSynthFlags::kKazoo : 0;
        block(512 * (i % 90), sidechain, flags);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
    // Shows that the last change has gone through, so the swap itself fell within the counted
    // stretch.
    EXPECT_EQ(vocoder->GetMode(), 2u);
}

TEST(VocoderBandBank, SettersIgnoreValuesOutsideTheirRanges)
{
    TestSupport::TestElementHost host;
    std::unique_ptr<VocoderBandBank> bank;
    // One channel, blocks of up to 256 frames and room for 15 bands, of which 11 are in use at
    // first.
    VocoderBandBank::Create(bank, host, 1, 256, 15, kRate);
    EXPECT_EQ(bank->GetBandCount(), 11u);
    // A bank cannot run without bands or with more than it has room for, so 0 and 16 leave the
    // count as it was.
    for (uint32_t count : {0u, 16u})
        bank->SetBandCount(count);
    EXPECT_EQ(bank->GetBandCount(), 11u);
    // Index 15 is one past the last of the 15 bands. The frequency of 0 and the negative Q are
    // ignored too, so band 2 keeps its 350 Hz and its Q of 15.
    bank->SetBandFrequency(15, 300.0f);
    bank->SetBandFrequency(2, 0.0f);
    bank->SetBandQ(2, -1.0f);
    EXPECT_EQ(bank->GetBandFrequency(2), 350.0f);
    EXPECT_EQ(bank->GetBandQ(2), 15.0f);
    // The test reserves no scratch itself, so Create must have done so on the host.
    EXPECT_GE(host.GetReservedScratchBytes(), bank->GetScratchSize());

    bank->SetLastBandHighPass(true);
    EXPECT_TRUE(bank->GetBand(10).IsHighPass());
    // The high-pass belongs to whichever band is last in use, not to a fixed index. Going from 11
    // bands to 6 moves it from band 10 to band 5.
    bank->SetBandCount(6);
    EXPECT_FALSE(bank->GetBand(10).IsHighPass());
    EXPECT_TRUE(bank->GetBand(5).IsHighPass());
}

TEST(VocoderBandBank, CarrierBandsFollowTheRatioUpToTheirCeilings)
{
    // The ceiling is the lower of 20000 Hz and 0.49 of the rate: 0.49 * 44100 is 21609, so 20000
    // holds there, while 32000 gives 15680 and 22050 gives 10804.5.
    struct Case {
        float rate;
        float ceilingHz;
    };
    // 20 kHz caps the bands; at 40 kHz and below 0.49 of the rate keeps them off the tangent's pole.
    for (const Case& c : {Case{44100.0f, 20000.0f}, Case{32000.0f, 15680.0f}, Case{22050.0f, 10804.5f}}) {
        TestSupport::TestElementHost host;
        std::unique_ptr<VocoderBandBank> bank;
        VocoderBandBank::Create(bank, host, 2, 512, 15, c.rate);
        bank->SetFrequencyRatio(2.0f);
        // Only 11 bands are in use by default, yet all 15 are checked: the ratio must reach idle
        // bands too, or they would come in with old coefficients.
        for (uint32_t i = 0; i < 15; ++i) {
            // The tangent grows without bound towards half the rate and turns negative beyond it.
            // At 0.49 of the rate it is about 31.8, steep but still finite.
            const double wanted = std::min(2.0 * bank->GetBandFrequency(i), static_cast<double>(c.ceilingHz));
            EXPECT_NEAR(bank->GetBand(i).GetCarrierCoefficient(), Filter::FastTan(kPi * wanted / c.rate), 1e-4)
                << c.rate << " Hz, band " << i;
        }
        // Now all fifteen bands run, the capped ones included, and noise through them must stay
        // below a peak of 10. A filter that had become unstable would grow far past that.
        bank->SetBandCount(15);
        const std::vector<float> voice = Noise(8192, 1, 0.5f);
        const std::vector<float> carrier = Noise(8192, 2, 0.5f);
        std::vector<float> out(8192), other(8192);
        float* outs[2] = {out.data(), other.data()};
        const float* voices[1] = {voice.data()};
        const float* carriers[2] = {carrier.data(), carrier.data()};
        for (uint32_t start = 0; start < 8192; start += 512) {
            float* o[2] = {outs[0] + start, outs[1] + start};
            const float* v[1] = {voices[0] + start};
            const float* k[2] = {carriers[0] + start, carriers[1] + start};
            bank->Process(MultichannelBufferView<float>(2, 512, o), MultichannelBufferView<const float>(1, 512, v),
                MultichannelBufferView<const float>(2, 512, k));
        }
        double peak = 0.0;
        for (float v : out)
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
        EXPECT_TRUE(std::isfinite(peak)) << c.rate;
        EXPECT_LT(peak, 10.0) << c.rate;
    }
}

TEST(VocoderBandBank, SibilanceIsGatedByTheCarrierAndOffAtMinus50Decibels)
{
    TestSupport::TestElementHost host;
    host.SetPoisonScratch(true); // scratch read before it is written would turn the output into NaN
    std::unique_ptr<VocoderBandBank> bank;
    VocoderBandBank::Create(bank, host, 1, 4096, 15, kRate);
    bank->SetBandGain(0, -500.0f);
    // -500 dB has to become an exact zero. A gain of 1e-25 would leave tiny samples behind and
    // fail the comparisons with silence below.
    for (uint32_t i = 0; i < 15; ++i)
        bank->SetBandGain(i, -500.0f); // bands silent: only the sibilance path is heard
    const std::vector<float> hiss = Noise(4096, 5, 0.5f);
    const std::vector<float> loud(4096, 0.5f), silent(4096, 0.0f);
    auto run = [&](const std::vector<float>& carrier) {
        std::vector<float> out(4096);
        float* o[1] = {out.data()};
        const float* v[1] = {hiss.data()};
        const float* k[1] = {carrier.data()};
        bank->Process(MultichannelBufferView<float>(1, 4096, o), MultichannelBufferView<const float>(1, 4096, v),
            MultichannelBufferView<const float>(1, 4096, k));
        return out;
    };
    // The silent carrier goes first, while the gate is still at rest, so no earlier carrier can be
    // holding it open. The hiss is at full level, yet the output must be exactly zero.
    EXPECT_EQ(run(silent), silent);
    EXPECT_GT(ModeTest::SineLevelDb(run(loud).data(), 4096), -30.0);
    bank->SetSibilanceGain(-50.0f);
    EXPECT_EQ(bank->GetSibilanceGain(), 0.0f);
    // The loud carrier opened the gate just above, so this silence comes from the sibilance gain
    // alone.
    EXPECT_EQ(run(loud), silent);
}

TEST(VocoderBandBank, OneAndTwoChannelsGiveWhatABandByBandBankGivesThem)
{
    // Banks of one and two channels run their bands side by side; a bank of three runs them one after
    // another. Lanes are independent, so the first channels of all three must agree to the bit, through
    // odd block sizes, a curved envelope, a high-pass last band coming and going, changes of band count
    // and all fifteen bands, every band setting moved between blocks, a reset, and a silence long enough
    // for every state to fall below the flush threshold. The sibilance gate reads every channel at once,
    // so it is off here. Blocks up to 512 frames lie in the banks' own memory, longer ones in scratch,
    // which comes filled with NaN, so that a run read before it is written shows.
    TestSupport::TestElementHost host;
    host.SetPoisonScratch(true);
    std::unique_ptr<VocoderBandBank> banks[3];
    for (uint32_t c = 0; c < 3; ++c) {
        // Bank c has c + 1 channels, which makes banks[2] the band-by-band reference for the other
        // two.
        VocoderBandBank::Create(banks[c], host, c + 1, 512, 15, kRate);
        VocoderBandBank& bank = *banks[c];
        // -60 dB is below the -50 dB at which the sibilance path is switched off.
        bank.SetSibilanceGain(-60.0f);
        bank.SetBandCount(10);
        bank.SetLastBandHighPass(true);
        bank.SetEnvelopeCurve(0.7f);
        bank.SetEnvelopeSpeed(300.0f);
        bank.SetFrequencyRatio(1.3f);
        // The gains run from -4 to 10 dB, a different one for each band, so two bands swapped
        // between lanes would change the sum.
        for (uint32_t i = 0; i < 15; ++i)
            bank.SetBandGain(i, float(i) - 4.0f);
    }
    using Change = void (*)(VocoderBandBank&);
    // Each change is made on all three banks just before a block of `frames`; null leaves them as
    // they are. The blocks of 700 and 1000 frames exceed the 512 given to Create and so take
    // scratch. Band counts such as 9, 13 and 15 leave the last group of four partly filled, while
    // 4 and 12 fill theirs.
    const struct {
        uint32_t frames;
        Change change;
    } steps[] = {
        {256, nullptr},
        {100, nullptr},
        {1, nullptr},
        {33, [](VocoderBandBank& b) { b.SetBandQ(2, 4.0f); }},
        {700, [](VocoderBandBank& b) { b.SetBandCount(13); }},
        {64,
            [](VocoderBandBank& b) {
                // The high-pass is taken off before the count grows, so band 14 comes in as an
                // ordinary band.
                b.SetLastBandHighPass(false);
                b.SetBandCount(15);
            }},
        {1000, nullptr},
        {32, [](VocoderBandBank& b) { b.SetBandFrequency(5, 1300.0f); }},
        {77, [](VocoderBandBank& b) { b.SetSynthesisSpread(1.2f); }},
        {32, [](VocoderBandBank& b) { b.SetFirstCarrierQFactor(0.8f); }},
        {32, [](VocoderBandBank& b) { b.SetSecondCarrierQFactor(0.3f); }},
        {48, [](VocoderBandBank& b) { b.SetBandGain(7, 6.0f); }},
        {32, [](VocoderBandBank& b) { b.SetEnvelopeCurve(0.2f); }},
        {90, [](VocoderBandBank& b) { b.SetEnvelopeSpeed(40.0f); }},
        {32, [](VocoderBandBank& b) { b.SetFrequencyRatio(0.8f); }},
        {512, [](VocoderBandBank& b) { b.SetBandCount(9); }},
        {64, [](VocoderBandBank& b) { b.Reset(); }},
        {96, [](VocoderBandBank& b) { b.SetLastBandHighPass(true); }},
        {40, [](VocoderBandBank& b) { b.SetBandCount(12); }},
        {200, [](VocoderBandBank& b) { b.SetLastBandHighPass(false); }},
        // One and two groups of four bands side by side, beside the three and four above.
        {256, [](VocoderBandBank& b) { b.SetBandCount(4); }},
        {256,
            [](VocoderBandBank& b) {
                // Here the high-pass is set while band 3 is the last, and the new count then has
                // to carry it on to band 6.
                b.SetLastBandHighPass(true);
                b.SetBandCount(7);
            }},
        {70, [](VocoderBandBank& b) { b.SetLastBandHighPass(false); }},
        // Straight envelopes, so that a level left just above zero would still be heard.
        {64, [](VocoderBandBank& b) { b.SetEnvelopeCurve(0.0f); }},
    };
    // The steps come to 4087 frames. Summing them here keeps the signals long enough when a step
    // is added or changed.
    uint32_t voiced = 0;
    for (const auto& step : steps)
        voiced += step.frames;
    // The voice falls silent under a carrier that goes on for three seconds, long enough for every
    // envelope to fall below the flush threshold; four seconds of silence follow, in which the lowest
    // band rings longest and falls by 1e30 in under three.
    constexpr uint32_t kUnvoicedFrames = 3 * 44100;
    constexpr uint32_t kSilentFrames = 4 * 44100;
    std::vector<float> voice = Voice(voiced);
    voice.resize(voiced + kUnvoicedFrames + kSilentFrames, 0.0f);
    // Each channel has a noise of its own, so a channel fed from its neighbour's carrier would
    // show.
    std::vector<float> carriers[3]
        = {Noise(voice.size(), 3, 0.4f), Noise(voice.size(), 4, 0.4f), Noise(voice.size(), 5, 0.4f)};
    for (auto& carrier : carriers)
        std::fill(carrier.begin() + voiced + kUnvoicedFrames, carrier.end(), 0.0f);
    // Gives bank c the shared voice and the first c + 1 carriers, and fills out[c][0] to
    // out[c][c]. The later pointers in `o` stay unset, which the view allows because it covers
    // only c + 1 channels.
    auto run = [&](size_t at, uint32_t frames, std::vector<float>(&out)[3][3]) {
        for (uint32_t c = 0; c < 3; ++c) {
            const float* v[1] = {voice.data() + at};
            const float* k[3] = {carriers[0].data() + at, carriers[1].data() + at, carriers[2].data() + at};
            float* o[3];
            for (uint32_t ch = 0; ch <= c; ++ch) {
                out[c][ch].assign(frames, 0.0f);
                o[ch] = out[c][ch].data();
            }
            banks[c]->Process(MultichannelBufferView<float>(c + 1, frames, o),
                MultichannelBufferView<const float>(1, frames, v),
                MultichannelBufferView<const float>(c + 1, frames, k));
        }
    };
    size_t at = 0;
    for (const auto& step : steps) {
        if (step.change)
            for (auto& bank : banks)
                step.change(*bank);
        std::vector<float> out[3][3];
        run(at, step.frames, out);
        // The one-channel bank has just its first channel to compare with the reference; the
        // two-channel bank has two.
        ASSERT_EQ(out[0][0], out[2][0]) << "one channel, block of " << step.frames << " at " << at;
        ASSERT_EQ(out[1][0], out[2][0]) << "two channels, block of " << step.frames << " at " << at;
        ASSERT_EQ(out[1][1], out[2][1]) << "two channels, block of " << step.frames << " at " << at;
        // Guards against banks that agree only because they are silent.
        EXPECT_GT(ModeTest::SineLevelDb(out[2][1].data(), step.frames), -80.0) << step.frames << " at " << at;
        at += step.frames;
    }
    std::vector<float> out[3][3];
    // 308700 frames are left, which makes 9646 whole blocks of 32. The last 28 frames are skipped,
    // so `out` ends with a full block for the check after the loop. Comparing each block also
    // catches a state flushed earlier in one bank than in another.
    for (; at + 32 <= voice.size(); at += 32) {
        run(at, 32, out);
        ASSERT_EQ(out[0][0], out[2][0]) << "one channel, silent at " << at;
        ASSERT_EQ(out[1][0], out[2][0]) << "two channels, silent at " << at;
        ASSERT_EQ(out[1][1], out[2][1]) << "two channels, silent at " << at;
    }
    // By now every state has been flushed: the silence is exact.
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(out[2][c], std::vector<float>(32, 0.0f)) << "channel " << c;
}

TEST(VocoderBandBank, TwoChannelsOfOneCarrierGiveWhatABandByBandBankGivesThem)
{
    // A mono carrier copied to both channels gives both the same values. The two channels must still
    // agree to the bit with a band-by-band bank of three through every turn: the same carrier from rest,
    // then different ones, then the same again on channels whose filters now ring differently, a reset,
    // and a high-pass last band coming and going.
    TestSupport::TestElementHost host;
    std::unique_ptr<VocoderBandBank> two, three;
    VocoderBandBank::Create(two, host, 2, 512, 15, kRate);
    VocoderBandBank::Create(three, host, 3, 512, 15, kRate);
    // Both banks get the same settings. The sibilance is off because its gate would also hear the
    // third channel, which only one of the banks has.
    for (VocoderBandBank* bank : {two.get(), three.get()}) {
        bank->SetSibilanceGain(-60.0f);
        bank->SetBandCount(10);
        bank->SetEnvelopeCurve(0.5f);
    }
    using Change = void (*)(VocoderBandBank&);
    // `sameCarrier` says whether channel 1 gets channel 0's noise or a different one. A change is
    // made on both banks before the block runs.
    const struct {
        uint32_t frames;
        bool sameCarrier;
        Change change;
    } steps[] = {
        {64, true, nullptr},
        {100, true, nullptr},
        {64, false, nullptr},
        {77, true, nullptr},
        {256, true, [](VocoderBandBank& b) { b.SetLastBandHighPass(true); }},
        {64, false, nullptr},
        {64, true, [](VocoderBandBank& b) { b.Reset(); }},
        {128, true, [](VocoderBandBank& b) { b.SetLastBandHighPass(false); }},
        // One, two and four groups of four bands side by side, from rest.
        {256, true,
            [](VocoderBandBank& b) {
                // Reset comes first, so the six bands start from rest on a shared carrier. The
                // counts of 4 and 15 that follow change without a reset, while the filters are
                // still ringing.
                b.Reset();
                b.SetBandCount(6);
            }},
        {128, true, [](VocoderBandBank& b) { b.SetBandCount(4); }},
        {64, true, [](VocoderBandBank& b) { b.SetBandCount(15); }},
        {64, false, nullptr},
    };
    uint32_t total = 0;
    for (const auto& step : steps)
        total += step.frames;
    const std::vector<float> voice = Voice(total);
    const std::vector<float> noise[2] = {Noise(total, 7, 0.4f), Noise(total, 8, 0.4f)};
    size_t at = 0;
    for (const auto& step : steps) {
        if (step.change)
            for (VocoderBandBank* bank : {two.get(), three.get()})
                step.change(*bank);
        const float* v[1] = {voice.data() + at};
        // Channel 2 is fed noise[1] in each step, so the bank of three does not get one carrier on
        // all its channels even when the first two match.
        const float* k[3]
            = {noise[0].data() + at, (step.sameCarrier ? noise[0] : noise[1]).data() + at, noise[1].data() + at};
        std::vector<float> out[2][3];
        float* o[2][3];
        for (uint32_t b = 0; b < 2; ++b)
            for (uint32_t c = 0; c < 3; ++c) {
                out[b][c].assign(step.frames, 0.0f);
                o[b][c] = out[b][c].data();
            }
        two->Process(MultichannelBufferView<float>(2, step.frames, o[0]),
            MultichannelBufferView<const float>(1, step.frames, v),
            MultichannelBufferView<const float>(2, step.frames, k));
        three->Process(MultichannelBufferView<float>(3, step.frames, o[1]),
            MultichannelBufferView<const float>(1, step.frames, v),
            MultichannelBufferView<const float>(3, step.frames, k));
        // The third channel has no counterpart in the bank of two and is left out.
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(out[0][c], out[1][c]) << "channel " << c << ", block of " << step.frames << " at " << at;
        EXPECT_GT(ModeTest::SineLevelDb(out[0][1].data(), step.frames), -80.0) << step.frames << " at " << at;
        at += step.frames;
    }
}

TEST(VocoderSpectralFrontEnd, FrameSpansThirtyFiveMilliseconds)
{
    // 35 ms of samples are rounded up to a power of two: 44100 * 0.035 = 1543.5 becomes 2048, and
    // 88200 * 0.035 = 3087 becomes 4096. At a rate of 100 the 3.5 samples would make 4, so the
    // expected 8 shows a lower limit.
    for (auto [rate, size] :
        {std::pair{44100.0f, 2048u}, {48000.0f, 2048u}, {88200.0f, 4096u}, {96000.0f, 4096u}, {100.0f, 8u}})
        EXPECT_EQ(VocoderSpectralFrontEnd::FFTSizeFor(rate), size) << rate;
}
