#include "dsp/voice/modes/TalkboxDctProcessor.h"

#include "VoiceModeSignals.h"
#include "dsp/voice/modes/ScratchBlocks.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using DSP::TalkboxDctProcessor;
using namespace VoiceModeSignals;

namespace {

constexpr float kRate = 44100.0f;
const float kPlus24dB = float(std::exp(2.763102));
const float kMinus24dB = float(std::exp(-2.763102));

/// Runs a mono voice and a stereo carrier (both channels the same signal) through the stage in blocks.
std::vector<float> run(TalkboxDctProcessor& stage, const std::vector<float>& voice, const std::vector<float>& carrier,
    uint32_t block, std::vector<float>* secondChannel = nullptr)
{
    std::vector<float> left(carrier), right(carrier);
    for (size_t at = 0; at < voice.size(); at += block) {
        const auto n = uint32_t(std::min<size_t>(block, voice.size() - at));
        float* io[2] = {left.data() + at, right.data() + at};
        const float* v[1] = {voice.data() + at};
        const DSP::MultichannelBufferView<float> ioView(2, n, io);
        stage.process(ioView, DSP::MultichannelBufferView<const float>(1, n, v),
            DSP::MultichannelBufferView<const float>(ioView));
    }
    if (secondChannel)
        *secondChannel = right;
    return left;
}

/// Runs a mono voice and a stereo carrier through the stage in blocks, calling beforeCall(call, at, frames)
/// before each call; gives both channels, the left one first.
template <typename BeforeCall>
std::vector<float> playStereo(TalkboxDctProcessor& stage, const std::vector<float>& voice, std::vector<float> left,
    std::vector<float> right, uint32_t block, BeforeCall beforeCall)
{
    const auto frames = uint32_t(voice.size());
    uint32_t call = 0;
    for (uint32_t at = 0; at < frames; at += block, ++call) {
        const auto n = std::min(block, frames - at);
        beforeCall(call, at, n);
        float* io[2] = {left.data() + at, right.data() + at};
        const float* v[1] = {voice.data() + at};
        const DSP::MultichannelBufferView<float> ioView(2, n, io);
        stage.process(ioView, DSP::MultichannelBufferView<const float>(1, n, v),
            DSP::MultichannelBufferView<const float>(ioView));
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

/// Appends `part` to the voice at `level` RMS.
void appendAtLevel(std::vector<float>& voice, const std::vector<float>& part, double level)
{
    const double scale = level / rms(part, 0, part.size());
    for (const float x : part)
        voice.push_back(float(x * scale));
}

/// A stage that passes its carrier unchanged: no envelope, the carrier's own level, no sibilance band.
void makeTransparent(TalkboxDctProcessor& stage)
{
    stage.setEnvelopeDepth(0.0f);
    stage.setLevelFollowsVoice(false);
    stage.setSibilanceFrequency(1e9f);
}

} // namespace

TEST(TalkboxDctProcessor, ReportsItsTransformSizeAsLatency)
{
    struct Case {
        float rate;
        int32_t shift;
        uint32_t latency;
    };
    for (const Case c : {Case{44100, 0, 2048}, {44100, 2, 512}, {48000, 0, 2048}, {48000, 2, 512}, {96000, 0, 4096},
             {96000, 2, 1024}}) {
        TalkboxDctProcessor stage(c.rate, 2, 8192);
        EXPECT_EQ(stage.latencySamples(c.shift), c.latency) << c.rate << " Hz, shift " << c.shift;
        stage.setLatencyShift(c.shift);
        EXPECT_EQ(uint32_t(stage.getFFTSize()), c.latency);
        EXPECT_EQ(stage.getHop() * 8, stage.getFFTSize());
    }
}

TEST(TalkboxDctProcessor, DelaysTheCarrierByExactlyItsLatency)
{
    for (const int32_t shift : {0, 2}) {
        for (const uint32_t block : {1u, 37u, 8192u}) {
            TalkboxDctProcessor stage(kRate, 2, 8192);
            stage.setLatencyShift(shift);
            makeTransparent(stage);
            const uint32_t latency = stage.latencySamples(shift);
            std::vector<float> carrier(8192, 0.0f);
            carrier[300] = 1.0f;
            const std::vector<float> voice = whiteNoise(8192, 3);
            const std::vector<float> out = run(stage, voice, carrier, block);
            const auto peak = size_t(std::max_element(out.begin(), out.end(), [](float a, float b) {
                return std::fabs(a) < std::fabs(b);
            }) - out.begin());
            EXPECT_EQ(peak, 300 + latency) << "shift " << shift << ", block " << block;
            EXPECT_NEAR(out[peak], 1.0f, 1e-3f);
            for (size_t i = 0; i < out.size(); ++i) {
                if (i != peak) {
                    ASSERT_NEAR(out[i], 0.0f, 1e-3f) << "at " << i;
                }
            }
        }
    }
}

TEST(TalkboxDctProcessor, PutsTheVoiceFormantOnANoiseCarrierAndShiftsIt)
{
    const auto frames = uint32_t(1.5 * kRate);
    const std::vector<float> voice = resonantNoise(frames, 1000.0, kRate, 11);
    const std::vector<float> carrier = whiteNoise(frames, 12);
    const auto settled = size_t(0.4 * kRate);

    std::vector<float> reference;
    for (const uint32_t block : {8192u, 37u, 1u}) {
        TalkboxDctProcessor stage(kRate, 2, 8192);
        std::vector<float> second;
        const std::vector<float> out = run(stage, voice, carrier, block, &second);
        if (reference.empty()) {
            reference = out;
            EXPECT_NEAR(spectralPeakHz(out, kRate, settled, 400.0, 3500.0), 1000.0, 150.0);
            EXPECT_GT(powerAt(out, 1000.0, kRate, settled), 30.0 * powerAt(out, 3000.0, kRate, settled));
            EXPECT_EQ(out, second) << "equal carrier channels stay equal";
        } else {
            EXPECT_EQ(out, reference) << "block " << block;
        }
    }

    // "Shift" at its top is +12 semitones: the formant an octave up.
    TalkboxDctProcessor shifted(kRate, 2, 8192);
    shifted.setShift(12.0f);
    const std::vector<float> up = run(shifted, voice, carrier, 512);
    EXPECT_NEAR(spectralPeakHz(up, kRate, settled, 400.0, 3500.0), 2000.0, 250.0);
}

TEST(TalkboxDctProcessor, AConsonantAfterALouderVowelTakesItsOwnColourAtOnce)
{
    // A vowel's formant at 500 Hz, then a hiss at 4 kHz 20 dB quieter, as an "s" follows a vowel.
    const auto vowelFrames = uint32_t(0.4 * kRate), hissFrames = uint32_t(0.2 * kRate);
    std::vector<float> voice = resonantNoise(vowelFrames, 500.0, kRate, 21);
    const double vowelLevel = rms(voice, 0, voice.size());
    appendAtLevel(voice, resonantNoise(hissFrames, 4000.0, kRate, 22, 0.98), 0.1 * vowelLevel);
    const std::vector<float> carrier = whiteNoise(uint32_t(voice.size()), 23);

    TalkboxDctProcessor stage(kRate, 1, 8192);
    const std::vector<float> out = run(stage, voice, carrier, 512);
    // From 20 ms into the hiss on (past the analysis window's reach back into the vowel), in the output's time.
    const size_t latency = stage.latencySamples(0);
    for (const double ms : {20.0, 40.0, 60.0}) {
        const size_t at = vowelFrames + latency + size_t(ms / 1000.0 * kRate);
        const double hissBand = powerAt(out, 4000.0, kRate, at, 512);
        const double vowelBand = powerAt(out, 500.0, kRate, at, 512);
        EXPECT_GT(hissBand, 3.0 * vowelBand) << ms << " ms into the hiss";
    }
}

TEST(TalkboxDctProcessor, AStopsClosureStaysQuietAndABurstDoesNotComeEarly)
{
    // A vowel, 30 ms of closure, a burst: as "pound key" gives them. Through the stage the closure is to keep
    // its hole and the burst to start on time, not to be filled or led in by its neighbours.
    const auto vowelFrames = uint32_t(0.3 * kRate), gapFrames = uint32_t(0.03 * kRate);
    std::vector<float> voice = resonantNoise(vowelFrames, 500.0, kRate, 31);
    const double vowelLevel = rms(voice, 0, voice.size());
    voice.resize(voice.size() + gapFrames, 0.0f);
    const size_t burstAt = voice.size();
    appendAtLevel(voice, resonantNoise(vowelFrames, 2500.0, kRate, 32, 0.9), vowelLevel);
    const std::vector<float> carrier = whiteNoise(uint32_t(voice.size()), 33);

    TalkboxDctProcessor stage(kRate, 1, 8192);
    const std::vector<float> out = run(stage, voice, carrier, 512);
    const size_t latency = stage.latencySamples(0);
    const size_t ms = size_t(kRate / 1000.0f);
    const double vowel = rms(out, latency + vowelFrames - 100 * ms, latency + vowelFrames - 20 * ms);
    // The closure's middle 10 ms.
    const size_t gapMiddle = latency + vowelFrames + gapFrames / 2;
    const double closure = rms(out, gapMiddle - 5 * ms, gapMiddle + 5 * ms);
    EXPECT_LT(closure, vowel * 0.05) << "closure " << 20.0 * std::log10(closure / vowel) << " dB under the vowel";
    // 8 ms to 3 ms before the burst: still the closure.
    const double lead = rms(out, latency + burstAt - 8 * ms, latency + burstAt - 3 * ms);
    const double burstOut = rms(out, latency + burstAt + 20 * ms, latency + burstAt + 100 * ms);
    EXPECT_LT(lead, burstOut * 0.25) << "lead-in " << 20.0 * std::log10(lead / burstOut) << " dB under the burst";
}

TEST(TalkboxDctProcessor, LifterFollowsTheVoicePitchAndFallsBackTo200Hz)
{
    TalkboxDctProcessor stage(kRate, 1, 8192);
    const std::vector<float> carrier = whiteNoise(22050, 5);
    run(stage, std::vector<float>(22050, 0.0f), carrier, 256);
    EXPECT_FLOAT_EQ(stage.getLastPitchHz(), 200.0f);
    EXPECT_EQ(stage.getLastCutoff(), 221); // 44100 / 200 Hz

    run(stage, sawtooth(22050, 150.0, kRate), carrier, 256);
    EXPECT_NEAR(stage.getLastPitchHz(), 150.0f, 3.0f);
    EXPECT_NEAR(stage.getLastCutoff(), 294, 5);
}

TEST(TalkboxDctProcessor, LevelMatchStaysWithinItsLimits)
{
    struct Case {
        float voiceLevel;
        float carrierLevel;
        float expectedGain;
    };
    // A silent voice pulls the carrier down to the floor; a loud voice on a faint carrier meets the ceiling.
    for (const Case c : {Case{0.0f, 0.3f, kMinus24dB}, {0.5f, 1e-4f, kPlus24dB}}) {
        TalkboxDctProcessor stage(kRate, 1, 8192);
        stage.setGainCeiling({kPlus24dB, true});
        stage.setGainFloor({kMinus24dB, true});
        run(stage, whiteNoise(16384, 1, c.voiceLevel), whiteNoise(16384, 2, c.carrierLevel), 512);
        EXPECT_FLOAT_EQ(stage.getLastGain(0), c.expectedGain) << c.voiceLevel << " on " << c.carrierLevel;
    }
}

TEST(TalkboxDctProcessor, SwitchesLatencyWithoutTouchingTheHeap)
{
    TalkboxDctProcessor stage(kRate, 2, 8192);
    std::vector<float> left = whiteNoise(4096, 7), right = whiteNoise(4096, 8);
    const std::vector<float> voice = whiteNoise(4096, 9);
    float* io[2] = {left.data(), right.data()};
    const float* v[1] = {voice.data()};
    const DSP::MultichannelBufferView<float> ioView(2, 4096, io);
    const DSP::MultichannelBufferView<const float> voiceView(1, 4096, v);
    stage.process(ioView, voiceView, DSP::MultichannelBufferView<const float>(ioView));

    TestSupport::AllocationCounter counter;
    for (const int32_t shift : {2, 0, 2}) {
        stage.setLatencyShift(shift);
        stage.process(ioView, voiceView, DSP::MultichannelBufferView<const float>(ioView));
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
    EXPECT_EQ(stage.getFFTSize(), 512);
}

TEST(TalkboxDctProcessor, SpreadsEachFramesStepsOverTheCallsOfSmallBlocks)
{
    struct Case {
        float rate;
        uint32_t block;
    };
    // At these rates the tracker's window ends a block or more before the hop does, so no call of these
    // sizes takes more than one of a frame's three steps.
    for (const Case c : {Case{44100, 64}, {48000, 64}, {48000, 32}, {96000, 64}, {96000, 128}}) {
        TalkboxDctProcessor stage(c.rate, 2, 8192);
        const auto hop = uint32_t(stage.getHop());
        const uint32_t hops = 24;
        const std::vector<float> voice = sawtooth(hops * hop, 180.0, c.rate);
        std::vector<float> left = whiteNoise(hops * hop, 4), right = left;
        TalkboxDctProcessor::FrameSteps total;
        uint32_t busiest = 0;
        for (uint32_t at = 0; at < hops * hop; at += c.block) {
            float* io[2] = {left.data() + at, right.data() + at};
            const float* v[1] = {voice.data() + at};
            const DSP::MultichannelBufferView<float> ioView(2, c.block, io);
            stage.process(ioView, DSP::MultichannelBufferView<const float>(1, c.block, v),
                DSP::MultichannelBufferView<const float>(ioView));
            const TalkboxDctProcessor::FrameSteps steps = stage.lastCallSteps();
            busiest = std::max(busiest, steps.pitch + steps.voice + steps.shaping);
            total.pitch += steps.pitch;
            total.voice += steps.voice;
            total.shaping += steps.shaping;
        }
        EXPECT_EQ(busiest, 1u) << c.rate << " Hz, blocks of " << c.block;
        EXPECT_EQ(total.pitch, hops) << c.rate << " Hz, blocks of " << c.block;
        EXPECT_EQ(total.voice, hops) << c.rate << " Hz, blocks of " << c.block;
        // The last hop's frame is shaped by the call after the run.
        EXPECT_EQ(total.shaping, hops - 1) << c.rate << " Hz, blocks of " << c.block;
    }
}

TEST(TalkboxDctProcessor, SpreadingAFramesStepsChangesNoSample)
{
    const uint32_t frames = 30000;
    const std::vector<float> low = sawtooth(frames, 140.0, kRate), high = sawtooth(frames, 310.0, kRate);
    std::vector<float> voice(frames);
    for (uint32_t i = 0; i < frames; ++i)
        voice[i] = (i / 5000) % 2 == 0 ? low[i] : high[i];
    const std::vector<float> carrier = whiteNoise(frames, 21);
    // Settings move between calls, a reset and two latency switches come midway: the frame waiting to
    // be shaped keeps the settings of the call that completed its hop, and is dropped with the stream.
    const auto play = [&](uint32_t block, bool spread) {
        TalkboxDctProcessor stage(kRate, 2, 8192);
        stage.setSpreadsFrame(spread);
        return playStereo(stage, voice, carrier, carrier, block, [&](uint32_t call, uint32_t at, uint32_t n) {
            stage.setShift(call % 3 == 0 ? 0.0f : float(call % 7) - 3.0f);
            stage.setEnvelopeDepth(call % 5 == 0 ? 100.0f : 40.0f + float(call % 4) * 10.0f);
            stage.setSibilanceFrequency(2000.0f + 500.0f * float(call % 6));
            stage.setSibilanceGain(call % 2 == 0 ? 1.0f : 0.25f);
            stage.setLevelFollowsVoice(call % 4 != 1);
            stage.setGainCeiling({2.0f + float(call % 3), call % 2 == 0});
            stage.setGainFloor({0.1f, call % 3 == 0});
            if (at / 7000 != (at + n) / 7000)
                stage.Reset();
            if (at / 11000 != (at + n) / 11000)
                stage.setLatencyShift(stage.getLatencyShift() == 0 ? 2 : 0);
        });
    };
    for (const uint32_t block : {1u, 32u, 64u, 77u, 256u, 1000u})
        EXPECT_EQ(play(block, true), play(block, false)) << "blocks of " << block;
}

TEST(TalkboxDctProcessor, ShapingAlikeCarriersOnceChangesNoSample)
{
    const uint32_t frames = 30000;
    const std::vector<float> voice = sawtooth(frames, 180.0, kRate);
    const std::vector<float> left = whiteNoise(frames, 5), other = whiteNoise(frames, 6);
    // The channels part in the middle and meet again: after they meet, the frames still overlap what
    // came before, so the channels stay apart in the stage until that has passed. While they are alike
    // the sharing is switched off for a stretch, the stage is reset, and its latency changes.
    std::vector<float> right(left);
    std::copy(other.begin() + 8000, other.begin() + 16000, right.begin() + 8000);
    const auto play = [&](uint32_t block, bool share) {
        TalkboxDctProcessor stage(kRate, 2, 8192);
        stage.setSharesAlikeCarriers(share);
        return playStereo(stage, voice, left, right, block, [&](uint32_t call, uint32_t at, uint32_t n) {
            stage.setLevelFollowsVoice(call % 4 != 1);
            stage.setEnvelopeDepth(call % 3 == 0 ? 100.0f : 60.0f);
            if (share)
                stage.setSharesAlikeCarriers(at < 4000 || at >= 6000);
            if (at / 24000 != (at + n) / 24000)
                stage.Reset();
            if (at / 27000 != (at + n) / 27000)
                stage.setLatencyShift(2);
        });
    };
    for (const uint32_t block : {64u, 256u, 1000u}) {
        const std::vector<float> shared = play(block, true), plain = play(block, false);
        ASSERT_EQ(shared.size(), plain.size());
        EXPECT_EQ(std::memcmp(shared.data(), plain.data(), shared.size() * sizeof(float)), 0) << "blocks of " << block;
    }
}

TEST(TalkboxDctProcessor, WorkInScratchChangesNoSampleAndKeepsToItsShare)
{
    // One stage works in its own memory, the other in scratch behind a block that a caller holds: the
    // scratch comes out as NaN, so a value the stage left there for a later call would show; the held
    // block carries a pattern the stage must leave alone; and the reservation is the held block and the
    // stage's figure, so that taking more would go to the heap.
    const uint32_t frames = 30000;
    const std::vector<float> voice = sawtooth(frames, 160.0, kRate);
    const std::vector<float> left = whiteNoise(frames, 8), other = whiteNoise(frames, 9);
    std::vector<float> right(left);
    std::copy(other.begin() + 9000, other.begin() + 18000, right.begin() + 9000);
    constexpr uint32_t kHeldFloats = 37;
    constexpr float kPattern = 0.625f;
    for (const uint32_t block : {32u, 64u, 77u, 256u, 1000u}) {
        TalkboxDctProcessor own(kRate, 2, 8192), lent(kRate, 2, 8192);
        TestSupport::TestElementHost host;
        host.SetPoisonScratch(true);
        host.ReserveScratch(DSP::ScratchRuns::RunBytes(kHeldFloats) + lent.GetScratchSize());
        const auto shift = [](TalkboxDctProcessor& stage, uint32_t call, uint32_t at, uint32_t n) {
            stage.setShift(call % 3 == 0 ? 0.0f : 2.0f);
            if (at / 20000 != (at + n) / 20000)
                stage.setLatencyShift(2);
        };
        const std::vector<float> plain = playStereo(
            own, voice, left, right, block, [&](uint32_t call, uint32_t at, uint32_t n) { shift(own, call, at, n); });

        std::vector<float> l(left), r(right);
        uint32_t damaged = 0, leftInUse = 0;
        std::size_t allocations = 0;
        for (uint32_t at = 0, call = 0; at < frames; at += block, ++call) {
            const uint32_t n = std::min(block, frames - at);
            shift(lent, call, at, n);
            const DSP::ScratchFloats held(host, kHeldFloats, 0, false);
            std::fill_n(held.Data(), kHeldFloats, kPattern);
            float* io[2] = {l.data() + at, r.data() + at};
            const float* v[1] = {voice.data() + at};
            const DSP::MultichannelBufferView<float> ioView(2, n, io);
            {
                TestSupport::AllocationCounter counter;
                lent.process(ioView, DSP::MultichannelBufferView<const float>(1, n, v),
                    DSP::MultichannelBufferView<const float>(ioView), &host);
                allocations += counter.allocations();
            }
            damaged += uint32_t(
                std::count_if(held.Data(), held.Data() + kHeldFloats, [](float x) { return x != kPattern; }));
            leftInUse += host.GetScratchBytesInUse() != DSP::ScratchRuns::RunBytes(kHeldFloats);
        }
        l.insert(l.end(), r.begin(), r.end());
        ASSERT_EQ(l.size(), plain.size());
        EXPECT_EQ(std::memcmp(l.data(), plain.data(), l.size() * sizeof(float)), 0) << "blocks of " << block;
        EXPECT_EQ(damaged, 0u) << "blocks of " << block;
        EXPECT_EQ(leftInUse, 0u) << "blocks of " << block;
        EXPECT_EQ(allocations, 0u) << "blocks of " << block;
    }
}
