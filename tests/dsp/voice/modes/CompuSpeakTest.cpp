/*
 * Feeds synthetic voices and carriers through a speech-model effect and checks what comes out:
 * latency, model switching, loudness at an onset, independence from the block size, and mixing
 * into a bus. Two helpers cut the signals into blocks, one driving the core in place on a carrier
 * and the other driving the whole mode, which adds its output to a bus. Scratch memory is reserved
 * on the host before any processing. A model chosen before the first block takes effect at once,
 * which the loudness and block-size tests count on to hear that model from the first sample.
 */
#include "dsp/voice/modes/CompuSpeakModeProcessor.h"
#include "dsp/voice/modes/LpcAnalyzer.h"

#include "VoiceModeSignals.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using DSP::CompuSpeak;
using DSP::CompuSpeakModeProcessor;
using Mode = DSP::LoomcraftConstants::CompuSpeakMode;
using namespace VoiceModeSignals;

namespace {

constexpr float kRate = 44100.0f;

/// Runs the mode on a sidechain carrier of `sideChannels` channels in blocks, adding into bus.
void runOnSidechain(CompuSpeakModeProcessor& mode, TestSupport::TestElementHost& host, Bus& bus,
    const std::vector<float>& voice, const std::vector<float>& carrier, uint32_t block, uint16_t flags = 0,
    uint32_t sideChannels = 2)
{
    DSP::ModeVoiceBlock voiceBlock;
    for (size_t at = 0; at < voice.size(); at += block) {
        const auto n = uint32_t(std::min<size_t>(block, voice.size() - at));
        const float* side[2] = {carrier.data() + at, carrier.data() + at};
        const DSP::MultichannelBufferView<const float> sidechain(sideChannels, n, side);
        mode.Process(bus.view(at, n), voiceBlock, voice.data() + at, n, voice.data() + at, n, voice.data() + at, n,
            &sidechain, host, flags);
    }
}

// `io` holds the carrier on entry and the output afterwards. `voice` must be at least as long as
// `io`, as its length is not checked.
void runCore(CompuSpeak& core, TestSupport::TestElementHost& host, std::vector<float>& io,
    const std::vector<float>& voice, uint32_t block)
{
    for (size_t at = 0; at < io.size(); at += block) {
        const auto n = uint32_t(std::min<size_t>(block, io.size() - at));
        float* x[1] = {io.data() + at};
        const float* v[1] = {voice.data() + at};
        core.Process(
            DSP::MultichannelBufferView<const float>(1, n, v), DSP::MultichannelBufferView<float>(1, n, x), host);
    }
}

} // namespace

TEST(CompuSpeak, ReportsTheLargestModelLatency)
{
    struct Case {
        float rate;
        uint32_t math, spell, read;
    };
    // Latencies in frames of the host rate, so 71 at 44100 Hz is about 1.6 ms. The analyser's own
    // tests measure the same numbers as a real delay.
    for (const Case c : {Case{44100, 71, 55, 47}, {48000, 77, 61, 50}}) {
        CompuSpeak core(2, 8192, c.rate);
        EXPECT_EQ(core.LatencyForMode(Mode::Math), c.math);
        EXPECT_EQ(core.LatencyForMode(Mode::Spell), c.spell);
        EXPECT_EQ(core.LatencyForMode(Mode::Read), c.read);
        EXPECT_EQ(core.LatencyForMode(Mode(7)), c.spell);
        EXPECT_EQ(core.MaxLatency(), c.math);
    }
}

TEST(CompuSpeak, ModelChangesApplyAtOnceUntilRunningThenAtSilence)
{
    TestSupport::TestElementHost host;
    CompuSpeak core(1, 8192, kRate);
    host.ReserveScratch(core.GetScratchSize());
    EXPECT_EQ(core.GetCurrentMode(), Mode::Spell);
    // The getter gives the fourth root of the shelf's linear gain: 12 dB is a factor of 3.98, so
    // the root is about 1.41. Math's 18 dB makes these 7.94 and 1.68.
    EXPECT_NEAR(std::pow(core.GetShelfGainRoot(), 4.0), std::pow(10.0, 12.0 / 20.0), 1e-9);
    core.SetMode(Mode::Math);
    EXPECT_EQ(core.GetCurrentMode(), Mode::Math);
    EXPECT_NEAR(std::pow(core.GetShelfGainRoot(), 4.0), std::pow(10.0, 18.0 / 20.0), 1e-9);

    // Half a second of sound puts the core in its running state, in which a change of model has to
    // wait.
    const std::vector<float> voice = resonantNoise(22050, 800.0, kRate, 1);
    std::vector<float> io = whiteNoise(22050, 2);
    runCore(core, host, io, voice, 512);

    // 4410 frames are exactly the 100 ms of the fade-out, so the switch must fall within this run.
    // The buffers are allocated here, before the counter starts, to keep them out of its count.
    std::vector<float> more = whiteNoise(4410, 3);
    const std::vector<float> moreVoice(voice.begin(), voice.begin() + 4410);
    TestSupport::AllocationCounter counter;
    core.SetMode(Mode::Read);
    EXPECT_EQ(core.GetCurrentMode(), Mode::Math);
    runCore(core, host, more, moreVoice, 441);
    EXPECT_EQ(core.GetCurrentMode(), Mode::Read) << "switched at the end of the 100 ms fade-out";
    const float last = more.back();
    // Asking for the model already in use must not allocate either.
    core.SetMode(Mode::Read);
    const size_t allocations = counter.allocations(), releases = counter.releases();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(releases, 0u);
    EXPECT_LT(std::fabs(last), 1e-5f) << "the fade-out ends in silence";
    EXPECT_NEAR(std::pow(core.GetShelfGainRoot(), 4.0), std::pow(10.0, 12.0 / 20.0), 1e-9);
}

TEST(CompuSpeak, ControlsReachEveryModel)
{
    CompuSpeak core(1, 8192, kRate);
    core.SetBytes(1.0f); // 0.4 s
    core.SetBits(1.0f); // 2^-5
    core.SetBats(0.5f); // threshold 0.25
    for (const Mode mode : {Mode::Math, Mode::Spell, Mode::Read}) {
        const auto& analyser = core.GetAnalyzer(mode);
        const auto& s = analyser.getSettings();
        // The hold is worked out from each model's own window, so one setting can give different
        // frame counts. Spell's 200 samples at 9000 Hz last 22.2 ms, and 0.4 s holds 18 of them.
        EXPECT_EQ(analyser.getHoldFrames(), uint32_t(0.4f / float(s.windowLength) * s.processingRate));
        EXPECT_NEAR(analyser.getBitsRateFactor(), 1.0f / 32.0f, 0.002f);
        EXPECT_FLOAT_EQ(analyser.getAnalysisSetup().voicingThreshold, 0.25f);
    }
}

TEST(CompuSpeak, AVoiceComingInAfterSilenceIsNoLouderThanItsSteadySound)
{
    // A sung note that starts hard after silence, on a carrier that plays throughout as a synthesizer
    // does: the output's peak over the first 100 ms is held against its peak once the note is steady.
    struct Case {
        Mode mode;
        float rate;
    };
    constexpr double kSilenceSeconds = 0.25, kVoiceSeconds = 0.55, kOnsetSeconds = 0.1, kMostAboveDb = 3.0;
    for (const Case c : {Case{Mode::Spell, 44100}, {Mode::Math, 44100}, {Mode::Read, 44100}, {Mode::Spell, 48000},
             {Mode::Math, 48000}, {Mode::Read, 48000}}) {
        TestSupport::TestElementHost host;
        CompuSpeak core(1, 8192, c.rate);
        host.ReserveScratch(core.GetScratchSize());
        core.SetMode(c.mode);
        const auto silence = uint32_t(kSilenceSeconds * c.rate);
        std::vector<float> voice(silence, 0.0f);
        // The harmonics up to 6 kHz: the models analyse below that.
        const std::vector<float> sung
            = VoiceTests::bandLimitedSaw(size_t(kVoiceSeconds * c.rate), 150.0, c.rate, 0.5, 40);
        voice.insert(voice.end(), sung.begin(), sung.end());
        // 54 harmonics of 110 Hz reach 5940 Hz. The carrier also spans the silence, so the core is
        // already running when the voice starts.
        std::vector<float> io = VoiceTests::bandLimitedSaw(voice.size(), 110.0, c.rate, 0.3, 54);
        runCore(core, host, io, voice, 512);

        const auto peak = [&io](size_t from, size_t to) {
            float most = 0.0f;
            for (size_t i = from; i < to; ++i)
                most = std::max(most, std::fabs(io[i]));
            return double(most);
        };
        // The voice's first frame comes out one latency later: for Spell at 44100 Hz, 11025 + 55 =
        // 11080. The steady stretch then starts 0.2 s on, at 19900, well clear of the 0.1 s onset
        // window.
        const size_t onset = silence + core.LatencyForMode(c.mode);
        const auto steadyFrom = onset + size_t(2.0 * kOnsetSeconds * c.rate);
        const double steady = peak(steadyFrom, io.size());
        // A steady level near zero would make the ratio below meaningless.
        ASSERT_GT(steady, 0.05) << "model " << int(c.mode) << " at " << c.rate << " Hz";
        EXPECT_LT(20.0 * std::log10(peak(onset, onset + size_t(kOnsetSeconds * c.rate)) / steady), kMostAboveDb)
            << "model " << int(c.mode) << " at " << c.rate << " Hz";
    }
}

TEST(CompuSpeak, AStereoRenderDoesNotDependOnTheBlockSize)
{
    // A sung stretch, then a breathy one that the models voice with noise, on a stereo carrier. Each
    // model at each block size must give the render made in blocks of 512 frames, bit for bit.
    constexpr float kHostRate = 48000.0f;
    constexpr uint32_t kFrames = 36000;
    std::vector<float> voice = VoiceTests::bandLimitedSaw(kFrames / 2, 150.0, kHostRate, 0.5, 40);
    const std::vector<float> breath = resonantNoise(kFrames / 2, 2500.0, kHostRate, 3, 0.9);
    voice.insert(voice.end(), breath.begin(), breath.end());
    const std::vector<float> left = VoiceTests::bandLimitedSaw(kFrames, 110.0, kHostRate, 0.3, 54);
    const std::vector<float> right = whiteNoise(kFrames, 5);
    const auto render = [&](Mode model, uint32_t block) {
        // Host and core are new for each render, so neither carries state over from the one
        // before.
        TestSupport::TestElementHost host;
        CompuSpeak core(2, 4096, kHostRate);
        host.ReserveScratch(core.GetScratchSize());
        core.SetMode(model);
        std::vector<float> l = left, r = right;
        for (size_t at = 0; at < kFrames; at += block) {
            const auto n = uint32_t(std::min<size_t>(block, kFrames - at));
            float* io[2] = {l.data() + at, r.data() + at};
            const float* v[1] = {voice.data() + at};
            core.Process(
                DSP::MultichannelBufferView<const float>(1, n, v), DSP::MultichannelBufferView<float>(2, n, io), host);
        }
        return std::pair{l, r};
    };
    for (const Mode model : {Mode::Spell, Mode::Math, Mode::Read}) {
        const auto reference = render(model, 512);
        // Looks at the half where noise is used for the voice, so that the equality below is not
        // that of two silences.
        ASSERT_GT(rms(reference.second, kFrames / 2, kFrames), 1e-3) << "model " << int(model);
        // 97 does not divide the run, which then ends in a block of 13 frames; 4096 is the block
        // size the core was built with.
        for (const uint32_t block : {32u, 64u, 97u, 256u, 4096u}) {
            const auto got = render(model, block);
            EXPECT_EQ(got.first, reference.first) << "model " << int(model) << ", left, blocks of " << block;
            EXPECT_EQ(got.second, reference.second) << "model " << int(model) << ", right, blocks of " << block;
        }
    }
}

TEST(CompuSpeakModeProcessor, SpeaksWithTheVoiceFormantOnASidechain)
{
    TestSupport::TestElementHost host;
    CompuSpeakModeProcessor mode(6, 2, 8192, kRate);
    host.ReserveScratch(mode.GetScratchSize());
    mode.GetLatencyCompensation().SetOutputGain(1.0f);
    const auto frames = uint32_t(kRate);
    const std::vector<float> voice = resonantNoise(frames, 1000.0, kRate, 7);
    const std::vector<float> carrier = whiteNoise(frames, 8);
    Bus bus(frames);
    runOnSidechain(mode, host, bus, voice, carrier, 512);
    const size_t settled = 8820;
    EXPECT_NEAR(spectralPeakHz(bus.left, kRate, settled, 300.0, 3000.0), 1000.0, 100.0);
    // The level matcher keeps the output within 24 dB of the voice.
    const double ratio = rms(bus.left, settled, frames) / rms(voice, settled, frames);
    // 24 dB is a factor of 15.85, hence the bounds of 16 and, for its inverse 0.063, of 0.06.
    EXPECT_GT(ratio, 0.06);
    EXPECT_LT(ratio, 16.0);
}

TEST(CompuSpeakModeProcessor, FlagsMuteAndSolos)
{
    TestSupport::TestElementHost host;
    const std::vector<float> voice = sawtooth(2048, 200.0, kRate);
    const std::vector<float> carrier = whiteNoise(2048, 9);
    struct Case {
        const char* what;
        uint16_t flags;
        uint32_t sideChannels;
        bool muted;
        std::vector<float> expected;
    };
    // The bus starts at 0.5 rather than 0, so that output added to it can be told from output that
    // overwrites it; a mode that stays silent must leave 0.5 behind.
    const float pre = 0.5f;
    std::vector<float> carrierPlusPre(carrier);
    for (auto& v : carrierPlusPre)
        v += pre;
    std::vector<float> voicePlusPre(voice);
    for (auto& v : voicePlusPre)
        v += pre;
    // Kazoo adds the carrier to the bus when the sidechain is mono; with a sidechain as wide as
    // the bus nothing is added. Solo analysis adds the voice. The expected sums carry no delay.
    const Case cases[] = {
        {"muted", 0, 2, true, std::vector<float>(2048, pre)},
        {"kazoo, sidechain of the bus's width", DSP::ModeSynthFlags::kKazoo, 2, false, std::vector<float>(2048, pre)},
        {"kazoo, mono sidechain", DSP::ModeSynthFlags::kKazoo, 1, false, carrierPlusPre},
        {"solo analysis", DSP::ModeSynthFlags::kSoloAnalysis, 2, false, voicePlusPre},
    };
    for (const Case& c : cases) {
        CompuSpeakModeProcessor mode(6, 2, 8192, kRate);
        host.ReserveScratch(mode.GetScratchSize());
        mode.GetLatencyCompensation().SetOutputGain(1.0f);
        mode.GetLatencyCompensation().SetMuted(c.muted);
        Bus bus(2048, pre);
        runOnSidechain(mode, host, bus, voice, carrier, 256, c.flags, c.sideChannels);
        for (size_t i = 0; i < 2048; ++i)
            ASSERT_FLOAT_EQ(bus.left[i], c.expected[i]) << c.what << " at " << i;
        // The left channel was checked sample by sample; the right one must equal it exactly, even
        // from a mono sidechain.
        EXPECT_EQ(bus.left, bus.right) << c.what;
    }
}
