#include "dsp/voice/modes/LpcAnalyzer.h"

#include "VoiceModeSignals.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using DSP::CompuSpeak;
using Settings = DSP::CompuSpeak::LpcSettings;
using namespace VoiceModeSignals;

namespace {

/// Runs a mono voice through the analyser in blocks, with io (one vector per channel) in place.
void runInPlace(CompuSpeak::LpcAnalyzer& analyzer, TestSupport::TestElementHost& host, const std::vector<float>& voice,
    std::vector<std::vector<float>>& io, uint32_t block)
{
    const auto channels = uint32_t(io.size());
    for (size_t at = 0; at < voice.size(); at += block) {
        const auto n = uint32_t(std::min<size_t>(block, voice.size() - at));
        float* pointers[2] = {};
        for (uint32_t c = 0; c < channels; ++c)
            pointers[c] = io[c].data() + at;
        const float* v[1] = {voice.data() + at};
        analyzer.process(DSP::MultichannelBufferView<const float>(1, n, v),
            DSP::MultichannelBufferView<float>(channels, n, pointers), host);
    }
}

/// The same with a carrier copied to every channel; returns channel 0.
std::vector<float> run(CompuSpeak::LpcAnalyzer& analyzer, TestSupport::TestElementHost& host,
    const std::vector<float>& voice, const std::vector<float>& carrier, uint32_t block, uint32_t channels = 1)
{
    std::vector<std::vector<float>> io(channels, carrier);
    runInPlace(analyzer, host, voice, io, block);
    return io[0];
}

/// A result that passes the carrier unchanged: no filter, unit gain, voiced without noise.
void makeTransparent(CompuSpeak::LpcAnalyzer& analyzer)
{
    auto& result = analyzer.editResult();
    std::fill(result.coefficients.begin(), result.coefficients.end(), 0.0f);
    result.gain = 1.0f;
    result.voiced = true;
}

/// The lag of the strongest cross-correlation of y against x, refined by a parabola through its neighbours.
double delayOf(const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    std::vector<double> c(size_t(maxLag) + 1, 0.0);
    for (int lag = 0; lag <= maxLag; ++lag)
        for (size_t i = 0; i + size_t(lag) < y.size(); ++i)
            c[size_t(lag)] += double(x[i]) * y[i + size_t(lag)];
    const auto best = int(std::max_element(c.begin(), c.end()) - c.begin());
    if (best == 0 || best == maxLag)
        return best;
    const double a = c[size_t(best) - 1], b = c[size_t(best)], d = c[size_t(best) + 1];
    return best + 0.5 * (a - d) / (a - 2 * b + d);
}

} // namespace

TEST(LpcLattice, ImpulseResponseOfTwoReflections)
{
    CompuSpeak::LpcLatticeState lattice;
    lattice.resize(2);
    const float k[2] = {0.6f, -0.5f};
    float x[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    lattice.process(x, 4, k);
    const float expected[4] = {1.0f, 0.9f, 0.31f, -0.171f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-6f) << i;

    // Zero coefficients pass the excitation unchanged.
    CompuSpeak::LpcLatticeState flat;
    flat.resize(3);
    const float zero[3] = {};
    float y[3] = {0.25f, -1.0f, 0.5f};
    flat.process(y, 3, zero);
    EXPECT_EQ(std::vector<float>(y, y + 3), (std::vector<float>{0.25f, -1.0f, 0.5f}));
}

TEST(LpcAnalyzer, ConverterDelayMatchesTheReportedLatency)
{
    struct Case {
        float rate;
        Settings settings;
        uint32_t latency;
    };
    const Case cases[] = {{44100, Settings::Math(), 71}, {44100, Settings::Spell(), 55}, {44100, Settings::Read(), 47},
        {48000, Settings::Math(), 77}, {48000, Settings::Spell(), 61}, {48000, Settings::Read(), 50},
        {96000, Settings::Math(), 152}, {96000, Settings::Spell(), 119}, {96000, Settings::Read(), 97},
        {9000, Settings::Spell(), 0}};
    for (const Case& c : cases) {
        TestSupport::TestElementHost host;
        CompuSpeak::LpcAnalyzer analyzer(1, 8192, c.settings, c.rate);
        EXPECT_EQ(analyzer.latencyForSettings(c.settings), c.latency) << c.rate << " Hz, " << c.settings.processingRate;
        host.ReserveScratch(analyzer.getScratchSize());

        // A smooth pulse well inside the processing band, before the first analysis replaces the result.
        std::vector<float> pulse(600, 0.0f);
        // Wide enough to stay well inside the processing band.
        const double sigma = 2.0 * c.rate / c.settings.processingRate;
        for (size_t i = 0; i < pulse.size(); ++i)
            pulse[i] = float(std::exp(-0.5 * std::pow((double(i) - 100.0) / sigma, 2.0)));
        for (const uint32_t block : {1u, 37u, 8192u}) {
            analyzer.reset();
            makeTransparent(analyzer);
            const std::vector<float> out = run(analyzer, host, std::vector<float>(pulse.size(), 0.0f), pulse, block);
            EXPECT_NEAR(delayOf(pulse, out, 300), double(c.latency), 0.1)
                << c.rate << " Hz, " << c.settings.processingRate << " Hz model, block " << block;
        }
    }
}

TEST(LpcAnalyzer, BlockSizeDoesNotChangeTheOutput)
{
    const auto frames = uint32_t(0.5 * 44100);
    const std::vector<float> voice = sawtooth(frames, 140.0, 44100.0);
    const std::vector<float> carrier = whiteNoise(frames, 4);
    std::vector<float> reference;
    // One channel: with several, the noise of a segment is drawn channel after channel, so the split of
    // segments decides which channel gets which draws. Blocks of the largest size move the converter's
    // kept carrier back to the start of its buffers every block; smaller ones let it move along and go
    // back only now and then, at points that differ with the size.
    for (const uint32_t block : {8192u, 37u, 1u}) {
        TestSupport::TestElementHost host;
        CompuSpeak::LpcAnalyzer analyzer(1, 8192, Settings::Spell(), 44100.0f);
        analyzer.setGlideTime(0.02f);
        analyzer.setCoefficientSmoothingTime(0.005f);
        analyzer.setBatsAmount(0.3f);
        host.ReserveScratch(analyzer.getScratchSize());
        const std::vector<float> out = run(analyzer, host, voice, carrier, block);
        EXPECT_EQ(analyzer.getAnalysedFrames(), 22u); // 0.5 s in frames of 200 / 9000 s
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference) << "block " << block;
    }
}

TEST(LpcAnalyzer, ChannelsThatMatchForAWhileSoundAsIfEachHadRunThroughout)
{
    // A stereo carrier whose channels are one signal, then two, then one again (a new one), then two
    // once more: the shared conversion of the matching stretches, and each channel taking up its own
    // again, must give what every channel converting its own carrier gives, bit for bit.
    constexpr float kRate = 48000.0f;
    const auto stretch = uint32_t(0.3 * kRate);
    const std::vector<float> voice = sawtooth(4 * stretch, 140.0, kRate);
    std::vector<std::vector<float>> carrier(2, whiteNoise(4 * stretch, 5));
    const std::vector<float> other = whiteNoise(4 * stretch, 6), again = whiteNoise(4 * stretch, 7);
    for (uint32_t i = stretch; i < 2 * stretch; ++i)
        carrier[1][i] = other[i];
    for (uint32_t i = 2 * stretch; i < 3 * stretch; ++i)
        carrier[0][i] = carrier[1][i] = again[i];
    for (uint32_t i = 3 * stretch; i < 4 * stretch; ++i)
        carrier[1][i] = -carrier[0][i];
    // Blocks of 37 part and join the channels within a block; blocks of 2000 move the kept carrier back
    // to the start of its buffers every other block.
    for (const Settings settings : {Settings::Math(), Settings::Read()})
        for (const uint32_t block : {64u, 37u, 2000u}) {
            std::vector<std::vector<float>> outs[2] = {carrier, carrier};
            for (const bool share : {true, false}) {
                TestSupport::TestElementHost host;
                CompuSpeak::LpcAnalyzer analyzer(2, 2048, settings, kRate);
                analyzer.shareMatchingChannels(share);
                analyzer.reset();
                host.ReserveScratch(analyzer.getScratchSize());
                runInPlace(analyzer, host, voice, outs[share ? 0 : 1], block);
            }
            for (uint32_t c = 0; c < 2; ++c)
                EXPECT_EQ(outs[0][c], outs[1][c])
                    << settings.processingRate << " Hz, block " << block << ", channel " << c;
        }
}

TEST(LpcAnalyzer, ImposesTheVoiceFormantOnTheCarrier)
{
    for (const Settings settings : {Settings::Math(), Settings::Spell(), Settings::Read()}) {
        const auto frames = uint32_t(1.0 * 44100);
        TestSupport::TestElementHost host;
        CompuSpeak::LpcAnalyzer analyzer(1, 8192, settings, 44100.0f);
        analyzer.setGainSmoothingTime(0.005f);
        analyzer.setCoefficientSmoothingTime(0.005f);
        host.ReserveScratch(analyzer.getScratchSize());
        // Threshold 0 keeps every frame voiced, so the carrier itself is the excitation.
        const std::vector<float> out
            = run(analyzer, host, resonantNoise(frames, 1000.0, 44100.0, 21), whiteNoise(frames, 22), 512);
        const size_t settled = 8820;
        EXPECT_NEAR(spectralPeakHz(out, 44100.0, settled, 300.0, 3000.0), 1000.0, 100.0) << settings.processingRate;
        EXPECT_GT(powerAt(out, 1000.0, 44100.0, settled), 30.0 * powerAt(out, 2500.0, 44100.0, settled));
    }
}

TEST(LpcAnalysisSetup, VoicingFollowsTheThreshold)
{
    CompuSpeak::LpcAnalysisSetup setup;
    setup.Build(200, 10, 9000.0f, 80.0f, 350.0f);
    EXPECT_EQ(setup.minLag, 26u);
    EXPECT_EQ(setup.maxLag, 113u);
    const std::vector<float> tone = sawtooth(200, 150.0, 9000.0);
    const std::vector<float> silence(200, 0.0f);
    struct Case {
        const std::vector<float>* frame;
        float threshold;
        bool voiced;
        uint32_t lag;
    };
    for (const Case c : {Case{&tone, 0.3f, true, 60}, {&tone, 1.0f, false, 0}, {&silence, 0.0f, true, 26},
             {&silence, 0.3f, false, 0}}) {
        CompuSpeak::LpcFrameResult result;
        result.coefficients.assign(10, 0.5f);
        std::vector<float> scratch(400);
        setup.voicingThreshold = c.threshold;
        setup.Analyse(c.frame->data(), scratch.data(), result);
        EXPECT_EQ(result.voiced, c.voiced) << c.threshold;
        EXPECT_EQ(result.pitchLag, c.lag) << c.threshold;
        if (c.frame == &silence) {
            EXPECT_EQ(result.gain, 0.0f);
            EXPECT_EQ(result.coefficients, std::vector<float>(10, 0.0f));
        }
    }
}

TEST(LpcAnalyzer, BitsAndBytesControls)
{
    TestSupport::TestElementHost host;
    CompuSpeak::LpcAnalyzer analyzer(1, 8192, Settings::Spell(), 9000.0f);
    host.ReserveScratch(analyzer.getScratchSize());
    EXPECT_EQ(analyzer.latencyForSettings(Settings::Spell()), 0u);
    EXPECT_GT(analyzer.latencyForSettings(Settings::Math()), 0u);

    // "Bytes" at its top holds each analysis for 0.4 s: one frame in 19 is analysed.
    analyzer.setFrameHold(0.4f);
    EXPECT_EQ(analyzer.getHoldFrames(), 18u);
    run(analyzer, host, sawtooth(38 * 200, 150.0, 9000.0), whiteNoise(38 * 200, 1), 333);
    EXPECT_EQ(analyzer.getAnalysedFrames(), 2u);

    analyzer.setBitsDecay(0.0f);
    EXPECT_EQ(analyzer.getBitsRateFactor(), 1.0f);
    analyzer.setBitsDecay(5.0f);
    EXPECT_NEAR(analyzer.getBitsRateFactor(), 1.0f / 32.0f, 0.002f);

    // At 1/32 of the rate each held value lasts about 32 samples.
    analyzer.setBitsPosition(1);
    analyzer.setFrameHold(0.0f);
    analyzer.reset();
    const std::vector<float> out = run(analyzer, host, sawtooth(9000, 150.0, 9000.0), whiteNoise(9000, 2), 512);
    uint32_t changes = 0;
    for (size_t i = 4500; i < out.size(); ++i)
        changes += out[i] != out[i - 1] ? 1 : 0;
    EXPECT_NEAR(4500.0 / changes, 32.0, 2.0);
}

TEST(LpcAnalyzer, ProcessesWithoutTouchingTheHeap)
{
    TestSupport::TestElementHost host;
    CompuSpeak::LpcAnalyzer analyzer(2, 8192, Settings::Read(), 48000.0f);
    host.ReserveScratch(analyzer.getScratchSize());
    const std::vector<float> voice = sawtooth(20000, 120.0, 48000.0);
    const std::vector<float> carrier = whiteNoise(20000, 3);
    std::vector<std::vector<float>> io(2, carrier);
    runInPlace(analyzer, host, voice, io, 8192);
    TestSupport::AllocationCounter counter;
    runInPlace(analyzer, host, voice, io, 8192);
    runInPlace(analyzer, host, voice, io, 1);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
}
