#include "dsp/voice/GranularSynthLent.h"
#include "dsp/voice/GranularSynthPSOLA.h"

#include "dsp/voice/Aperiodicity.h"
#include "dsp/voice/BandLimitedSaw.h"
#include "dsp/voice/FormantMeasurement.h"
#include "dsp/voice/PeriodMeasurement.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

using namespace DSP::Synapse;

namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kMinLag = 73; // 48000 / 650
constexpr uint32_t kMaxLag = 1066; // 48000 / 45
constexpr uint32_t kRingLength = 48000;
constexpr uint32_t kBlock = 256;

/// Drives an engine as the element does: each sample is written to the ring, then the engine ticks at
/// the newest sample; each block is rendered at its end.
struct EngineRun {
    EngineRun()
        : ring(kRingLength, 0.0f)
    {
    }

    std::vector<float> run(GranularSynth& engine, const std::vector<float>& input, float periodSamples,
        float clarity = 1.0f, uint32_t voices = 1)
    {
        std::vector<float> output;
        std::vector<std::vector<float>> buffers(voices, std::vector<float>(block));
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back(b.data());
        output.reserve(input.size());
        for (size_t start = 0; start < input.size(); start += block) {
            const uint32_t frames = uint32_t(std::min<size_t>(block, input.size() - start));
            TestSupport::AllocationCounter counter;
            for (uint32_t i = 0; i < frames; ++i) {
                if (beforeTick)
                    beforeTick(start + i);
                ring[pos] = input[start + i];
                engine.setPeriod(periodSamples);
                engine.setClarity(clarity);
                engine.tick(pos);
                pos = (pos + 1) % kRingLength;
            }
            engine.render(frames, pointers.data());
            engineAllocations += counter.allocations();
            output.insert(output.end(), buffers[0].begin(), buffers[0].begin() + frames);
        }
        return output;
    }

    std::vector<float> ring;
    uint32_t pos = 0;
    size_t engineAllocations = 0;
    uint32_t block = kBlock;
    /// Called with each sample's index before the engine ticks at it, as the element changes a voice
    /// between any two samples of a block.
    std::function<void(size_t)> beforeTick;
};

/// A vowel-like tone: a pulse train at f0 through two resonances (700 and 1200 Hz).
std::vector<float> vowel(double f0, size_t frames)
{
    std::vector<float> out(frames);
    double y1[2] = {0, 0}, y2[2] = {0, 0};
    const double formants[2] = {700, 1200}, bandwidths[2] = {80, 100};
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        phase += f0 / kRate;
        double x = 0;
        if (phase >= 1) {
            phase -= 1;
            x = 1;
        }
        double sum = 0;
        for (int k = 0; k < 2; ++k) {
            const double r = std::exp(-std::numbers::pi * bandwidths[k] / kRate);
            const double c = 2 * r * std::cos(2 * std::numbers::pi * formants[k] / kRate);
            const double y = x + c * y1[k] - r * r * y2[k];
            y2[k] = y1[k];
            y1[k] = y;
            sum += y * (k == 0 ? 1.0 : 0.5);
        }
        out[i] = float(0.05 * sum);
    }
    return out;
}

using VoiceTests::periodOf;

/// The strongest resonance below 2 kHz of an order-12 linear-prediction envelope.
double firstFormantOf(const std::vector<float>& x, size_t from, size_t count)
{
    return VoiceTests::strongestResonanceHz(x, from, count, 12, kRate, 300, 2000);
}

template <typename Engine> void prepareVoice(Engine& engine, float ratio, float delay)
{
    engine.setVoiceActive(0, true);
    engine.setVoiceGain(0, 1.0f);
    engine.setVoicePitchRatio(0, ratio);
    engine.setVoiceDelay(0, delay);
}

/// Every voice's output of an engine of `ratios.size()` voices over `input`, rendered in blocks of `block`.
/// Each voice goes on and off at the samples of its `switches`, in turn and starting off, unless `alone` is
/// another voice (0 or more): then it stays off. `readings(engine, at)` gives the tracker's readings before
/// the tick of sample `at`; `setUp(engine)` goes first.
template <class SetUp, class Readings>
std::vector<std::vector<float>> renderSwitched(const std::vector<float>& input, const std::vector<float>& ratios,
    const std::vector<size_t>* switches, int alone, uint32_t block, SetUp setUp, Readings readings)
{
    const uint32_t voices = uint32_t(ratios.size());
    std::vector<float> ring(kRingLength, 0.0f);
    GranularSynthLent engine(ring, voices, kMinLag, kMaxLag, 4800.0f);
    setUp(engine);
    for (uint32_t v = 0; v < voices; ++v) {
        engine.setVoiceGain(v, 1.0f);
        engine.setVoicePitchRatio(v, ratios[v]);
    }
    std::vector<std::vector<float>> out(voices, std::vector<float>(input.size()));
    std::vector<float*> pointers(voices);
    std::vector<size_t> next(voices);
    for (size_t start = 0; start < input.size(); start += block) {
        const uint32_t frames = uint32_t(std::min<size_t>(block, input.size() - start));
        for (uint32_t v = 0; v < voices; ++v)
            pointers[v] = out[v].data() + start;
        for (uint32_t i = 0; i < frames; ++i) {
            const size_t at = start + i;
            for (uint32_t v = 0; v < voices; ++v)
                if (alone < 0 || int(v) == alone)
                    while (next[v] < switches[v].size() && switches[v][next[v]] == at)
                        engine.setVoiceActive(v, ++next[v] % 2 == 1);
            ring[at % kRingLength] = input[at];
            readings(engine, at);
            engine.tick(uint32_t(at % kRingLength));
        }
        engine.render(frames, pointers.data());
    }
    return out;
}

} // namespace

TEST(GranuleMarker, MarksTheSamePointOfEveryPeriodOfASteadyTone)
{
    // Bright tones whose periods are no whole number of samples: the peak falls somewhere else between
    // samples in each period, and grains cut at marks that follow it differ from one period to the next.
    // The harmonics reach 15 to 21 kHz; a tenth of a sample between marks is heard as noise. Each tone
    // is marked once in a ring that holds all of it, and once in a ring that ends just after one of those
    // marks, in its last half sample, so that the marker goes round the ring's end from there.
    struct Case {
        double hz;
        int harmonics;
    };
    DSP::Resampler reader;
    reader.Init(false, 8.0f, 1.0f, 1.0f);
    for (const Case c : {Case{948.6, 22}, Case{770.5, 26}, Case{229.1, 80}, Case{128.6, 120}}) {
        const double period = kRate / c.hz;
        const auto tone = VoiceTests::bandLimitedSaw(kRingLength, c.hz, kRate, 0.3, c.harmonics);
        // The largest distance of a mark from a period after the previous one, once a quarter of the tone
        // has passed, and the first mark after that whose fraction lies in the upper half.
        const auto mark = [&](uint32_t ringLength, float& lateHalfMark) {
            std::vector<float> ring(ringLength, 0.0f);
            GranuleMarker marker;
            marker.reset(40, kMaxLag);
            double worst = 0;
            lateHalfMark = 0;
            for (uint32_t i = 0; i < kRingLength; ++i) {
                ring[i % ringLength] = tone[i];
                const float before = marker.lastMark();
                marker.advance(ring.data(), ringLength, i % ringLength, float(period), reader);
                if (i > kRingLength / 4 && marker.lastMark() != before) {
                    worst = std::max(worst, std::abs(marker.markSpacing() - period));
                    const float m = marker.lastMark();
                    if (lateHalfMark == 0 && m - std::floor(m) >= 0.5f)
                        lateHalfMark = m;
                }
            }
            return worst;
        };
        float lateHalfMark = 0;
        EXPECT_LT(mark(kRingLength, lateHalfMark), 0.03) << c.hz << " Hz";
        ASSERT_GT(lateHalfMark, 0.0f);
        float unused = 0;
        EXPECT_LT(mark(uint32_t(lateHalfMark) + 1, unused), 0.03) << c.hz << " Hz, round the ring's end";
    }
}

TEST(GranularSynthLent, PassesTheVoiceThroughAtUnityRatios)
{
    for (uint32_t quality : {0u, 2u}) {
        EngineRun host;
        GranularSynthLent engine(host.ring, 1, kMinLag, kMaxLag, 4800.0f);
        engine.setQuality(quality);
        prepareVoice(engine, 1.0f, 100.0f);
        const auto input = vowel(180, 24000);
        const auto output = host.run(engine, input, kRate / 180);
        // Copy grains of complementary halves sum to the input, delayed by the voice delay plus one.
        double error = 0, energy = 0;
        for (size_t i = 4000; i < output.size(); ++i) {
            error += std::pow(output[i] - input[i - 101], 2);
            energy += std::pow(input[i - 101], 2);
        }
        EXPECT_LT(error / energy, 1e-4) << "quality " << quality;
    }
}

// At unity every grain reads and windows whole steps from where it starts, so how the samples are cut
// into blocks changes nothing: the last sample of each window, and a grain that only waits out its
// lifetime, are the same in a block of one as in a block of hundreds.
TEST(GranularSynthLent, AVoiceAtUnitySoundsTheSameInBlocksOfAnySize)
{
    const auto input = vowel(180, 12000);
    for (uint32_t quality : {0u, 2u}) {
        std::vector<float> outputs[5];
        const uint32_t blocks[5] = {256, 1, 3, 32, 100};
        for (size_t b = 0; b < std::size(blocks); ++b) {
            EngineRun host;
            host.block = blocks[b];
            GranularSynthLent engine(host.ring, 1, kMinLag, kMaxLag, 4800.0f);
            engine.setQuality(quality);
            prepareVoice(engine, 1.0f, 100.0f);
            outputs[b] = host.run(engine, input, kRate / 180);
            if (b > 0) {
                EXPECT_EQ(outputs[b], outputs[0]) << "quality " << quality << ", blocks of " << blocks[b];
            }
        }
    }
}

// Check 11: a fifth up keeps the formant where it was, while the pitch moves by the ratio.
TEST(GranularSynthLent, ShiftsThePitchAndKeepsTheFormants)
{
    for (float ratio : {1.5f, 0.75f}) {
        EngineRun host;
        GranularSynthLent engine(host.ring, 1, kMinLag, kMaxLag, 4800.0f);
        prepareVoice(engine, ratio, 0.0f);
        engine.setVoiceFormantExponent(0, 0.0f);
        const double f0 = 160;
        const auto input = vowel(f0, 48000);
        const auto output = host.run(engine, input, float(kRate / f0));
        const double period = periodOf(output, 20000, 9600, 150, 600);
        EXPECT_NEAR(1200 * std::log2(kRate / period / (f0 * ratio)), 0.0, 10.0) << ratio;
        const double inputFormant = firstFormantOf(input, 24000, 9600);
        const double outputFormant = firstFormantOf(output, 24000, 9600);
        EXPECT_NEAR(outputFormant / inputFormant, 1.0, 0.1) << ratio << ": " << inputFormant << " -> " << outputFormant;
    }
}

// A delayed voice reads the period, clarity and hold of the time its mark was found, far back in the
// history. The readings held over each hop and set again at every sample, or set only where they change,
// give the same voice: the history keeps every sample's readings either way, across many laps of it.
TEST(GranularSynthLent, ADelayedVoiceReadsTheSameHistoryWhetherReadingsComeEverySampleOrOnlyWhenTheyChange)
{
    constexpr uint32_t kHop = 32;
    const auto input = vowel(180, 48000);
    auto reading = [](size_t i) {
        const size_t hop = i / kHop;
        return std::tuple{
            float(300.0 - 0.25 * double(hop % 400)), 0.5f + 0.5f * float(hop % 7) / 6.0f, hop / 10 % 2 == 1};
    };
    std::vector<float> outputs[2];
    for (int everySample = 0; everySample < 2; ++everySample) {
        std::vector<float> ring(kRingLength, 0.0f);
        GranularSynthLent engine(ring, 1, kMinLag, kMaxLag, 4800.0f);
        prepareVoice(engine, 1.12f, 3000.0f);
        std::vector<float> buffer(kBlock);
        float* pointers[1] = {buffer.data()};
        uint32_t pos = 0;
        for (size_t start = 0; start + kBlock <= input.size(); start += kBlock) {
            for (size_t i = start; i < start + kBlock; ++i) {
                ring[pos] = input[i];
                if (everySample == 1 || i % kHop == 0) {
                    const auto [period, clarity, held] = reading(i);
                    engine.setPeriod(period);
                    engine.setClarity(clarity);
                    engine.setPeriodHeld(held);
                }
                engine.tick(pos);
                pos = (pos + 1) % kRingLength;
            }
            engine.render(kBlock, pointers);
            outputs[everySample].insert(outputs[everySample].end(), buffer.begin(), buffer.end());
        }
    }
    ASSERT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 0.01f);
    size_t differing = 0;
    for (size_t i = 0; i < outputs[0].size(); ++i)
        differing += std::memcmp(&outputs[0][i], &outputs[1][i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
}

// Marks keep coming as the voice goes on, so the grains are cut from what it sings now: once it falls
// silent and the last grains cut from the note have ended, the shifted voice is silent too.
TEST(GranularSynthLent, GrainsAreCutFromWhatTheVoiceSingsNow)
{
    EngineRun host;
    GranularSynthLent engine(host.ring, 1, kMinLag, kMaxLag, 4800.0f);
    prepareVoice(engine, 1.2f, 0.0f);
    const auto sung = host.run(engine, vowel(140, 19200), float(kRate / 140));
    EXPECT_GT(*std::max_element(sung.begin() + 9600, sung.end()), 0.01f);
    const auto after = host.run(engine, std::vector<float>(24000, 0.0f), float(kRate / 140));
    EXPECT_TRUE(std::all_of(after.begin() + 12000, after.end(), [](float x) { return x == 0.0f; }));
}

TEST(GranularSynthLent, GrainsEndWithoutAClick)
{
    // A constant input makes any step in the grain windows visible as a jump in the output. Each case
    // leaves unity and comes back; in the second, long grains make the copy grain that continues them rise
    // more slowly than it falls.
    struct Case {
        float ratio;
        float formantRatio;
        float periodSamples;
    };
    for (auto c : {Case{1.37f, 1.1f, 211.3f}, Case{0.99f, 1.0f, 1590.0f}}) {
        EngineRun host;
        GranularSynthLent engine(host.ring, 1, kMinLag, kMaxLag, 4800.0f);
        prepareVoice(engine, c.ratio, 0.0f);
        engine.setVoiceFormantRatio(0, c.formantRatio);
        auto output = host.run(engine, std::vector<float>(24000, 0.5f), c.periodSamples, 0.8f);
        engine.setVoicePitchRatio(0, 1.0f);
        engine.setVoiceFormantRatio(0, 1.0f);
        const auto after = host.run(engine, std::vector<float>(24000, 0.5f), c.periodSamples, 0.8f);
        output.insert(output.end(), after.begin(), after.end());
        // And away from unity again: the shifted grains fade in while the last copy fades out.
        engine.setVoicePitchRatio(0, c.ratio);
        engine.setVoiceFormantRatio(0, c.formantRatio);
        const auto again = host.run(engine, std::vector<float>(24000, 0.5f), c.periodSamples, 0.8f);
        output.insert(output.end(), again.begin(), again.end());
        float largestStep = 0;
        for (size_t i = 12000; i < output.size(); ++i)
            largestStep = std::max(largestStep, std::fabs(output[i] - output[i - 1]));
        EXPECT_LT(largestStep, 0.05f) << c.ratio;
    }
}

// Windows weighed four samples at a time add what the plain loop adds, in every part of a window: the rise,
// the top, the fall, the very end of the table and past the end, at several read rates and lengths.
TEST(GrainWindow, WideStepsAddThePlainLoopsSamples)
{
    std::vector<float> table(GrainWindow::kTableLength);
    for (uint32_t i = 0; i < GrainWindow::kTableLength; ++i)
        table[i] = float(0.5 + 0.5 * std::cos(std::numbers::pi * (i + 0.5) / GrainWindow::kTableLength));
    struct Case {
        float length, rise, fall;
        double h0, rate;
        uint32_t n;
    };
    const Case cases[] = {
        {300.0f, 210.0f, 210.0f, 0.0, 1.0, 520}, // rise, top and fall of a shifted grain
        {500.0f, 500.0f, 200.0f, 3.25, 1.37, 600}, // a copy grain rising more slowly than it falls, read past its end
        {100.0f, 70.0f, 1023.0f, 1122.985, 1e-3, 37}, // the last stretch of the table, where its position is clamped
        {90.0f, 63.0f, 63.0f, 17.5, 0.75, 101}, // a grain read slower than real time, a remainder after the fours
        {40.0f, 28.0f, 28.0f, 0.0, 2.6, 3}, // fewer samples than one wide step
    };
    // Each case alone, and all of them as the runs of one call, two of them into the same samples.
    std::vector<std::vector<float>> ins, plains;
    std::vector<float> together(1200);
    for (uint32_t j = 0; j < together.size(); ++j)
        together[j] = 0.01f * float(j % 7);
    std::vector<float> apart = together;
    std::vector<WindowedRun> runs;
    uint32_t at = 0;
    for (const auto& c : cases) {
        const GrainWindow window{table.data(), c.length, c.rise, c.fall};
        std::vector<float> in(c.n), plain(c.n), wide(c.n);
        for (uint32_t j = 0; j < c.n; ++j) {
            in[j] = std::sin(0.37f * float(j)) + 0.1f;
            plain[j] = wide[j] = 0.01f * float(j % 7);
        }
        DSP::Synapse::addWindowed(window, c.h0, c.rate, 0.8f, in.data(), plain.data(), c.n, false);
        DSP::Synapse::addWindowed(window, c.h0, c.rate, 0.8f, in.data(), wide.data(), c.n, true);
        EXPECT_EQ(plain, wide) << "length " << c.length << ", rise " << c.rise << ", fall " << c.fall;
        ins.push_back(in);
        runs.push_back({window, c.h0, c.rate, 0.8f, c.n, nullptr, together.data() + at});
        DSP::Synapse::addWindowed(window, c.h0, c.rate, 0.8f, in.data(), apart.data() + at, c.n, false);
        at = (at + c.n) % 700;
    }
    for (size_t q = 0; q < runs.size(); ++q)
        runs[q].in = ins[q].data();
    DSP::Synapse::addWindowedRuns(runs.data(), uint32_t(runs.size()));
    EXPECT_EQ(together, apart);
}

TEST(GranularSynthLent, SilentVoicesAndNoHeapUseInSmallRanges)
{
    EngineRun host;
    constexpr uint32_t voices = 5;
    GranularSynthLent engine(host.ring, voices, kMinLag, kMaxLag, 4800.0f);
    engine.setLagRange(40, 282); // the highest vocal range
    for (uint32_t v = 0; v < voices; ++v) {
        engine.setVoiceActive(v, v != 3);
        engine.setVoiceGain(v, 1.0f);
        engine.setVoicePitchRatio(v, 0.8f + 0.2f * v);
    }
    engine.setDetectPeaks(false);
    const auto input = vowel(1100, 4800);
    host.run(engine, input, 43.6f, 1.0f, voices);
    host.engineAllocations = 0;
    host.run(engine, vowel(1150, 48000), 41.7f, 1.0f, voices);
    EXPECT_EQ(host.engineAllocations, 0u);
    engine.setVoiceActive(0, false);
    const auto silent = host.run(engine, input, 43.6f, 1.0f, voices);
    EXPECT_TRUE(std::all_of(silent.begin() + 3000, silent.end(), [](float x) { return x == 0.0f; }));
}

TEST(GranularSynthPSOLA, ShiftsThePitchByTheRatio)
{
    for (float ratio : {1.5f, 0.8f}) {
        EngineRun host;
        GranularSynthPSOLA engine(host.ring, 1, kMinLag, kMaxLag);
        engine.reset();
        prepareVoice(engine, ratio, 0.0f);
        const double f0 = 200;
        const auto output = host.run(engine, vowel(f0, 48000), float(kRate / f0));
        const double period = periodOf(output, 20000, 9600, 100, 400);
        EXPECT_NEAR(1200 * std::log2(kRate / period / (f0 * ratio)), 0.0, 15.0) << ratio;
    }
}

TEST(GranularSynthPSOLA, ADelayedHeadSettlesBetweenItsBounds)
{
    // With a delay beyond the plain far bound, the head must still come to rest at unity ratio.
    for (float delay : {0.0f, 300.0f, 2000.0f}) {
        EngineRun host;
        GranularSynthPSOLA engine(host.ring, 1, kMinLag, kMaxLag);
        engine.reset();
        prepareVoice(engine, 1.0f, delay);
        host.run(engine, vowel(200, 9600), 240.0f);
        const float settled = engine.getHead(0);
        const auto output = host.run(engine, vowel(200, 9600), 240.0f);
        const uint32_t newest = (host.pos + kRingLength - 1) % kRingLength;
        float distance = float(newest) - engine.getHead(0);
        if (distance < 0)
            distance += kRingLength;
        const float w = float(engine.getCrossfadeLength());
        EXPECT_GE(distance, delay + w) << delay;
        EXPECT_LE(distance, delay + w + 240.0f + 10.0f + 1.0f) << delay;
        float moved = engine.getHead(0) - settled;
        if (moved < 0)
            moved += kRingLength;
        EXPECT_EQ(moved, 9600.0f) << "the head jumped at delay " << delay;
    }
}

// Voices share the marks but not their grains, so each one, switched on and off mid-block while the others
// come and go, sounds as it does when it is the only voice ever switched on. The unity voice leaves
// pass-through and comes back now and then, continuing its fading grain wherever the others' ended
// grains have left it in the pool; blocks of a few samples and of many end grains one or several at a time.
TEST(GranularSynthLent, EachVoiceSoundsAsItDoesAloneWhileOthersComeAndGo)
{
    constexpr uint32_t kVoices = 4;
    constexpr size_t kFrames = 36000;
    const float ratios[kVoices] = {0.75f, 1.0f, 1.26f, 1.5f};
    // Each voice's switches: the sample at which it goes on or off, in turn, starting off.
    const std::vector<size_t> switches[kVoices] = {{0}, {700, 9000, 15111, 24000}, {0, 4100, 4355}, {20000}};
    // Long enough for the last grains of a voice switched off to end.
    constexpr size_t kLastGrainsEnd = 6000;
    // The unity voice's ratio from each of these samples on, in turn.
    const std::vector<std::pair<size_t, float>> unityRatios = {{2000, 1.12f}, {3000, 1.0f}, {5000, 0.9f}, {5600, 1.0f},
        {17000, 1.2f}, {17400, 1.0f}, {20000, 0.8f}, {20800, 1.0f}};
    const auto input = vowel(170, kFrames);

    for (const uint32_t block : {7u, 32u, kBlock}) {
        // All voices in one engine when alone < 0, else only voice `alone`; returns every voice's output.
        const auto render = [&](int alone) {
            size_t nextRatio = 0;
            return renderSwitched(
                input, {ratios, ratios + kVoices}, switches, alone, block, [](GranularSynthLent&) {},
                [&](GranularSynthLent& engine, size_t at) {
                    while (nextRatio < unityRatios.size() && unityRatios[nextRatio].first == at)
                        engine.setVoicePitchRatio(1, unityRatios[nextRatio++].second);
                    engine.setPeriod(kRate / 170);
                    engine.setClarity(1.0f);
                });
        };
        const auto together = render(-1);
        for (uint32_t v = 0; v < kVoices; ++v) {
            const auto alone = render(int(v));
            EXPECT_EQ(together[v], alone[v]) << "voice " << v << ", blocks of " << block;
            EXPECT_TRUE(std::any_of(alone[v].begin(), alone[v].end(), [](float x) { return x != 0.0f; })) << v;
            if (switches[v].size() % 2 == 0) {
                EXPECT_TRUE(std::all_of(together[v].begin() + ptrdiff_t(switches[v].back() + kLastGrainsEnd),
                    together[v].end(), [](float x) { return x == 0.0f; }))
                    << "voice " << v << " is off, blocks of " << block;
            }
        }
    }
}

// Voices that read late find marks of their own, looked for only while one of them sounds: a voice that
// comes back on within a few of the longest periods sounds as though they had been looked for throughout,
// whichever other voices sound meanwhile, and the voices at the read position sound as with no voice late.
TEST(GranularSynthLent, VoicesReadingLateSoundAsAloneWhileOthersComeAndGo)
{
    constexpr uint32_t kVoices = 3;
    constexpr size_t kFrames = 24000;
    constexpr uint32_t kLate = 480;
    const float ratios[kVoices] = {0.75f, 1.26f, 1.5f};
    // Each voice's switches, starting off; every stretch off is shorter than four of the longest lags.
    const std::vector<size_t> switches[kVoices] = {{0}, {0, 4100, 4355, 9000, 12500}, {3000, 5000, 7900}};
    // A voice whose pitch glides, so that the readings the late marks were found with change at every hop,
    // after a stretch of silence.
    constexpr size_t kSilence = 2000;
    std::vector<float> input(kFrames);
    std::vector<float> periods(kFrames);
    double phase = 0;
    for (size_t i = 0; i < kFrames; ++i) {
        const double hz = 150.0 * std::pow(2.0, double(i) / double(kFrames));
        periods[i] = float(kRate / hz);
        phase += hz / kRate;
        input[i] = i < kSilence
            ? 0.0f
            : float(0.3 * std::sin(2 * std::numbers::pi * phase) + 0.1 * std::sin(6 * std::numbers::pi * phase));
    }
    // All voices when alone < 0, else only voice `alone`; late or with no voice late.
    const auto render = [&](int alone, bool late) {
        const auto setUp = [&](GranularSynthLent& engine) {
            if (late) {
                engine.setLateReading(kLate);
                engine.setVoiceReadsLate(1, true);
                engine.setVoiceReadsLate(2, true);
            }
        };
        return renderSwitched(input, {ratios, ratios + kVoices}, switches, alone, kBlock, setUp,
            [&](GranularSynthLent& engine, size_t at) {
                // The tracker's readings change once a hop.
                if (at % 32 == 0)
                    engine.setPeriod(periods[at]);
                engine.setClarity(1.0f);
            });
    };
    const auto together = render(-1, true);
    EXPECT_EQ(together[0], render(-1, false)[0]) << "the voice at the read position";
    for (uint32_t v = 0; v < kVoices; ++v) {
        const auto alone = render(int(v), true);
        EXPECT_EQ(together[v], alone[v]) << "voice " << v;
        EXPECT_TRUE(std::any_of(alone[v].begin(), alone[v].end(), [](float x) { return x != 0.0f; })) << v;
    }
    // And late: after the silence a late voice sounds that much later, within a period of the voice.
    const auto firstSound = [](const std::vector<float>& x) {
        return size_t(std::find_if(x.begin(), x.end(), [](float y) { return y != 0.0f; }) - x.begin());
    };
    const auto early = render(1, false);
    EXPECT_NEAR(double(firstSound(together[1])), double(firstSound(early[1]) + kLate), double(kRate / 150.0f));
}

// A voice switched off while shifted and back on at unity continues its last shifted grain for as long
// as that grain lives, also once its window has played out, two longest lags and a fall past its start;
// after that the copy grains start afresh and pass the voice through, delayed by the voice delay plus one.
TEST(GranularSynthLent, AVoiceBackAtUnityContinuesItsLastShiftedGrainOnlyWhileThatGrainLives)
{
    constexpr float kDelay = 100.0f;
    const auto input = vowel(170, 36000);
    struct Case {
        uint32_t gap; // samples the voice is off
        bool continues;
    };
    // The last shifted grain (a 1.25 shift of a 282-sample period) starts up to 226 samples before the
    // voice goes off; its window is about 450 samples long and it lives about 2 330. Here its life runs
    // out once the voice has been off 2 289 samples, at that tick whatever the block: back one sample sooner,
    // it is still there to continue, though by then little of it is left to read. It reads from where the
    // grain would read now, however many blocks ago its window ended.
    const auto sing = [&](uint32_t block, size_t back) {
        EngineRun host;
        host.block = block;
        GranularSynthLent engine(host.ring, 1, kMinLag, kMaxLag, 4800.0f);
        prepareVoice(engine, 1.25f, kDelay);
        host.beforeTick = [&](size_t i) {
            if (i == 12000)
                engine.setVoiceActive(0, false);
            if (i == back) {
                engine.setVoicePitchRatio(0, 1.0f);
                engine.setVoiceActive(0, true);
            }
        };
        return host.run(engine, input, kRate / 170);
    };
    for (const auto c : {Case{100, true}, Case{1200, true}, Case{2288, true}, Case{2289, false}, Case{4000, false}}) {
        const size_t back = 12000 + c.gap;
        const auto output = sing(32, back);
        // The voice comes back in the middle of a block of 32, of 500 and of 7.
        for (uint32_t block : {500u, 7u}) {
            const auto other = sing(block, back);
            double difference = 0, level = 0;
            for (size_t i = back; i < output.size(); ++i) {
                difference += std::pow(other[i] - output[i], 2);
                level += std::pow(output[i], 2);
            }
            EXPECT_LT(difference, 1e-8 * level) << "off for " << c.gap << " samples, blocks of 32 and " << block;
        }
        double error = 0, energy = 0;
        for (size_t i = back + 4000; i < output.size(); ++i) {
            const double wanted = input[i - size_t(kDelay) - 1];
            error += std::pow(output[i] - wanted, 2);
            energy += wanted * wanted;
        }
        if (c.continues) {
            EXPECT_GT(error / energy, 1e-3) << "off for " << c.gap << " samples";
        } else {
            EXPECT_LT(error / energy, 1e-4) << "off for " << c.gap << " samples";
        }
    }
}

// A shift asked for at one grain time only, and gone again before the first shifted grain is due, leaves
// the copy playing: it reads on at its delay, and the voice stays the input delayed, as if no shift had come.
TEST(GranularSynthLent, ACopyThatNoShiftedGrainTookOverFromKeepsItsDelay)
{
    constexpr float kDelay = 100.0f;
    const auto input = vowel(170, 16000);
    // Copy grains start every kMaxLag samples: one of these ticks is the one the fourth asks for its shift at.
    for (size_t at = 4 * kMaxLag - 2; at <= 4 * kMaxLag + 2; ++at) {
        EngineRun host;
        host.block = 32;
        GranularSynthLent engine(host.ring, 1, kMinLag, kMaxLag, 4800.0f);
        prepareVoice(engine, 1.0f, kDelay);
        std::vector<float> output;
        const auto play = [&](size_t from, size_t to) {
            const auto out
                = host.run(engine, {input.begin() + ptrdiff_t(from), input.begin() + ptrdiff_t(to)}, kRate / 170);
            output.insert(output.end(), out.begin(), out.end());
        };
        play(0, at);
        engine.setVoicePitchRatio(0, 1.06f);
        play(at, at + 1);
        engine.setVoicePitchRatio(0, 1.0f);
        play(at + 1, input.size());
        double error = 0, energy = 0;
        for (size_t i = 2000; i < output.size(); ++i) {
            const double wanted = input[i - size_t(kDelay) - 1];
            error += std::pow(output[i] - wanted, 2);
            energy += wanted * wanted;
        }
        EXPECT_LT(error / energy, 1e-4) << "shift asked for at sample " << at;
    }
}

// Grains that end leave the pool within a few blocks of the one they end in, whatever the block size:
// while voices shifted and at unity come and go the pool stays small, and once every voice is off and
// the last grains have run out it is empty.
TEST(GranularSynthLent, EndedGrainsLeaveThePoolInBlocksOfAnySize)
{
    constexpr uint32_t kVoices = 3;
    const float ratios[kVoices] = {0.8f, 1.0f, 1.33f};
    const auto input = vowel(190, 24000);
    for (uint32_t block : {1u, 7u, 32u, 100u, 256u}) {
        std::vector<float> ring(kRingLength, 0.0f);
        GranularSynthLent engine(ring, kVoices, kMinLag, kMaxLag, 4800.0f);
        for (uint32_t v = 0; v < kVoices; ++v) {
            engine.setVoiceGain(v, 1.0f);
            engine.setVoicePitchRatio(v, ratios[v]);
            engine.setVoiceActive(v, true);
        }
        std::vector<std::vector<float>> out(kVoices, std::vector<float>(block));
        std::vector<float*> pointers;
        for (auto& o : out)
            pointers.push_back(o.data());
        size_t most = 0;
        const size_t frames = input.size() + 12000;
        for (size_t start = 0, pos = 0; start < frames; start += block) {
            const uint32_t n = uint32_t(std::min<size_t>(block, frames - start));
            for (uint32_t i = 0; i < n; ++i, ++pos) {
                const size_t at = start + i;
                // The unity voice leaves pass-through and comes back; then all stop.
                if (at == 6000)
                    engine.setVoicePitchRatio(1, 1.12f);
                if (at == 9000)
                    engine.setVoicePitchRatio(1, 1.0f);
                if (at == 15000)
                    engine.setVoiceActive(0, false);
                if (at == input.size())
                    for (uint32_t v = 1; v < kVoices; ++v)
                        engine.setVoiceActive(v, false);
                ring[pos % kRingLength] = at < input.size() ? input[at] : 0.0f;
                engine.setPeriod(kRate / 190);
                engine.setClarity(1.0f);
                engine.tick(uint32_t(pos % kRingLength));
            }
            engine.render(n, pointers.data());
            most = std::max(most, engine.activeGrainCount());
        }
        EXPECT_GT(most, 0u) << "blocks of " << block;
        // A grain lives at most its fall (0.7 of 1.5 longest lags) and two longest lags past its start,
        // about 3300 samples; a voice starts one a shifted period apart (190 to 315 samples here).
        EXPECT_LE(most, 64u) << "blocks of " << block;
        EXPECT_EQ(engine.activeGrainCount(), 0u) << "blocks of " << block;
    }
}

// Leaving unity fades the shifted grains in over one pass-through period (a longest lag here), from the
// first copy grain due after the ratio moves: copy grains start a longest lag apart from the first sample,
// so the twelfth after sample 12 000 starts it at about 12 790. A voice switched off early in that fade
// and back on after it has run out plays at once at full level, while one back on within the fade is
// still faded in: the fade keeps time while its voice is off.
TEST(GranularSynthLent, AFadeIntoAShiftKeepsTimeWhileItsVoiceIsOff)
{
    const auto input = vowel(180, 30000);
    const auto rms = [](const std::vector<float>& x, size_t from, size_t count) {
        double sum = 0;
        for (size_t i = from; i < from + count; ++i)
            sum += double(x[i]) * x[i];
        return std::sqrt(sum / double(count));
    };
    struct Case {
        uint32_t gap; // samples off
        bool faded;
    };
    for (const auto c : {Case{3000, false}, Case{150, true}}) {
        EngineRun host;
        host.block = 32;
        GranularSynthLent engine(host.ring, 1, kMinLag, kMaxLag, 4800.0f);
        prepareVoice(engine, 1.0f, 0.0f);
        const auto part = [&](size_t from, size_t count) {
            return host.run(engine,
                std::vector<float>(input.begin() + ptrdiff_t(from), input.begin() + ptrdiff_t(from + count)),
                kRate / 180);
        };
        std::vector<float> output = part(0, 12000);
        engine.setVoicePitchRatio(0, 1.25f);
        for (const auto& x : part(12000, 850))
            output.push_back(x);
        engine.setVoiceActive(0, false);
        for (const auto& x : part(12850, c.gap))
            output.push_back(x);
        const size_t back = output.size();
        engine.setVoiceActive(0, true);
        for (const auto& x : part(back, input.size() - back))
            output.push_back(x);
        // The first few hundred samples back on against the steady level well after.
        const double early = rms(output, back + 200, 400);
        const double steady = rms(output, back + 6000, 4000);
        if (c.faded) {
            EXPECT_LT(early / steady, 0.6) << "off for " << c.gap;
        } else {
            EXPECT_GT(early / steady, 0.8) << "off for " << c.gap;
        }
    }
}

// Many voices make more grain runs in one block than are read and windowed at a time: in long blocks also
// more samples than the scratch holds, in short ones well within it, so only the count of runs decides
// when a batch is full. Each voice still sounds as it does alone.
TEST(GranularSynthLent, ManyVoicesSoundAsEachVoiceAloneInLongAndShortBlocks)
{
    constexpr uint32_t kVoices = 16;
    const auto input = vowel(185, 20000);
    for (const uint32_t block : {1u, 32u, 1024u, GranularSynth::kMaxBlockFrames}) {
        const auto render = [&](int alone) {
            std::vector<float> ring(kRingLength, 0.0f);
            GranularSynthLent engine(ring, kVoices, kMinLag, kMaxLag, 4800.0f);
            for (uint32_t v = 0; v < kVoices; ++v) {
                engine.setVoiceGain(v, 1.0f);
                engine.setVoicePitchRatio(v, 0.7f + 0.05f * float(v));
                engine.setVoiceActive(v, alone < 0 || int(v) == alone);
            }
            std::vector<std::vector<float>> out(kVoices, std::vector<float>(input.size()));
            std::vector<float*> pointers(kVoices);
            for (size_t start = 0; start < input.size(); start += block) {
                const uint32_t frames = uint32_t(std::min<size_t>(block, input.size() - start));
                for (uint32_t v = 0; v < kVoices; ++v)
                    pointers[v] = out[v].data() + start;
                for (uint32_t i = 0; i < frames; ++i) {
                    ring[start + i] = input[start + i];
                    engine.setPeriod(kRate / 185);
                    engine.setClarity(1.0f);
                    engine.tick(uint32_t(start + i));
                }
                engine.render(frames, pointers.data());
            }
            return out;
        };
        const auto together = render(-1);
        for (uint32_t v = 0; v < kVoices; v += 5) {
            const auto alone = render(int(v));
            EXPECT_EQ(together[v], alone[v]) << "voice " << v << ", blocks of " << block;
            EXPECT_TRUE(std::any_of(alone[v].begin(), alone[v].end(), [](float x) { return x != 0.0f; })) << v;
        }
    }
}

// Voices rendered into buffers that lie one after another, over whatever they held, are the voices
// rendered into buffers apart.
TEST(GranularSynthLent, BuffersSideBySideGetWhatBuffersApartGet)
{
    constexpr uint32_t kVoices = 3;
    const float ratios[kVoices] = {0.9f, 1.0f, 1.25f};
    const auto input = vowel(180, 9600);
    std::vector<float> out[2][kVoices];
    for (int sideBySide = 0; sideBySide < 2; ++sideBySide) {
        std::vector<float> ring(kRingLength, 0.0f);
        GranularSynthLent engine(ring, kVoices, kMinLag, kMaxLag, 4800.0f);
        for (uint32_t v = 0; v < kVoices; ++v) {
            engine.setVoiceGain(v, 1.0f);
            engine.setVoicePitchRatio(v, ratios[v]);
            engine.setVoiceActive(v, v != 1);
        }
        std::vector<float> block(kVoices * kBlock, 7.0f);
        std::vector<std::vector<float>> apart(kVoices, std::vector<float>(kBlock, 7.0f));
        for (size_t start = 0, b = 0; start < input.size(); ++b) {
            const uint32_t frames = uint32_t(std::min<size_t>(input.size() - start, 64 + 96 * (b % 3)));
            float* pointers[kVoices];
            for (uint32_t v = 0; v < kVoices; ++v)
                pointers[v] = sideBySide ? block.data() + v * frames : apart[v].data();
            for (uint32_t i = 0; i < frames; ++i) {
                ring[start + i] = input[start + i];
                engine.setPeriod(kRate / 180);
                engine.setClarity(1.0f);
                engine.tick(uint32_t(start + i));
            }
            engine.render(frames, pointers);
            for (uint32_t v = 0; v < kVoices; ++v) {
                out[sideBySide][v].insert(out[sideBySide][v].end(), pointers[v], pointers[v] + frames);
                std::fill_n(pointers[v], frames, 7.0f);
            }
            start += frames;
        }
    }
    for (uint32_t v = 0; v < kVoices; ++v)
        EXPECT_EQ(out[1][v], out[0][v]) << "voice " << v;
    EXPECT_TRUE(std::all_of(out[1][1].begin(), out[1][1].end(), [](float x) { return x == 0.0f; }));
    EXPECT_TRUE(std::any_of(out[1][2].begin(), out[1][2].end(), [](float x) { return x != 0.0f; }));
}

// Rendering only the voices that sound leaves the others' buffers as they were: a voice is left unwritten
// only in blocks in which rendering every voice gives it nothing but zeros, and a written one holds what
// that gives, while voices come and go and shift, in blocks of several sizes.
TEST(GranularSynthLent, OnlyTheVoicesThatSoundAreWrittenAndThoseHoldWhatRenderingAllGives)
{
    constexpr uint32_t kVoices = 3;
    constexpr float kUntouched = 7.0f;
    const float ratios[kVoices] = {1.0f, 0.8f, 1.33f};
    // Each voice's switches, at these samples in turn, starting off.
    const std::vector<size_t> switches[kVoices] = {{0}, {1500, 5200, 8000}, {300, 2900}};
    const auto input = vowel(190, 12000);
    std::vector<float> ring[2] = {std::vector<float>(kRingLength, 0.0f), std::vector<float>(kRingLength, 0.0f)};
    GranularSynthLent all(ring[0], kVoices, kMinLag, kMaxLag, 4800.0f);
    GranularSynthLent some(ring[1], kVoices, kMinLag, kMaxLag, 4800.0f);
    for (GranularSynthLent* engine : {&all, &some})
        for (uint32_t v = 0; v < kVoices; ++v) {
            engine->setVoiceGain(v, 1.0f);
            engine->setVoicePitchRatio(v, ratios[v]);
        }
    std::vector<std::vector<float>> buffers[2];
    for (auto& b : buffers)
        b.assign(kVoices, std::vector<float>(kBlock));
    size_t next[kVoices] = {};
    size_t writtenBlocks[kVoices] = {}, silentBlocks[kVoices] = {};
    for (size_t start = 0, b = 0; start < input.size(); ++b) {
        const uint32_t frames = uint32_t(std::min<size_t>(input.size() - start, b % 2 ? kBlock : 77));
        for (uint32_t i = 0; i < frames; ++i) {
            const size_t at = start + i;
            for (uint32_t v = 0; v < kVoices; ++v)
                while (next[v] < switches[v].size() && switches[v][next[v]] == at) {
                    all.setVoiceActive(v, next[v] % 2 == 0);
                    some.setVoiceActive(v, next[v]++ % 2 == 0);
                }
            for (int e = 0; e < 2; ++e)
                ring[e][at] = input[at];
            for (GranularSynthLent* engine : {&all, &some}) {
                engine->setPeriod(kRate / 190);
                engine->setClarity(1.0f);
                engine->tick(uint32_t(at));
            }
        }
        float* pointers[2][kVoices];
        for (int e = 0; e < 2; ++e)
            for (uint32_t v = 0; v < kVoices; ++v) {
                std::fill(buffers[e][v].begin(), buffers[e][v].end(), kUntouched);
                pointers[e][v] = buffers[e][v].data();
            }
        bool written[kVoices];
        all.render(frames, pointers[0]);
        some.renderWritten(frames, pointers[1], written);
        for (uint32_t v = 0; v < kVoices; ++v) {
            const auto& everything = buffers[0][v];
            if (written[v]) {
                EXPECT_EQ(0, std::memcmp(buffers[1][v].data(), everything.data(), frames * sizeof(float)))
                    << "voice " << v << ", block " << b;
            } else {
                EXPECT_TRUE(std::all_of(everything.begin(), everything.begin() + frames,
                    [](float x) { return x == 0.0f && !std::signbit(x); }))
                    << "voice " << v << ", block " << b;
                EXPECT_TRUE(
                    std::all_of(buffers[1][v].begin(), buffers[1][v].end(), [](float x) { return x == kUntouched; }))
                    << "voice " << v << ", block " << b;
            }
            ++(written[v] ? writtenBlocks : silentBlocks)[v];
        }
        start += frames;
    }
    for (uint32_t v = 1; v < kVoices; ++v) {
        EXPECT_GT(writtenBlocks[v], 5u) << v;
        EXPECT_GT(silentBlocks[v], 5u) << v;
    }
}

// The ticks pass the marks and the voices by while nothing about them can change, and the marker weighs
// only the samples within the weight's cut-off: a voice of moving pitch, with silences, voices switching
// and moving between shifts and unity, marks fixed for a while, a new lag range and a read position that
// jumps sound to the bit as with every sample looked at. So they do ticked in runs, the readings given
// only where they change and the runs broken only there: the element's way.
TEST(GranularSynthLent, TheTicksShortcutsSoundAsLookingAtEverySample)
{
    constexpr uint32_t kVoices = 6;
    constexpr size_t kFrames = 30000;
    std::vector<float> input = vowel(150, kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        input[i] *= float(0.6 + 0.4 * std::sin(double(i) * 0.0009));
    std::fill(input.begin() + 9000, input.begin() + 10500, 0.0f);
    enum Way { EverySample, Shortcuts, Runs, kWays };
    std::vector<float> out[kWays][kVoices];
    for (int way = 0; way < kWays; ++way) {
        std::vector<float> ring(kRingLength, 0.0f);
        GranularSynthLent engine(ring, kVoices, kMinLag, kMaxLag, 4800.0f);
        engine.setShortcutsAllowed(way != EverySample);
        const float ratios[kVoices] = {1.0f, 0.84f, 1.41f, 0.9f, 1.12f, 1.26f};
        for (uint32_t v = 0; v < kVoices; ++v) {
            engine.setVoiceGain(v, 1.0f);
            engine.setVoicePitchRatio(v, ratios[v]);
            engine.setVoiceActive(v, v != 2);
        }
        engine.setVoiceDelay(1, 900.0f);
        // The longest delay reads the oldest mark kept.
        for (uint32_t v = 2; v < kVoices; ++v)
            engine.setVoiceDelay(v, 4800.0f);
        std::vector<std::vector<float>> buffers(kVoices, std::vector<float>(kBlock));
        float* pointers[kVoices];
        for (uint32_t v = 0; v < kVoices; ++v)
            pointers[v] = buffers[v].data();
        uint32_t pos = 0;
        // The samples before which the engine is told anything but the readings, which change every 64
        // samples and where the clarity moves.
        const auto told = [](size_t at) {
            for (size_t event : {4000, 6100, 5000, 17777, 12000, 14000, 20000, 25000})
                if (at == event)
                    return true;
            return false;
        };
        const auto changes = [&](size_t at) { return told(at) || at % 64 == 0 || at % 3000 == 0 || at % 3000 == 2500; };
        const auto tell = [&](size_t at) {
            if (at == 4000 || at == 6100)
                engine.setVoicePitchRatio(0, at == 4000 ? 1.06f : 1.0f);
            if (at == 5000 || at == 17777)
                engine.setVoiceActive(2, at == 5000);
            if (at == 12000 || at == 14000)
                engine.setDetectPeaks(at == 14000);
            if (at == 20000)
                engine.setLagRange(kMinLag / 2, kMaxLag / 2);
            if (at == 25000)
                pos = (pos + 333) % kRingLength;
            // The period glides, as a sung one does, and is found anew every 64 samples.
            engine.setPeriod(float(kRate / (150.0 * std::exp2(0.2 * std::sin(double(at / 64) * 0.02)))));
            engine.setClarity(at % 3000 < 2500 ? 0.9f : 0.2f);
        };
        for (size_t start = 0, b = 0; start < kFrames; ++b) {
            const uint32_t frames = uint32_t(std::min<size_t>(kFrames - start, b % 3 == 0 ? 77 : kBlock));
            for (uint32_t i = 0; i < frames;) {
                uint32_t run = 1;
                if (way != Runs || i == 0 || changes(start + i))
                    tell(start + i);
                if (way == Runs) {
                    while (i + run < frames && !changes(start + i + run))
                        ++run;
                    for (uint32_t k = 0; k < run; ++k)
                        ring[(pos + k) % kRingLength] = input[start + i + k];
                    engine.tickRun(pos, run);
                } else {
                    ring[pos] = input[start + i];
                    engine.tick(pos);
                }
                pos = (pos + run) % kRingLength;
                i += run;
            }
            engine.render(frames, pointers);
            for (uint32_t v = 0; v < kVoices; ++v)
                out[way][v].insert(out[way][v].end(), pointers[v], pointers[v] + frames);
            start += frames;
        }
    }
    for (int way = Shortcuts; way < kWays; ++way)
        for (uint32_t v = 0; v < kVoices; ++v) {
            ASSERT_EQ(out[EverySample][v].size(), out[way][v].size());
            EXPECT_EQ(
                0, std::memcmp(out[EverySample][v].data(), out[way][v].data(), out[way][v].size() * sizeof(float)))
                << "way " << way << ", voice " << v;
            EXPECT_TRUE(std::any_of(out[way][v].begin(), out[way][v].end(), [](float x) { return x != 0.0f; }))
                << way << ", " << v;
        }
}

// A search weighs only the samples within the weight's cut-off: clicks alone in the silence, each near
// one edge of the cut-off or the other, are marked, or passed over, as when every sample is weighed.
TEST(GranuleMarker, ClicksAtTheEdgesOfTheWeightAreMarkedAsWhenEverySampleIsWeighed)
{
    DSP::Resampler reader;
    reader.Init(false, 8.0f, 1.0f, 1.0f);
    for (const float period : {97.3f, 240.0f, 611.7f}) {
        std::vector<float> ring(kRingLength, 0.0f);
        // The weight is cut off about 0.11 of a period from where the next peak is expected.
        double at = 500;
        for (int k = 0; at + 2 * period < kRingLength; ++k) {
            at += period * (1.0 + (k % 2 ? 1 : -1) * (0.095 + 0.004 * (k % 7)));
            ring[size_t(at)] = 0.5f + 0.05f * float(k % 5);
        }
        std::vector<float> marks[2];
        for (int every = 0; every < 2; ++every) {
            GranuleMarker marker;
            marker.setWeighsEverySample(every == 1);
            marker.reset(40, kMaxLag);
            for (uint32_t i = 0; i < kRingLength; ++i) {
                const float before = marker.lastMark();
                marker.advance(ring.data(), kRingLength, i, period, reader);
                if (marker.lastMark() != before)
                    marks[every].push_back(marker.lastMark());
            }
        }
        EXPECT_EQ(marks[0], marks[1]) << period;
        EXPECT_GT(marks[1].size(), size_t(kRingLength / period / 2)) << period;
    }
}

// While the tracker holds another voice's period, a harmony lays its grains out at the onset period, a
// reading of the newest few periods that is a percent or two off a low voice's own. Stepped in whole
// onset periods from grain to grain, the grains walked off the voice's pulses and the harmony broke for as
// long as the hold lasted; each step now lands where the voice repeats.
TEST(GranularSynthLent, AHarmonyLaidOutAtAnOnsetPeriodSomewhatOffStaysPeriodic)
{
    struct Case {
        double hz;
        double onsetPeriodShare;
    };
    for (const Case c :
        {Case{110, 1.015}, Case{110, 0.985}, Case{95, 1.02}, Case{95, 0.98}, Case{130, 1.02}, Case{130, 0.98}}) {
        const double period = kRate / c.hz;
        const auto input = vowel(c.hz, 24000);
        const std::vector<size_t> on[1] = {{0}};
        const auto out = renderSwitched(
            input, {1.26f}, on, -1, kBlock,
            [](GranularSynthLent& engine) {
                // As the element sets a harmony up: it reads 12 ms late.
                engine.setVoiceCopiesWhileHeld(0, false);
                engine.setVoiceReadsLate(0, true);
                engine.setLateReading(576);
            },
            [&](GranularSynthLent& engine, size_t) {
                engine.setPeriod(180.0f);
                engine.setClarity(1.0f);
                engine.setPeriodHeld(true);
                engine.setOnsetPeriod(float(period * c.onsetPeriodShare));
            })[0];
        const auto track = VoiceTests::periodicityTrack(out, kRate);
        // From 100 ms on, past the first grains: nine frames in ten at a tenth of what reads as broken, or
        // less (the steps off the pulses read 0.04 to 0.13 here; the input itself about 0.001).
        std::vector<double> held(track.aperiodicity.begin() + 10, track.aperiodicity.end() - 3);
        std::sort(held.begin(), held.end());
        EXPECT_LT(held[held.size() * 9 / 10], 0.025) << c.hz << " Hz, onset period " << c.onsetPeriodShare;
    }
}
