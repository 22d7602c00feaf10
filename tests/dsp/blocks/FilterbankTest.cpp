/*
 * Checks a filterbank that turns blocks into overlapping spectra and back, together with a noise
 * source, a parameter index mapper and a peak follower. Most filterbank tests feed the spectra of
 * Analyze straight into a synthesis, unchanged or shaped, and compare the output with the delayed
 * input or with a twin bank set up alike. The banks, the noise source and the follower carry state
 * from call to call, so both sides of a comparison must see the same calls in the same order. The
 * follower is held against a reference computed sample by sample.
 */
#include "dsp/blocks/HoldReleaseFollower.h"
#include "dsp/blocks/MultibandParamMapper.h"
#include "dsp/blocks/NoiseGenerator.h"
#include "dsp/blocks/OversampledFilterbank.h"

#include "support/AllocationCounter.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using TestSignals::randomSignal;

// Analysis straight into synthesis, in calls of `block` frames; returns the output and counts the
// allocations made while processing.
std::vector<float> roundTrip(
    DSP::OversampledFilterbank& bank, const std::vector<float>& x, uint32_t block, size_t* allocations = nullptr)
{
    std::vector<float> y(x.size());
    // One frame more than the whole hops in a block: 512 samples at a hop of 256 get room for 3
    // frames of FFT size + 2 floats.
    std::vector<float> spectra((block / uint32_t(bank.GetHop()) + 1) * size_t(bank.GetFFTSize() + 2));
    TestSupport::AllocationCounter counter;
    // The array pointers stay at the start of the signal and done is passed as the offset into it.
    // Samples after the last whole block are not processed and stay zero in the output.
    for (size_t done = 0; done + block <= x.size(); done += block) {
        const float* in[] = {x.data()};
        float* frames[] = {spectra.data()};
        float* out[] = {y.data()};
        bank.Analyze(in, block, frames, uint32_t(done), 0);
        bank.Synthesize(out, block, frames, uint32_t(done), 0);
    }
    if (allocations)
        *allocations = counter.allocations();
    return y;
}

TEST(OversampledFilterbank, ResolutionFromSecondsAndItsLatency)
{
    DSP::OversampledFilterbank bank;
    bank.Configure(1, 48000, 4096);
    // 0.05 s at 48 kHz is 2400 samples, which becomes an FFT of 2048. An overlap of 8 makes the
    // hop 2048 / 8 = 256, and the latency is window less hop, 1792.
    bank.SetResolution(8, -1, 0.05f, DSP::OversampledFilterbank::kBlackman);
    EXPECT_EQ(bank.GetFFTSize(), 2048);
    EXPECT_EQ(bank.GetHop(), 256);
    EXPECT_EQ(bank.GetLatency(), 1792);
    EXPECT_EQ(DSP::OversampledFilterbank::LatencyFor(8, -1, 48000, 0.05f), 1792);
    EXPECT_EQ(DSP::OversampledFilterbank::HopFor(8, 48000, 0.05f), 256);
    // 0.035 s at 44.1 kHz is 1543.5 samples and goes up to 2048, where the 2400 above went down,
    // so the size is not simply rounded one way.
    EXPECT_EQ(DSP::OversampledFilterbank::HopFor(4, 44100, 0.035f), 512);
    // With an explicit window of 512 the hop follows the window, not the FFT: 512 / 4 = 128, and
    // 512 - 128 = 384.
    EXPECT_EQ(DSP::OversampledFilterbank::LatencyFor(4, 512, 44100, 0.035f), 384);

    const auto& low = bank.GetBinLowEdges();
    const auto& high = bank.GetBinHighEdges();
    ASSERT_EQ(low.size(), 1025u);
    EXPECT_EQ(low[0], 0.0f);
    // Edges lie half a bin either side of the centre: bins are 23.4375 Hz apart, so bin 1 spans
    // 11.72 to 35.16 Hz. The outer bins are cut off at 0 and at half the sample rate.
    EXPECT_FLOAT_EQ(low[1], 0.5f * 48000 / 2048);
    EXPECT_FLOAT_EQ(high[1], 1.5f * 48000 / 2048);
    EXPECT_EQ(high[1024], 24000.0f);
}

TEST(OversampledFilterbank, UnchangedSpectraReturnTheInputLateByItsLatency)
{
    // A window length of -1 stands for the full FFT size, as the expected latency below works it
    // out.
    struct Case {
        const char* name;
        int32_t fftSize, hop, windowLength;
        float window;
        uint32_t block;
    };
    const Case cases[] = {
        {"Blackman, an eighth of the window", 2048, 256, -1, DSP::OversampledFilterbank::kBlackman, 512},
        {"Kaiser-Bessel-derived, a quarter of the FFT", 1024, 256, -1, 3.0f, 256},
        {"Kaiser-Bessel-derived, half of a half-length window", 1024, 256, 512, 3.0f, 1024},
    };
    const auto x = randomSignal(16384, 1);
    for (const auto& c : cases) {
        DSP::OversampledFilterbank bank;
        bank.Configure(1, 48000, 1024);
        bank.Init(c.fftSize, c.hop, c.windowLength, c.window);
        const int32_t latency = bank.GetLatency();
        // The three cases give 2048 - 256 = 1792, 1024 - 256 = 768 and 512 - 256 = 256 samples.
        EXPECT_EQ(latency, (c.windowLength == -1 ? c.fftSize : c.windowLength) - c.hop) << c.name;
        size_t allocations = 0;
        const auto y = roundTrip(bank, x, c.block, &allocations);
        EXPECT_EQ(allocations, 0u) << c.name;
        for (size_t i = 0; i < x.size(); ++i) {
            // Until the latency has passed there is no input to return, so the output must be
            // silent; after that it is the input moved by exactly that many samples.
            const float want = i >= size_t(latency) ? x[i - size_t(latency)] : 0.0f;
            ASSERT_NEAR(y[i], want, 1e-3f) << c.name << " at " << i;
        }
    }
}

TEST(OversampledFilterbank, SynthesisThatConsumesItsSpectraGivesTheBitsOfThePlainOne)
{
    // Two channels, several frames a call, the spectra changed between analysis and synthesis as a caller
    // shapes them.
    const uint32_t block = 512, channels = 2;
    DSP::OversampledFilterbank plain, consuming;
    for (auto* bank : {&plain, &consuming}) {
        bank->Configure(int32_t(channels), 48000, block);
        bank->Init(2048, 256, -1, DSP::OversampledFilterbank::kBlackman);
    }
    // A frame is 2048 + 2 floats and a block of 512 makes two of them, so each channel takes 4100
    // floats.
    const size_t frameFloats = 2050, spectrumFloats = block / 256 * frameFloats;
    const auto x = randomSignal(8192, 4);
    for (uint32_t done = 0; done + block <= x.size(); done += block) {
        std::vector<float> spectra(channels * spectrumFloats), outPlain(channels * block),
            outConsuming(channels * block);
        // The second channel walks through the signal backwards block by block, so mixed-up
        // channels show in the output.
        const float* in[] = {x.data() + done, x.data() + (x.size() - block - done)};
        float* frames[] = {spectra.data(), spectra.data() + spectrumFloats};
        plain.Analyze(in, block, frames, 0, 0);
        // Gains from 0.5 to 1.25 in a cycle of 7, an odd length, so the real and imaginary parts
        // of a bin are scaled differently.
        for (size_t i = 0; i < spectra.size(); ++i)
            spectra[i] *= 0.5f + float(i % 7) / 8.0f;
        std::vector<float> copy = spectra;
        float* copies[] = {copy.data(), copy.data() + spectrumFloats};
        // Run to bring the second bank's input history along. Its spectra are then replaced with
        // the shaped ones, so both syntheses start from identical data.
        consuming.Analyze(in, block, copies, 0, 0);
        copy = spectra;
        float* outsPlain[] = {outPlain.data(), outPlain.data() + block};
        float* outsConsuming[] = {outConsuming.data(), outConsuming.data() + block};
        plain.Synthesize(outsPlain, block, frames, 0, 0);
        TestSupport::AllocationCounter counter;
        consuming.SynthesizeConsuming(outsConsuming, block, copies, 0, 0);
        EXPECT_EQ(counter.allocations(), 0u);
        ASSERT_EQ(std::memcmp(outPlain.data(), outConsuming.data(), outPlain.size() * sizeof(float)), 0)
            << "at " << done;
    }
}

TEST(OversampledFilterbank, ABankThatBorrowsAnothersFrameAndWindowsGivesTheBitsOfItsOwn)
{
    // The lender and the borrower run one after the other, call by call, each on its own signal and
    // with its spectra shaped between analysis and synthesis; a twin of each runs on its own. Lenders
    // set up unlike the borrower keep it on whichever of its own windows differ from theirs.
    struct Case {
        const char* name;
        int32_t hop, windowLength;
        float window;
    };
    const Case lenders[] = {
        {"set up alike", 256, -1, DSP::OversampledFilterbank::kBlackman},
        {"a half-length window", 256, 1024, DSP::OversampledFilterbank::kBlackman},
        {"another hop", 512, -1, DSP::OversampledFilterbank::kBlackman},
        {"another window", 256, -1, 3.0f},
    };
    const uint32_t block = 512;
    const size_t frameFloats = 2050;
    const auto x = randomSignal(8192, 5), z = randomSignal(8192, 6);
    for (const auto& c : lenders) {
        DSP::OversampledFilterbank lender, borrower, lenderTwin, borrowerTwin;
        for (auto* bank : {&lender, &lenderTwin}) {
            bank->Configure(1, 48000, block);
            bank->Init(2048, c.hop, c.windowLength, c.window);
        }
        for (auto* bank : {&borrower, &borrowerTwin}) {
            bank->Configure(2, 48000, block);
            bank->Init(2048, 256, -1, DSP::OversampledFilterbank::kBlackman);
        }
        borrower.Borrow(lender);
        // Equal addresses show that the frame really is shared; without this check the comparison
        // below would also pass for a bank that ignored the lender.
        EXPECT_EQ(borrower.FrameScratch(), lender.FrameScratch()) << c.name;
        auto run = [&](DSP::OversampledFilterbank& bank, const std::vector<float>& signal, uint32_t channels,
                       uint32_t done) {
            // The frame count follows the bank's own hop: the lender with a hop of 512 makes one
            // frame a block, the others two.
            const uint32_t frames = block / uint32_t(bank.GetHop());
            std::vector<float> spectra(channels * frames * frameFloats), out(channels * block);
            std::vector<const float*> in;
            std::vector<float*> spectrum, outs;
            for (uint32_t ch = 0; ch < channels; ++ch) {
                // Channels read the same signal 7 samples apart, so they differ. The caller's loop
                // leaves 8 samples beyond the block for this.
                in.push_back(signal.data() + done + ch * 7);
                spectrum.push_back(spectra.data() + ch * frames * frameFloats);
                outs.push_back(out.data() + ch * block);
            }
            bank.Analyze(in.data(), block, spectrum.data(), 0, 0);
            for (size_t i = 0; i < spectra.size(); ++i)
                spectra[i] *= 0.5f + float(i % 5) / 4.0f;
            bank.SynthesizeConsuming(outs.data(), block, spectrum.data(), 0, 0);
            return out;
        };
        for (uint32_t done = 0; done + block + 8 <= x.size(); done += block) {
            // Lender and borrower alternate within each block, so each finds the shared frame as
            // the other left it. Anything a bank expected to keep there between calls would make
            // it differ from its twin, which shares with nobody.
            const auto lent = run(lender, x, 1, done);
            const auto borrowed = run(borrower, z, 2, done);
            const auto lentTwin = run(lenderTwin, x, 1, done);
            const auto borrowedTwin = run(borrowerTwin, z, 2, done);
            ASSERT_EQ(std::memcmp(lent.data(), lentTwin.data(), lent.size() * sizeof(float)), 0)
                << c.name << " at " << done;
            ASSERT_EQ(std::memcmp(borrowed.data(), borrowedTwin.data(), borrowed.size() * sizeof(float)), 0)
                << c.name << " at " << done;
        }
    }
}

TEST(OversampledFilterbank, ABlockShorterThanAHopOnlyEmitsTheTail)
{
    // Two banks in the same state: one gets 5 frames, the other a whole hop of empty spectra, which
    // adds nothing to what its tail already holds.
    DSP::OversampledFilterbank a, b;
    for (auto* bank : {&a, &b}) {
        bank->Configure(1, 48000, 1024);
        bank->Init(64, 8, -1, DSP::OversampledFilterbank::kBlackman);
        // Eight hops of signal fill the overlap tails of both banks alike, so that there is
        // something to emit.
        roundTrip(*bank, randomSignal(64, 2), 64);
    }
    const auto x = randomSignal(8, 3);
    std::vector<float> spectra(66, 7.0f), outA(5, 9.0f), outB(8, 9.0f), empty(66, 0.0f);
    const float* in[] = {x.data()};
    float* frames[] = {spectra.data()};
    // Five samples don't complete a hop of 8, so no frame is due and the 7s must still be there.
    // The synthesis below gets the same array and must not mix them in.
    a.Analyze(in, 5, frames, 0, 0);
    EXPECT_EQ(spectra, std::vector<float>(66, 7.0f));
    float* outsA[] = {outA.data()};
    float* outsB[] = {outB.data()};
    const float* emptyFrames[] = {empty.data()};
    a.Synthesize(outsA, 5, frames, 0, 0);
    b.Synthesize(outsB, 8, emptyFrames, 0, 0);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(outA[i], outB[i]) << i;
    // Keeps the comparison from passing on silence.
    EXPECT_NE(outA[0], 0.0f);
}

TEST(NoiseGenerator, SeededNoiseRepeatsAndRunsOnThroughReset)
{
    DSP::NoiseGenerator a(DSP::NoiseGenerator::Type::Gaussian, 12345), b(DSP::NoiseGenerator::Type::Gaussian, 12345);
    std::vector<float> first(20000), second(20000);
    a.Generate(20000, first.data());
    b.Generate(20000, second.data());
    EXPECT_EQ(first, second);
    // A block drawn at once is the same sequence as the values drawn one at a time.
    DSP::NoiseGenerator single(DSP::NoiseGenerator::Type::Gaussian, 12345);
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(single.Next(), first[i]) << i;
    // Values skipped in runs of any length leave the sequence where drawing them would.
    DSP::NoiseGenerator skipping(DSP::NoiseGenerator::Type::Gaussian, 12345);
    size_t at = 0;
    // Each round skips a run and then draws one value, which also moves the position: after the
    // run of 1 the draw is first[1], and the next run starts at 2. The run of 0 must change
    // nothing.
    for (uint32_t run : {1u, 7u, 256u, 3000u, 0u, 513u}) {
        skipping.Skip(run);
        at += run;
        ASSERT_EQ(skipping.Next(), first[at]) << "after " << at;
        ++at;
    }

    double sum = 0, squares = 0;
    for (float v : first) {
        sum += v;
        squares += double(v) * v;
    }
    // The mean of 20000 values with a deviation of 0.2 strays by about 0.0014 and the deviation
    // itself by about 0.001, so both limits leave several times that. The seed is fixed, so the
    // outcome doesn't vary between runs.
    EXPECT_NEAR(sum / 20000, 0.0, 0.01);
    EXPECT_NEAR(std::sqrt(squares / 20000), 0.2, 0.005);

    // Both generators have drawn 20000 values. Reset must not rewind: a has to go on with the
    // value that b draws next, not with first[0].
    const float next = b.Next();
    a.Reset();
    EXPECT_EQ(a.Next(), next);
    DSP::NoiseGenerator other(DSP::NoiseGenerator::Type::Gaussian, 54321);
    EXPECT_NE(other.Next(), first[0]);
}

TEST(MultibandParamMapper, StoresPerBandParametersParameterMajor)
{
    const DSP::MultibandParamMapper mapper(4, 21, 0);
    // The bands of one parameter lie side by side: index = 21 + (param - 21) * 4 + band, so
    // parameter 23 in band 2 is 21 + 8 + 2 = 31.
    for (auto [band, param, index] : {std::tuple{0, 21, 21}, {1, 21, 22}, {3, 21, 24}, {0, 22, 25}, {2, 23, 31}})
        EXPECT_EQ(mapper.GetParamIndex(band, param), index) << band << ", " << param;
}

TEST(HoldReleaseFollower, HoldsAPeakThenReleasesToRest)
{
    DSP::HoldReleaseFollower follower;
    follower.Configure(2, 10, true, false, 1000, 0.0f, 0.001f); // hold 2 samples, release 10 ms at 1 kHz
    std::vector<float> x(80, 0.0f);
    x[0] = 1.0f;
    x[1] = 0.5f;
    x[40] = -1.0f; // falls are ignored
    follower.Process(uint32_t(x.size()), x.data());
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_EQ(x[1], 1.0f);
    // A release of 10 ms at 1 kHz is 10 samples, so each step covers 1 - exp(-1 / 10), about 0.095
    // of the way to rest.
    const float coefficient = float(1.0 - std::exp(-0.1));
    float level = 1.0f;
    for (size_t i = 2; i < 80; ++i) {
        // The hold of 2 counts the peak's own sample, so release starts at sample 2. After 70
        // steps the level is about 0.0009, under the threshold, and sample 72 snaps to exactly 0
        // instead of creeping on.
        level = std::fabs(level) > 0.001f ? level + (0.0f - level) * coefficient : 0.0f;
        ASSERT_FLOAT_EQ(x[i], level) << i;
    }
    EXPECT_EQ(x[79], 0.0f);

    follower.Configure(0, 0, false, false, 48000, 1.0f, 0.001f);
    std::vector<float> y{0.5f, 1.0f, 1.5f, 1.0f};
    follower.Process(4, y.data());
    EXPECT_EQ(y, (std::vector<float>{0.5f, 1.0f, 1.5f, 1.0f})) << "no hold and an instant release";
}

// Resting stretches, rises and falls around rest, holds and releases, in calls of every size, against the
// follower worked sample by sample from its definition.
TEST(HoldReleaseFollower, RestsAndResumesAsItsDefinitionSaysInCallsOfAnySize)
{
    std::vector<float> x(240, 0.0f);
    // Has neighbouring extremes of opposite sign, long silences and one rise of 0.0005, smaller
    // than the threshold, which must still be taken up as a peak.
    for (auto [at, value] : {std::pair{3, 0.8f}, {9, 0.9f}, {30, -0.7f}, {31, 0.2f}, {90, 1.0f}, {150, -1.0f},
             {151, -0.2f}, {200, 0.0005f}, {230, 1.2f}})
        x[size_t(at)] = value;
    struct Case {
        uint32_t holdMs;
        bool ignoreFalls, ignoreRises;
        float rest;
    };
    // The long holds outlast several of the signal's extremes, which end them early.
    for (auto c : {Case{5, false, false, 0.0f}, Case{5, true, false, 0.0f}, Case{0, false, true, 0.0f},
             Case{3, false, false, 1.0f}, Case{3, true, false, 1.0f}, Case{70, false, false, 0.0f},
             Case{70, true, false, 0.0f}, Case{45, false, false, 1.0f}, Case{130, false, true, 1.0f}}) {
        constexpr float kRate = 1000.0f, kThreshold = 0.001f;
        const float coefficient = float(1.0 - std::exp(-1.0 / (0.02 * kRate))); // a release of 20 ms
        auto signal = x;
        // Moves the whole signal with the resting value, so the same events happen around rest in
        // each case.
        for (float& v : signal)
            v += c.rest;
        std::vector<float> expected(signal.size());
        float level = c.rest;
        uint32_t held = 0;
        for (size_t i = 0; i < signal.size(); ++i) {
            const float v = signal[i];
            // A new extreme must lie beyond rest and beyond the current level on its own side.
            // From a level still above rest, a value below rest therefore takes over at once if
            // falls count, even during a hold.
            if ((!c.ignoreRises && v > c.rest && v > level) || (!c.ignoreFalls && v < c.rest && v < level)) {
                level = v;
                held = 1;
            } else if (held != 0 && ++held <= c.holdMs) {
            } else {
                // Zero marks the hold as over, so later samples go straight to the release until a
                // new extreme sets it to 1.
                held = 0;
                level = std::fabs(level - c.rest) > kThreshold ? level + (c.rest - level) * coefficient : c.rest;
            }
            expected[i] = level;
        }
        // From single samples to the whole signal at once. Neither 7 nor 64 divides 240, so those
        // runs end in a shorter call. Holds and releases get cut at different places, and the
        // output must stay exactly equal.
        for (uint32_t chunk : {1u, 3u, 4u, 7u, 64u, 240u}) {
            auto out = signal;
            DSP::HoldReleaseFollower follower;
            follower.Configure(c.holdMs, 20, c.ignoreFalls, c.ignoreRises, kRate, c.rest, kThreshold);
            for (uint32_t done = 0; done < out.size(); done += chunk)
                follower.Process(std::min(chunk, uint32_t(out.size()) - done), out.data() + done);
            EXPECT_EQ(out, expected) << "hold " << c.holdMs << ", rest " << c.rest << ", calls of " << chunk;
            EXPECT_EQ(follower.GetValue(), expected.back());
        }
    }
}

} // namespace
