#include "dsp/blocks/NonlinearLadder.h"
#include "dsp/blocks/NonlinearSVF.h"
#include "dsp/blocks/ToneControl.h"

#include "TestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

/// Steady-state gain in dB of a per-sample filter for a sine of the given frequency and amplitude.
double sineGainDb(const std::function<float(float)>& filter, double hz, double amplitude = 0.01)
{
    const int settle = 24000;
    const int measure = 9600;
    double inPower = 0.0, outPower = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const double x = amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate);
        const double y = filter(static_cast<float>(x));
        if (n >= settle) {
            inPower += x * x;
            outPower += y * y;
        }
    }
    return 10.0 * std::log10(outPower / inPower);
}

} // namespace

TEST(NonlinearSVF, CoefficientsFollowTheCutoffAndResonanceLimits)
{
    DSP::Filter::NonlinearSVF svf(kRate);
    svf.Step(0.5f, -100.0, 0.0);
    EXPECT_EQ(svf.GetFrequencyCoefficient(), 0.0);
    // 2 / f - f / 2 is infinite without a frequency, so the resonance alone sets the damping.
    EXPECT_NEAR(svf.GetDamping(), 2.0 * (1.0 - std::pow(0.2, 0.25)), 1e-12);
    for (double cutoff : {24000.0, 30000.0}) {
        svf.Step(0.0f, cutoff, 0.0);
        EXPECT_DOUBLE_EQ(svf.GetFrequencyCoefficient(), std::sqrt(2.0));
    }
    svf.Step(0.0f, 1000.0, 1.0);
    EXPECT_EQ(svf.GetDamping(), 0.0);
    svf.Step(0.0f, 1000.0, 0.0);
    EXPECT_NEAR(svf.GetDamping(), 2.0 * (1.0 - std::pow(0.2, 0.25)), 1e-12);

    // With no frequency the integrators stay still and the output is the inverted input.
    svf.Reset();
    EXPECT_FLOAT_EQ(svf.Step(0.25f, -1.0, 0.5), -0.25f);
}

TEST(NonlinearSVF, PassesLowFrequenciesAndStaysBoundedWhenSelfOscillating)
{
    DSP::Filter::NonlinearSVF svf(kRate);
    EXPECT_NEAR(sineGainDb([&](float x) { return svf.Step(x, 5000.0, 0.0); }, 100.0), 0.0, 0.5);

    svf.Reset();
    const auto noise = TestSignals::randomSignal(48000, 3);
    std::vector<float> cutoff(noise.size(), 2000.0f), resonance(noise.size(), 1.0f), out(noise.size());
    TestSupport::AllocationCounter counter;
    svf.Process(static_cast<uint32_t>(noise.size()), noise.data(), out.data(), cutoff.data(), resonance.data());
    EXPECT_EQ(counter.allocations(), 0u);
    float peak = 0.0f;
    for (float y : out) {
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::abs(y));
    }
    EXPECT_LT(peak, 100.0f);
}

TEST(LadderSaturate, IsZeroAtZeroAndLinearNearIt)
{
    for (double g : {0.0, -0.5, -3.0}) {
        EXPECT_EQ(DSP::Filter::LadderSaturate(g, 0.0), 0.0);
        for (double v : {1e-6, -1e-6})
            EXPECT_NEAR(DSP::Filter::LadderSaturate(g, v), v / (1.0 - g), 1e-5 * std::abs(v / (1.0 - g))) << g;
    }
    // Large inputs are compressed and keep their sign.
    EXPECT_LT(DSP::Filter::LadderSaturate(-1.0, 10.0), 10.0 / 2.0);
    EXPECT_GT(DSP::Filter::LadderSaturate(-1.0, -10.0), -10.0 / 2.0);
    EXPECT_LT(DSP::Filter::LadderSaturate(-1.0, -10.0), 0.0);
}

TEST(NonlinearLadder, ModesShapeTheSpectrumAroundTheCutoff)
{
    using Mode = DSP::Filter::NonlinearLadder::Mode;
    struct Case {
        Mode mode;
        double cutoffHz;
        double sineHz;
        double minDb;
        double maxDb;
    };
    // Four poles: 24 dB per octave, so two octaves beyond the cutoff is about -48 dB.
    for (const Case& c :
        {Case{Mode::LowPass, 4000.0, 100.0, -0.3, 0.3}, Case{Mode::LowPass, 500.0, 2000.0, -52.0, -40.0},
            Case{Mode::HighPass, 4000.0, 250.0, -200.0, -80.0}, Case{Mode::HighPass, 500.0, 8000.0, -0.5, 0.5},
            Case{Mode::BandPass, 1000.0, 1000.0, -20.0, -8.0}, Case{Mode::BandPass, 1000.0, 60.0, -80.0, -40.0}}) {
        DSP::Filter::NonlinearLadder ladder(kRate);
        const double db = sineGainDb([&](float x) { return ladder.Step(c.mode, x, c.cutoffHz, 0.0); }, c.sineHz);
        EXPECT_GE(db, c.minDb) << static_cast<int>(c.mode) << " " << c.sineHz;
        EXPECT_LE(db, c.maxDb) << static_cast<int>(c.mode) << " " << c.sineHz;
    }
}

TEST(NonlinearLadder, ResonanceLiftsTheCutoffAndResetClearsTheTail)
{
    using Mode = DSP::Filter::NonlinearLadder::Mode;
    DSP::Filter::NonlinearLadder flat(kRate), resonant(kRate);
    const double flatDb = sineGainDb([&](float x) { return flat.Step(Mode::LowPass, x, 1000.0, 0.0); }, 1000.0);
    const double peakDb = sineGainDb([&](float x) { return resonant.Step(Mode::LowPass, x, 1000.0, 3.5); }, 1000.0);
    EXPECT_GT(peakDb - flatDb, 10.0);

    resonant.Reset();
    EXPECT_EQ(resonant.Step(Mode::LowPass, 0.0f, 1000.0, 3.5), 0.0f);
    const auto noise = TestSignals::randomSignal(4800, 9);
    std::vector<float> cutoff(noise.size(), 3000.0f), k(noise.size(), 3.9f), out(noise.size());
    TestSupport::AllocationCounter counter;
    resonant.Process(
        static_cast<uint32_t>(noise.size()), noise.data(), out.data(), cutoff.data(), k.data(), Mode::LowPass);
    EXPECT_EQ(counter.allocations(), 0u);
    for (float y : out)
        ASSERT_TRUE(std::isfinite(y));
}

TEST(ToneControl, IsFlatAtFiftyAndTiltsAtTheEnds)
{
    {
        DSP::Filter::ToneControl tone(kRate);
        const auto noise = TestSignals::randomSignal(4800, 1);
        for (float x : noise)
            ASSERT_NEAR(tone.Process(x, 50.0f), x, 1e-5f);
    }
    // The shelves move by twice their gain settings: +6 and -20 dB dark, -6 and +20 dB bright.
    struct Case {
        float tone;
        double hz;
        double wantedDb;
    };
    for (const Case& c : {Case{0.0f, 30.0, 6.0}, Case{0.0f, 16000.0, -20.0}, Case{100.0f, 30.0, -6.0},
             Case{100.0f, 16000.0, 20.0}, Case{25.0f, 30.0, 3.0}, Case{25.0f, 16000.0, -10.0}}) {
        DSP::Filter::ToneControl tone(kRate);
        const double db = sineGainDb([&](float x) { return tone.Process(x, c.tone); }, c.hz, 0.001);
        EXPECT_NEAR(db, c.wantedDb, 1.0) << c.tone << " " << c.hz;
    }
}

TEST(ToneControl, ATurnedKnobTakesEffectOnTheNextSample)
{
    // One filter has seen another tone before; from the turn on, both must give the same samples.
    DSP::Filter::ToneControl fresh(kRate), turned(kRate);
    turned.Process(0.0f, 10.0f);
    turned.Reset();
    const auto noise = TestSignals::randomSignal(2400, 4);
    for (size_t i = 0; i < noise.size(); ++i) {
        const float toneNow = i < 1200 ? 80.0f : 35.0f;
        ASSERT_EQ(fresh.Process(noise[i], toneNow), turned.Process(noise[i], toneNow)) << i;
    }
}

TEST(NonlinearLadder, TwoChannelsSideBySideGiveWhatEachGivesAlone)
{
    using Mode = DSP::Filter::NonlinearLadder::Mode;
    constexpr size_t kFrames = 1000;
    const auto left = TestSignals::randomSignal(kFrames, 5);
    auto right = TestSignals::randomSignal(kFrames, 6);
    // Loud enough in places to drive the saturation on both sides of zero.
    for (size_t i = 0; i < kFrames; i += 7)
        right[i] *= 40.0f;
    std::vector<float> cutoff(kFrames), resonance(kFrames, 3.9f);
    for (size_t i = 0; i < kFrames; ++i)
        cutoff[i] = 200.0f + 15.0f * static_cast<float>(i);
    for (Mode mode : {Mode::LowPass, Mode::HighPass, Mode::BandPass}) {
        DSP::Filter::NonlinearLadder aloneL(kRate), aloneR(kRate), pairL(kRate), pairR(kRate);
        std::vector<float> wantL(kFrames), wantR(kFrames), gotL(kFrames), gotR(kFrames);
        aloneL.Process(kFrames, left.data(), wantL.data(), cutoff.data(), resonance.data(), mode);
        aloneR.Process(kFrames, right.data(), wantR.data(), cutoff.data(), resonance.data(), mode);
        // In two blocks, so the state handed back after the first one carries on into the second.
        constexpr size_t kSplit = 333;
        DSP::Filter::NonlinearLadder::ProcessPair(pairL, pairR, kSplit, left.data(), right.data(), gotL.data(),
            gotR.data(), cutoff.data(), resonance.data(), mode);
        DSP::Filter::NonlinearLadder::ProcessPair(pairL, pairR, kFrames - kSplit, left.data() + kSplit,
            right.data() + kSplit, gotL.data() + kSplit, gotR.data() + kSplit, cutoff.data() + kSplit,
            resonance.data() + kSplit, mode);
        for (size_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(gotL[i], wantL[i]) << static_cast<int>(mode) << " left " << i;
            ASSERT_EQ(gotR[i], wantR[i]) << static_cast<int>(mode) << " right " << i;
        }
        // Each ladder keeps its own state afterwards.
        EXPECT_EQ(pairL.Step(mode, 0.5f, 1000.0, 1.0), aloneL.Step(mode, 0.5f, 1000.0, 1.0));
        EXPECT_EQ(pairR.Step(mode, 0.5f, 1000.0, 1.0), aloneR.Step(mode, 0.5f, 1000.0, 1.0));
    }
}

TEST(NonlinearLadder, LaddersPairedInTurnAndUsedAloneEachKeepTheirOwnState)
{
    // Three ladders paired in every arrangement, used alone, reset and destroyed between pair calls,
    // against three that only ever run alone: every block of every ladder must give the same bits.
    using Ladder = DSP::Filter::NonlinearLadder;
    constexpr Ladder::Mode kMode = Ladder::Mode::LowPass;
    constexpr size_t kFrames = 4000;
    std::vector<std::vector<float>> inputs;
    for (unsigned seed : {11u, 12u, 13u}) {
        inputs.push_back(TestSignals::randomSignal(kFrames, seed));
        for (size_t i = seed; i < kFrames; i += 11)
            inputs.back()[i] *= 30.0f;
    }
    std::vector<float> cutoff(kFrames), resonance(kFrames, 3.5f);
    for (size_t i = 0; i < kFrames; ++i)
        cutoff[i] = 300.0f + 2.0f * static_cast<float>(i);
    std::unique_ptr<Ladder> paired[3], alone[3];
    for (int l = 0; l < 3; ++l) {
        paired[l] = std::make_unique<Ladder>(kRate);
        alone[l] = std::make_unique<Ladder>(kRate);
    }
    size_t at[3] = {};
    // Runs `frames` of ladder l alone, or of the pair (l, r), and checks them against the lone ladders.
    auto run = [&](int l, int r, uint32_t frames) {
        std::vector<float> got[2], want[2];
        const int which[2] = {l, r};
        // A pair shares one run of cutoffs, the left ladder's; each ladder reads its own input.
        const size_t controls = at[l];
        for (int k = 0; k < (r < 0 ? 1 : 2); ++k) {
            const int n = which[k];
            got[k].resize(frames);
            want[k].resize(frames);
            alone[n]->Process(frames, inputs[n].data() + at[n], want[k].data(), cutoff.data() + controls,
                resonance.data() + controls, kMode);
        }
        if (r < 0) {
            paired[l]->Process(frames, inputs[l].data() + at[l], got[0].data(), cutoff.data() + controls,
                resonance.data() + controls, kMode);
        } else {
            Ladder::ProcessPair(*paired[l], *paired[r], frames, inputs[l].data() + at[l], inputs[r].data() + at[r],
                got[0].data(), got[1].data(), cutoff.data() + controls, resonance.data() + controls, kMode);
        }
        for (int k = 0; k < (r < 0 ? 1 : 2); ++k) {
            ASSERT_EQ(got[k], want[k]) << "ladder " << which[k] << " at frame " << at[which[k]];
            at[which[k]] += frames;
        }
    };
    auto reset = [&](int l) {
        paired[l]->Reset();
        alone[l]->Reset();
    };
    run(0, 1, 100);
    run(0, 1, 33);
    run(1, -1, 32); // the right one alone while the left holds the pair
    run(0, -1, 32);
    run(0, 1, 64);
    reset(0);
    run(0, 1, 77);
    run(1, 0, 32); // the same two, the other way round
    run(1, 0, 40);
    run(0, 1, 32);
    run(2, -1, 449);
    run(0, 2, 32); // a new partner: the old one keeps its own
    run(1, -1, 32);
    run(2, 1, 60);
    reset(1);
    run(2, 1, 1);
    run(0, -1, 61);
    run(0, 2, 32);
    paired[0].reset(); // destroyed while holding the pair: its partner gets its state back
    alone[0].reset();
    run(2, -1, 500);
    run(1, 2, 32);
    paired[2].reset(); // destroyed as the right one of a pair
    alone[2].reset();
    run(1, -1, 100);
    EXPECT_EQ(paired[1]->Step(kMode, 0.5f, 900.0, 1.0), alone[1]->Step(kMode, 0.5f, 900.0, 1.0));
}

TEST(NonlinearLadder, APairDropsTheSameTinyStepsAsLoneLaddersWhileTheirTailsDieAway)
{
    // Well after a sound stops, a ladder's steps fall below the size it drops, and its stages stay
    // where they are, even when it is driven past self-oscillation afterwards; had it added those steps,
    // it would ring up from its tail there. One channel may play on meanwhile, and rings.
    using Ladder = DSP::Filter::NonlinearLadder;
    constexpr size_t kSound = 500, kTail = 36000, kRing = 20000, kFrames = kSound + kTail + kRing;
    constexpr uint32_t kBlocks[] = {256, 1, 31, 2, 100};
    std::vector<float> cutoff(kFrames, 2250.0f), resonance(kFrames, 0.0f);
    std::fill(resonance.begin() + kSound + kTail, resonance.end(), 8.0f);
    // The channel that keeps sounding while the other dies away, if any.
    for (int playsOn : {-1, 0, 1}) {
        std::vector<float> in[2], got[2], want[2];
        Ladder aloneL(kRate), aloneR(kRate), pairL(kRate), pairR(kRate);
        Ladder* alone[2] = {&aloneL, &aloneR};
        for (int c = 0; c < 2; ++c) {
            in[c] = TestSignals::randomSignal(kFrames, 20 + c);
            std::fill(in[c].begin() + (c == playsOn ? kSound + kTail : kSound), in[c].end(), 0.0f);
            got[c].resize(kFrames);
            want[c].resize(kFrames);
            alone[c]->Process(
                kFrames, in[c].data(), want[c].data(), cutoff.data(), resonance.data(), Ladder::Mode::LowPass);
        }
        for (size_t at = 0, b = 0; at < kFrames; ++b) {
            const uint32_t n = std::min<uint32_t>(kBlocks[b % std::size(kBlocks)], kFrames - at);
            Ladder::ProcessPair(pairL, pairR, n, in[0].data() + at, in[1].data() + at, got[0].data() + at,
                got[1].data() + at, cutoff.data() + at, resonance.data() + at, Ladder::Mode::LowPass);
            at += n;
        }
        ASSERT_EQ(got[0], want[0]) << playsOn;
        ASSERT_EQ(got[1], want[1]) << playsOn;
    }
}

TEST(ToneControl, ABlockGivesWhatItsSamplesGiveOneByOne)
{
    DSP::Filter::ToneControl byBlock(kRate), bySample(kRate);
    auto samples = TestSignals::randomSignal(3 * 256, 8);
    const float tones[] = {12.0f, 12.0f, 93.0f};
    for (size_t block = 0; block < 3; ++block) {
        float* first = samples.data() + 256 * block;
        std::vector<float> want(first, first + 256);
        for (float& x : want)
            x = bySample.Process(x, tones[block]);
        byBlock.ProcessBlock(256, first, tones[block]);
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ(first[i], want[i]) << block << " " << i;
    }
}

TEST(ToneControl, TwoChannelsSideBySideGiveWhatEachGivesAlone)
{
    constexpr size_t kFrames = 900;
    const auto left = TestSignals::randomSignal(kFrames, 7);
    auto right = TestSignals::randomSignal(kFrames, 8);
    // Near-silence from the start on one side only, so that the shelves' flush to zero is met there alone.
    for (size_t i = 0; i < 300; ++i)
        right[i] *= 1e-12f;
    right[880] = std::numeric_limits<float>::quiet_NaN();
    for (float tone : {0.0f, 35.0f, 50.0f, 100.0f}) {
        DSP::Filter::ToneControl aloneL(kRate), aloneR(kRate), pairL(kRate), pairR(kRate);
        std::vector<float> wantL = left, wantR = right, gotL = left, gotR = right;
        // In two blocks, the second at another tone, so the states handed back carry on.
        constexpr size_t kSplit = 450;
        const float later = 100.0f - tone;
        aloneL.ProcessBlock(kSplit, wantL.data(), tone);
        aloneR.ProcessBlock(kSplit, wantR.data(), tone);
        aloneL.ProcessBlock(kFrames - kSplit, wantL.data() + kSplit, later);
        aloneR.ProcessBlock(kFrames - kSplit, wantR.data() + kSplit, later);
        DSP::Filter::ToneControl::ProcessPair(pairL, pairR, kSplit, gotL.data(), gotR.data(), tone);
        DSP::Filter::ToneControl::ProcessPair(
            pairL, pairR, kFrames - kSplit, gotL.data() + kSplit, gotR.data() + kSplit, later);
        for (size_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(gotL[i]), std::bit_cast<uint32_t>(wantL[i])) << tone << " left " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(gotR[i]), std::bit_cast<uint32_t>(wantR[i])) << tone << " right " << i;
        }
        EXPECT_EQ(pairL.Process(0.25f, tone), aloneL.Process(0.25f, tone));
    }
}
