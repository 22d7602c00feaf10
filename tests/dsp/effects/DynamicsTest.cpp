/*
 * Builds the Dynamics processor on a test host, sets its parameters on the DSP thread and compares
 * output levels, derived coefficients, gain tables, meters and latency with values worked out by
 * hand. Many tests go through Fixture, whose setters take effect at once, so a BandState reference
 * taken earlier shows the new coefficients. Level tests push square waves or sines in place
 * through the processor long enough for the detectors to settle, then judge the last stretch. The
 * gain curve, sidechain filter and exciter also have tests of their own, without a Dynamics around
 * them. Near the end, two processors run side by side on the same input to show that the shortcut
 * for silence changes neither samples nor state.
 */
#include "dsp/effects/dynamics/Dynamics.h"
#include "EffectBlock.h"
#include "dsp/blocks/ChannelConfig.h"
#include "dsp/effects/dynamics/Excitation.h"
#include "dsp/effects/dynamics/GainCurves.h"
#include "dsp/effects/dynamics/SidechainFilter.h"
#include "dsp/meter/ElementResults.h"
#include "dsp/meter/MeterResultDelegate.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using DSP::Dynamics::BandState;
using DSP::Dynamics::Dynamics;
using EffectsTest::Block;

namespace {
// Frame counts expected below depend on this rate: 1 ms is 48 frames, so a 2.5 ms half-width reads
// as 120.
constexpr float kRate = 48000.0f;

// Owns a host and the processor attached to it. The processor keeps working with the host's
// address, so a Fixture has to outlive any reference taken from it, such as a BandState.
struct Fixture {
    explicit Fixture(Dynamics::Options options = {}, unsigned channels = 2, float rate = kRate)
    {
        // Left empty: these processors are built without a shared exciter table. The Excitation
        // test makes a real one.
        std::shared_ptr<const DSP::Dynamics::ExcitationLookupTable> table;
        dynamics
            = std::make_unique<Dynamics>(&host, DSP::ChannelConfigForCount(channels), nullptr, table, rate, options);
    }
    void setFloat(unsigned index, float value) { dynamics->SetFloatParamValue(DSP::kDSPThread, index, value); }
    void setEnum(unsigned index, unsigned value) { dynamics->SetEnumParamValue(DSP::kDSPThread, index, value); }
    // Band 0 is the single band that exists under any options; band 1 is "Band 1" and needs a
    // bandCount of at least 1. bandParamIndex turns the pair into the flat parameter index that
    // the setters take.
    void setBand(Dynamics::BandParam k, float value, unsigned band = 0)
    {
        setFloat(dynamics->bandParamIndex(band, k), value);
    }
    /// The settings the product gives its voice-mode compressor.
    void configureAsProduct()
    {
        setFloat(Dynamics::kGlobalMix, 100);
        dynamics->SetBoolParamValue(DSP::kDSPThread, Dynamics::kAutoGainCompensation, false);
        // Without lookahead the output is not delayed, so input and output line up within a block.
        setFloat(Dynamics::kLookahead, 0);
        dynamics->SetBoolParamValue(DSP::kDSPThread, Dynamics::kEnableCurveLevelMeter, false);
        setEnum(Dynamics::kMode, Dynamics::Digital);
        setEnum(Dynamics::kDetectionMethod, Dynamics::Peak);
        setEnum(Dynamics::kSidechainFilterMode, 0);
        setBand(Dynamics::kCompThreshold, -40);
        setBand(Dynamics::kCompRatio, 2.2f);
        setBand(Dynamics::kCompAttack, 2);
        setBand(Dynamics::kCompRelease, 60);
        setBand(Dynamics::kCompKnee, 10);
    }
    // Declared before the processor on purpose: members are destroyed in reverse order, so the
    // host is still alive while the processor that was given its address goes away.
    TestSupport::TestElementHost host;
    std::unique_ptr<Dynamics> dynamics;
};

// One extra band beside the single band, with the remaining options at their defaults: compressor
// present, limiter and gate absent.
Dynamics::Options productOptions()
{
    Dynamics::Options o;
    o.bandCount = 1;
    return o;
}

// Amplitude to decibels: 0.5 gives about -6.02. Zero gives minus infinity, which a later isfinite
// check relies on to notice dead output.
double db(double x) { return 20.0 * std::log10(x); }

/// Runs a square wave of the given peak through and returns the output's peak over the last block.
double squareWaveOutputDb(Fixture& f, double inputDb, unsigned blocks = 60)
{
    // A square wave has the same magnitude on each frame, so once the gain has settled the output
    // peak is the static curve's answer for this input level. The fixture must have two channels.
    // By default 60 blocks of 512 frames run, 0.64 s at 48 kHz.
    const auto amplitude = float(std::pow(10.0, inputDb / 20.0));
    constexpr unsigned kFrames = 512;
    double peak = 0.0;
    // Counts on across blocks so that the wave has no jump at a block border. The sign flips every
    // 48 frames, which makes a period of 96 frames.
    unsigned phase = 0;
    for (unsigned b = 0; b < blocks; ++b) {
        Block block(2, kFrames);
        for (unsigned n = 0; n < kFrames; ++n, ++phase) {
            const float x = (phase / 48) % 2 == 0 ? amplitude : -amplitude; // 500 Hz
            block.samples[0][n] = block.samples[1][n] = x;
        }
        f.dynamics->ProcessBlock(kFrames, block.data());
        // Earlier blocks still contain the attack and would report too high a peak. A NaN sample
        // never wins in std::max, so a block full of NaN leaves the peak at 0.
        if (b + 1 == blocks) {
            for (float y : block.samples[0])
                peak = std::max(peak, double(std::fabs(y)));
        }
    }
    return db(peak);
}
} // namespace

TEST(Dynamics, ProductCompressorFollowsItsStaticCurve)
{
    // Threshold -40 dB, ratio 2.2, knee half-width 10 dB: above -30 dB the output rises 1/2.2 dB per
    // dB; below -50 dB nothing changes.
    for (auto [inDb, outDb] : {std::pair{-20.0, -40.0 + 20.0 / 2.2}, {-10.0, -40.0 + 30.0 / 2.2}, {-60.0, -60.0}}) {
        // A new processor per level, so no gain reduction carries over from the previous row.
        Fixture f(productOptions());
        f.configureAsProduct();
        // For -20 dB in, the level is 20 dB over the threshold and 20 / 2.2 = 9.09 remain, so
        // about -30.91 dB comes out. For -10 dB in it is 30 / 2.2 = 13.64, so about -26.36 dB.
        EXPECT_NEAR(squareWaveOutputDb(f, inDb), outDb, 0.1) << inDb << " dB in";
    }
}

TEST(Dynamics, ParametersAreNumberedParameterByParameter)
{
    Fixture one(productOptions());
    EXPECT_TRUE(one.dynamics->GetRegistrationProblems().empty());
    // 21 global parameters, then 21 band parameters for two bands: 21 + 21 x 2 = 63.
    EXPECT_EQ(one.dynamics->GetNumParams(), 63u);
    // Band parameters are interleaved: index = 21 + parameter x 2 + band when there are two bands.
    // The comp threshold is parameter 2, hence 25 for the single band and 26 for Band 1; the last
    // one is 21 + 20 x 2 + 1 = 62.
    for (auto [name, index] : {std::pair{"Single-band Gain", 21u}, {"Band 1 Gain", 22u}, {"Single-band Mix", 23u},
             {"Single-band Comp Threshold", 25u}, {"Band 1 Comp Threshold", 26u}, {"Band 1 Lim Sidechain Source", 62u},
             {"Sidechain Filter Mode", 17u}})
        EXPECT_EQ(one.dynamics->GetParamIndexForID(String(name)), index) << name;

    // With default options just the single band remains, so the stride drops to 1: 21 + 21 = 42
    // parameters, the last at index 41. Band indices therefore depend on the options and must not
    // be hard-coded.
    Fixture none;
    EXPECT_EQ(none.dynamics->GetNumParams(), 42u);
    EXPECT_EQ(none.dynamics->GetParamIndexForID(String("Single-band Lim Sidechain Source")), 41u);
    EXPECT_EQ(none.dynamics->meteringDelegate().name(), String("Single Band"));
    EXPECT_EQ(none.dynamics->bandState(0).meteringDelegate->name(), String("Dynamics Band 0"));
}

TEST(Dynamics, RatioDerivesThePlainAndVintageSlopes)
{
    // The plain slope is 1 / ratio. From ratio 1 upwards the vintage slopes move halfway to 1 each
    // time: 0.25, then (1 + 0.25) / 2 = 0.625, then (1 + 0.625) / 2 = 0.8125. Below 1 it is the
    // reciprocals that move halfway: 0.5, 0.75, 0.875, which gives slopes 2, 1.3333 and 1.1429.
    for (auto [ratio, plain, a, b] :
        {std::tuple{4.0f, 0.25f, 0.625f, 0.8125f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 2.0f, 1.3333333f, 1.1428571f}}) {
        Fixture f;
        f.setBand(Dynamics::kCompRatio, ratio);
        const BandState& s = f.dynamics->bandState(0);
        EXPECT_FLOAT_EQ(s.compSlope, plain) << ratio;
        EXPECT_NEAR(s.compVintageSlopeA, a, 1e-6) << ratio;
        EXPECT_NEAR(s.compVintageSlopeB, b, 1e-6) << ratio;
    }
}

TEST(Dynamics, TimeConstantsAndWindowsFollowTheSettings)
{
    Fixture f;
    // A reference to the live state, not a copy: the checks after each setBand below read the
    // freshly derived values through it.
    const BandState& s = f.dynamics->bandState(0);
    // Defaults: attack 10 ms, release 100 ms, lookahead 1 ms, ratio 1.
    EXPECT_NEAR(s.compAttackCoeff, 1.0 - std::exp(-100.0 / 24000.0), 1e-7);
    EXPECT_NEAR(s.compAttackCoeff3, 1.0 - std::exp(-0.48828125 / 24000.0), 1e-9);
    // 120 frames to each side are 2.5 ms at 48 kHz.
    EXPECT_EQ(s.comp.rms.halfWidth(), 120u);
    EXPECT_NEAR(s.peakDecay, std::exp(-1.0 / (0.0105 * 48000.0)), 1e-6);
    f.setBand(Dynamics::kCompRatio, 0.5f);
    // Halving the ratio below 1 doubles the decay time of the peak hold, from 504 frames (10.5 ms)
    // to 1008.
    EXPECT_NEAR(s.peakDecay, std::exp(-1.0 / (0.021 * 48000.0)), 1e-6);

    f.setBand(Dynamics::kCompAttack, 100);
    f.setBand(Dynamics::kCompRelease, 5000);
    EXPECT_EQ(s.comp.rms.halfWidth(), 1200u) << "the window stops at 25 ms";
    // Zero time must not end in a division by zero. A coefficient of exactly 1 makes the follower
    // arrive at its target within one frame.
    f.setBand(Dynamics::kCompAttack, 0);
    EXPECT_EQ(s.compAttackCoeff, 1.0f);
    EXPECT_EQ(s.compAttackCoeff2, 1.0f);
}

TEST(Dynamics, AveragerWindowsShortenWithTheMode)
{
    // At 48 kHz the window pairs are 150 and 100 ms, 75 and 50 ms, and 30 and 20 ms, with the
    // release at its default. In each row the first window is one and a half times the second.
    for (auto [mode, vintage, n1, n2] :
        {std::tuple{1u, 0u, 7200u, 4800u}, {0u, 0u, 3600u, 2400u}, {2u, 0u, 1440u, 960u}}) {
        Fixture f;
        f.setEnum(Dynamics::kMode, mode);
        f.setEnum(Dynamics::kVintageMode, vintage);
        const auto& averager = f.dynamics->bandState(0).averager;
        EXPECT_EQ(averager.length(0), n1) << "mode " << mode;
        EXPECT_EQ(averager.length(1), n2) << "mode " << mode;
    }
}

TEST(Dynamics, ZeroReleaseKeepsTheVintageCompressorFinite)
{
    Fixture f;
    f.setEnum(Dynamics::kMode, Dynamics::Vintage);
    f.setBand(Dynamics::kCompThreshold, -30);
    f.setBand(Dynamics::kCompRatio, 4);
    f.setBand(Dynamics::kCompRelease, 0);
    const auto& averager = f.dynamics->bandState(0).averager;
    // Window lengths stop at one frame. An empty window would leave nothing to average over, and
    // the gain checked below has to stay finite.
    EXPECT_EQ(averager.length(0), 1u);
    EXPECT_EQ(averager.length(1), 1u);
    EXPECT_TRUE(std::isfinite(averager.windowGain1));
    const double out = squareWaveOutputDb(f, -6.0, 20);
    // Dead or all-NaN output would arrive here as minus infinity, so this check covers the audio
    // as well as the window gain above.
    EXPECT_TRUE(std::isfinite(out));
    EXPECT_LT(out, -6.0);
}

TEST(Dynamics, GateFloorValues)
{
    Dynamics::Options o;
    o.gatePresent = true;
    // With the threshold at -80 dB, ratio 2 doubles the distance below it: an input of -88 dB
    // comes out at -96 dB, the floor. That is 8 dB of reduction, a gain of 10^(-8/20) = 0.398107.
    // Ratio 1 reduces nothing, so the gain is 1 and the floor is met at -96 dB itself.
    for (auto [ratio, floorGain, effectiveDb] : {std::tuple{1.0f, 1.0f, -96.0f}, {2.0f, 0.398107f, -88.0f}}) {
        Fixture f(o);
        f.setBand(Dynamics::kGateRatio, ratio);
        const BandState& s = f.dynamics->bandState(0);
        EXPECT_NEAR(s.gateFloorGain, floorGain, 1e-5) << ratio;
        EXPECT_NEAR(s.gateFloorDbEffective, effectiveDb, 1e-4) << ratio;
    }
}

TEST(Dynamics, CompressorRatioRebuildsTheLimiterAndGateCurves)
{
    Dynamics::Options o;
    o.limPresent = o.gatePresent = true;
    Fixture f(o);
    const BandState& s = f.dynamics->bandState(0);
    // Ratio 1: the limiter above 0 dB has slope 1/10 only. Ratio 2 adds the compressor's 1 - 1/2 back.
    const float before = s.limCurve[2048];
    // Only the compressor's ratio changes here; the limiter's and gate's own settings stay put.
    // Their tables must follow all the same, because both curves take the compressor's slope into
    // account.
    f.setBand(Dynamics::kCompRatio, 2.0f);
    // Entry i of a curve belongs to the level (i / 1024) squared, so entry 2048 stands for a level
    // of 4, about 12.04 dB. With slope 0.1 + 0.5 the gain is 12.04 x 0.6 - 12.04 = -4.82 dB, about
    // 0.574.
    const float m = float(20.0 * std::log10(4.0));
    EXPECT_NEAR(s.limCurve[2048], std::pow(10.0f, (m * (0.1f + 0.5f) - m) / 20.0f), 1e-4);
    EXPECT_NE(s.limCurve[2048], before);

    // A ratio below 1 lifts low levels; the gate (threshold -80 dB, ratio 1) steepens by 1 - 0.5 to cancel it.
    ASSERT_FLOAT_EQ(s.gateCurve[4], 1.0f);
    f.setBand(Dynamics::kCompRatio, 0.5f);
    // Entry 4 is the level (4 / 1024) squared; the square is why the factor is 40 and not 20. That
    // is about -96.33 dB, 16.33 dB under the gate's threshold, and half of it, 8.16 dB, is the
    // expected reduction.
    const float low = float(40.0 * std::log10(4.0 / 1024.0));
    EXPECT_NEAR(s.gateCurve[4], std::pow(10.0f, (low + 80.0f) * 0.5f / 20.0f), 1e-4);
}

TEST(GainCurves, CompressorTableAndLookup)
{
    DSP::Dynamics::GainCurve::Table table;
    // Threshold 0 dB, knee 0 and slope 1/4. Above the threshold the gain is level^(slope - 1), so
    // a level of 4 at entry 2048 gets 4^-0.75, about 0.354.
    DSP::Dynamics::GainCurve::buildCompressor(table, 0.0f, 0.0f, 0.25f, false);
    EXPECT_NEAR(table[2048], std::pow(4.0, -0.75), 1e-5);
    // Entry 1024 is the level 1.0, the threshold itself. With no knee the gain is still exactly 1
    // there and at the entries checked below it.
    for (unsigned i : {0u, 1u, 512u, 1024u})
        EXPECT_FLOAT_EQ(table[i], 1.0f) << i;
    EXPECT_FLOAT_EQ(DSP::Dynamics::GainCurve::lookup(table.data(), 0.0f), 1.0f);
    // Far beyond the table the extrapolation would turn negative; the gain stops at silence.
    EXPECT_EQ(DSP::Dynamics::GainCurve::lookup(table.data(), 1e12f), 0.0f);
    // The stop at zero must not cut in early: a level of 20, five times that of entry 2048, still
    // has to pass some signal.
    EXPECT_GT(DSP::Dynamics::GainCurve::lookup(table.data(), 20.0f), 0.0f);
}

TEST(Dynamics, LatencyFollowsTheLookahead)
{
    Fixture f;
    f.setFloat(Dynamics::kLookahead, 0);
    EXPECT_EQ(f.dynamics->GetLatency(DSP::kDSPThread), 0u);
    f.setFloat(Dynamics::kLookahead, 1);
    // 1 ms holds 48 frames and the current one counts among them, which leaves a delay of 47. The
    // 96 stored values fit 48 frames for two channels.
    EXPECT_EQ(f.dynamics->GetLatency(DSP::kDSPThread), 47u);
    EXPECT_EQ(f.dynamics->bandState(0).lookahead.size(), 96u);

    // An impulse leaves 47 frames late, at unity gain below the default threshold.
    f.setBand(Dynamics::kCompThreshold, 0);
    Block block(2, 64);
    block.samples[0][0] = 0.01f;
    f.dynamics->ProcessBlock(64, block.data());
    EXPECT_NEAR(block.samples[0][47], 0.01f, 1e-6);
    // The frame just before must still be silent, so the impulse is neither early nor smeared.
    EXPECT_NEAR(block.samples[0][46], 0.0f, 1e-8);

    Fixture slow({}, 2, 44100.0f);
    // 10 ms at 44.1 kHz are 441 frames, and again the delay is one less.
    EXPECT_EQ(slow.dynamics->GetMaxLatency(), 440u);
}

TEST(Dynamics, ThreeChannelsPassUntouched)
{
    // 0.5 is about -6 dB, some 54 dB over the threshold set here, so processing would pull it far
    // down. Exact equality shows that a three-channel layout passes through without any gain.
    Fixture f({}, 3);
    f.setBand(Dynamics::kCompThreshold, -60);
    f.setBand(Dynamics::kCompRatio, 10);
    Block block(3, 32, 0.5f);
    f.dynamics->ProcessBlock(32, block.data());
    for (auto& channel : block.samples)
        for (float x : channel)
            EXPECT_EQ(x, 0.5f);
}

TEST(Dynamics, AbsentProcessorsMeterSilence)
{
    Fixture f(productOptions());
    // Set before the audio runs, since the level meters are read below.
    f.host.SetHasEditor(true);
    f.configureAsProduct();
    squareWaveOutputDb(f, -20.0, 4);
    const BandState& s = f.dynamics->bandState(0);
    // The input peaks at 0.1, and the compressor's meter shows the detected level. The limiter and
    // gate were not built into this processor, so their meters have to stay at 0 and not keep some
    // stale value.
    EXPECT_GT(s.comp.meterValue, 0.05f);
    EXPECT_EQ(s.lim.meterValue, 0.0f);
    EXPECT_EQ(s.gate.meterValue, 0.0f);
    // About 10.9 dB of reduction is the static result for -20 dB in, a gain near 0.29.
    EXPECT_LT(s.displayedGain, 0.5f);
}

TEST(Dynamics, EveryModeRunsWithoutAllocating)
{
    Dynamics::Options o = productOptions();
    o.limPresent = o.gatePresent = true;
    Fixture f(o);
    f.host.SetHasEditor(true);
    Block block(2, 256);
    for (unsigned n = 0; n < 256; ++n)
        block.samples[0][n] = block.samples[1][n] = 0.5f * std::sin(float(n) * 0.05f);
    // Runs once before the counter exists, so that allocations made on the first block are not
    // counted.
    f.dynamics->ProcessBlock(256, block.data());

    DSP::Dynamics::Dynamics& d = *f.dynamics;
    TestSupport::AllocationCounter counter;
    for (unsigned round = 0; round < 3; ++round) {
        for (unsigned mode = 0; mode < 3; ++mode) {
            for (unsigned vintage = 0; vintage < 3; ++vintage) {
                for (unsigned method = 0; method < 3; ++method) {
                    f.setEnum(Dynamics::kMode, mode);
                    f.setEnum(Dynamics::kVintageMode, vintage);
                    f.setEnum(Dynamics::kDetectionMethod, method);
                    // The sum runs from 0 to 6, so the three loops reach all seven filter modes.
                    f.setEnum(Dynamics::kSidechainFilterMode, (mode + vintage + method) % 7);
                    f.setBand(Dynamics::kCompThreshold, -20.0f - float(method * 5));
                    // Zero release and, in the first round, zero attack are among the values, so
                    // the edge cases of the time constants run in this test too.
                    f.setBand(Dynamics::kCompRelease, float(vintage * 40));
                    f.setBand(Dynamics::kCompAttack, float(round * 3));
                    f.setBand(Dynamics::kCompRatio, 0.5f + float(method));
                    f.setBand(Dynamics::kLimRelease, float(mode * 50), 1);
                    f.setBand(Dynamics::kGateFloor, -90.0f + float(vintage), 1);
                    f.setBand(Dynamics::kBandGain, float(method), 1);
                    f.setFloat(Dynamics::kLookahead, float(method * 4));
                    f.setEnum(Dynamics::kSidechainSlope, method);
                    d.SetBoolParamValue(DSP::kDSPThread, Dynamics::kEnableMultiband, (vintage & 1) != 0);
                    d.SetBoolParamValue(DSP::kDSPThread, Dynamics::kSoloInput, method == 2);
                    // The block is never refilled: each call processes what the previous one left,
                    // so the finite check at the end looks at a signal that went through all 81
                    // settings.
                    d.ProcessBlock(256, block.data());
                    d.ProcessLane(0, 256, block.data());
                }
            }
        }
    }
    // Read before the checks below, so that whatever the test framework allocates there stays out
    // of the count.
    EXPECT_EQ(counter.allocations(), 0u);
    for (float x : block.samples[0])
        ASSERT_TRUE(std::isfinite(x));
}

TEST(SidechainFilter, ModesChooseTheirSections)
{
    using DSP::Dynamics::SidechainFilter;
    // Slope is an index, not a number of decibels. Mode 2 uses one section at slope 0 and four at
    // slope 3, while mode 1 stays at one section even at slope 3.
    for (auto [mode, slope, sections] :
        {std::tuple{0u, 1, 0u}, {1u, 3, 1u}, {2u, 3, 4u}, {2u, 0, 1u}, {4u, 2, 2u}, {5u, 1, 2u}, {6u, 0, 2u}})
        EXPECT_EQ(SidechainFilter::sectionsFor(mode, slope), sections) << mode << "/" << slope;

    // "None" passes through; a 1 kHz high-pass takes most of a 50 Hz tone away.
    SidechainFilter filter(1, nullptr, kRate);
    // A tenth of a second, five periods of the 50 Hz tone.
    std::vector<float> tone(4800);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = std::sin(2.0f * float(M_PI) * 50.0f * float(n) / kRate);
    std::vector<float> out(tone.size());
    const float* in[] = {tone.data()};
    float* outs[] = {out.data()};
    filter.process(unsigned(tone.size()), in, outs);
    // Bit-exact equality: a filter in its initial mode copies and does not compute.
    EXPECT_EQ(out, tone);
    filter.setHighpass(1000.0f, {});
    filter.setMode(SidechainFilter::HighpassFlat);
    filter.setSlope(2);
    filter.process(unsigned(tone.size()), in, outs);
    float peak = 0;
    // Skips the first 50 ms, where the filter's start-up transient would hide the steady level.
    for (size_t n = 2400; n < out.size(); ++n)
        peak = std::max(peak, std::fabs(out[n]));
    EXPECT_LT(peak, 0.001f) << "fourth order, 4.3 octaves down: about -104 dB";
}

TEST(Dynamics, SidechainHighpassKeepsALowToneFromTheCompressor)
{
    // A 50 Hz tone 30 dB over the threshold: heard plainly the compressor takes about 16 dB off it; with a
    // 2 kHz high-pass in the sidechain it hardly hears the tone and leaves it nearly as it came in.
    auto outputDb = [](unsigned filterMode) {
        // Each call builds its own processor, so the two filter modes are measured from the same
        // starting state.
        Fixture f;
        f.configureAsProduct();
        f.setFloat(Dynamics::kSidechainHpf, 2000);
        f.setEnum(Dynamics::kSidechainFilterMode, filterMode);
        constexpr unsigned kFrames = 480;
        const float amplitude = float(std::pow(10.0, -10.0 / 20.0));
        double peak = 0.0;
        // A period is 960 frames, two blocks. The last ten blocks hold five full periods, so the
        // crest is certain to be seen, and the first 0.4 s are left for settling.
        for (unsigned b = 0, phase = 0; b < 50; ++b) {
            Block block(2, kFrames);
            for (unsigned n = 0; n < kFrames; ++n, ++phase)
                block.samples[0][n] = block.samples[1][n]
                    = amplitude * std::sin(2.0f * float(M_PI) * float(phase) / 960.0f);
            f.dynamics->ProcessBlock(kFrames, block.data());
            if (b >= 40)
                for (float y : block.samples[0])
                    peak = std::max(peak, double(std::fabs(y)));
        }
        return db(peak);
    };
    // The static curve says -40 + 30 / 2.2 = -26.4 dB for this -10 dB tone. The limit is loose
    // because the gain moves within each slow period.
    EXPECT_LT(outputDb(DSP::Dynamics::SidechainFilter::None), -20.0);
    EXPECT_GT(outputDb(DSP::Dynamics::SidechainFilter::Highpass), -11.0);
}

TEST(Excitation, RestoresTheInputPowerAndKeepsSilence)
{
    auto table = std::make_shared<const DSP::Dynamics::ExcitationLookupTable>();
    EXPECT_EQ(table->entries[2048].first, 0.0f);
    EXPECT_EQ(table->entries[2048].second, 0.0f);
    for (unsigned mode : {1u, 2u}) {
        DSP::Dynamics::Excitation excitation(1, table, kRate);
        // Clears the running averages before the first sample, so the silence that follows has no
        // history to react to.
        excitation.reset();
        excitation.setMode(mode);
        std::vector<float> silence(256, 0.0f);
        float* channels[] = {silence.data()};
        excitation.process(256, channels);
        // Exactly zero, not merely small: the exciter must not add an offset or noise to silence.
        for (float x : silence)
            EXPECT_EQ(x, 0.0f);
        // Four seconds give the power averages time to settle, so just the last sample is compared
        // with the input.
        std::vector<float> constant(48000 * 4, 0.3f);
        channels[0] = constant.data();
        excitation.process(unsigned(constant.size()), channels);
        EXPECT_NEAR(constant.back(), 0.3f, 1e-3) << mode;
    }
}

TEST(DynamicsMetering, ValuesFallOnEveryFiftiethFrameOfTheRunningCount)
{
    Fixture f(productOptions());
    f.setFloat(Dynamics::kLookahead, 0);
    auto& stream = f.dynamics->bandState(0).meteringDelegate->levelStream();
    // Subscribed before the first block, so the value of frame 0 is not missed. The matching
    // removeSubscriber closes the test.
    stream.addSubscriber();
    // The test host runs no transport, so a result's time is its offset within its block.
    std::vector<std::pair<size_t, int64_t>> seen;
    for (unsigned b = 0; b < 4; ++b) {
        Block block(2, 32, 0.1f);
        f.dynamics->ProcessBlock(32, block.data());
        const auto& filled = stream.manager->filledList;
        // A time of -1 stands for an empty list, which keeps back() from being called on one.
        seen.emplace_back(filled.size(), filled.empty() ? -1 : filled.back()->time);
    }
    // Frames 0, 50 and 100 of the running count: offsets 0, 18 and (in the fourth block) 4.
    EXPECT_EQ(seen[0], (std::pair<size_t, int64_t>{1, 0}));
    // The second block starts at running frame 32, so frame 50 has offset 18. The third covers 64
    // to 95 and adds nothing, so only its count is compared. The fourth starts at 96, which puts
    // frame 100 at offset 4.
    EXPECT_EQ(seen[1], (std::pair<size_t, int64_t>{2, 18}));
    EXPECT_EQ(seen[2].first, 2u);
    EXPECT_EQ(seen[3], (std::pair<size_t, int64_t>{3, 4}));
    stream.removeSubscriber();
}

TEST(DynamicsMetering, MinMaxPiecesFollowTheBufferSize)
{
    Dynamics::Options o = productOptions();
    o.minMaxStream = true;
    Fixture f(o);
    // 120 frames are 2.5 ms at 48 kHz. A single setting of 10 ms then has to reach the band
    // delegates and the processor's own delegate alike, each at 480 frames.
    EXPECT_EQ(f.dynamics->bandState(0).meteringDelegate->bufferSamples(), 120u);
    f.setFloat(Dynamics::kBufferSizeMs, 10.0f);
    EXPECT_EQ(f.dynamics->bandState(1).meteringDelegate->bufferSamples(), 480u);
    EXPECT_EQ(f.dynamics->meteringDelegate().bufferSamples(), 480u);
}

TEST(Dynamics, EveryDetectorReadsASineAtItsAmplitude)
{
    // Peak holds the crest, RMS scales the mean square back to a sine's peak, and the envelope is the
    // analytic signal's magnitude: all three read a steady sine of amplitude 0.5 as about 0.5.
    for (unsigned method : {0u, 1u, 2u}) {
        Fixture f;
        f.host.SetHasEditor(true);
        f.setEnum(Dynamics::kDetectionMethod, method);
        // The threshold lies above the tone's -6 dB, so the meter is read on a signal that is not
        // compressed.
        f.setBand(Dynamics::kCompThreshold, 0);
        const BandState& s = f.dynamics->bandState(0);
        unsigned phase = 0;
        float blockPeak = 0.0f;
        for (unsigned b = 0; b < 40; ++b) {
            Block block(2, 480);
            for (unsigned n = 0; n < 480; ++n, ++phase)
                block.samples[0][n] = block.samples[1][n]
                    = 0.5f * std::sin(2.0f * float(M_PI) * 1000.0f * float(phase) / kRate);
            f.dynamics->ProcessBlock(480, block.data());
            // Overwritten each block, so the value left after 40 blocks (0.4 s) is the settled
            // one.
            blockPeak = s.comp.meterValue;
        }
        EXPECT_NEAR(blockPeak, 0.5f, 0.025f) << "method " << method;
    }
}

TEST(Dynamics, ProgramDependentReleaseStartsItsSlowPathFromTheFastOne)
{
    Fixture f;
    f.setEnum(Dynamics::kDetectionMethod, Dynamics::Peak);
    f.setBand(Dynamics::kCompThreshold, -30);
    f.setBand(Dynamics::kCompRatio, 4);
    squareWaveOutputDb(f, -6.0, 10);
    BandState& s = f.dynamics->bandState(0);
    // A precondition for what follows: unless the first stage has clearly moved away from 1, the
    // comparison below could not tell a copied value from the planted one. The static gain here is
    // -18 dB, about 0.126.
    ASSERT_LT(s.compStage1, 0.5f);
    // Plants a wrong value on purpose. Switching to PDR must overwrite it with the first stage's;
    // otherwise the slow path would start from unity gain and the level would jump.
    s.compStage2 = 1.0f;
    f.setEnum(Dynamics::kMode, Dynamics::PDR);
    EXPECT_EQ(s.compStage2, s.compStage1);
    // A steady tone: the slow path takes over and the static curve still holds.
    EXPECT_NEAR(squareWaveOutputDb(f, -6.0, 100), -30.0 + 24.0 / 4.0, 0.2);
}

TEST(Dynamics, VintageStagesTogetherKeepTheRatio)
{
    // Solid-State: three shaped stages whose slopes add up to 1/4, and an exciter that keeps the power.
    Fixture f;
    f.setEnum(Dynamics::kDetectionMethod, Dynamics::Peak);
    f.setEnum(Dynamics::kMode, Dynamics::Vintage);
    f.setEnum(Dynamics::kVintageMode, Dynamics::SolidState);
    f.setBand(Dynamics::kCompThreshold, -30);
    f.setBand(Dynamics::kCompRatio, 4);
    f.setBand(Dynamics::kCompAttack, 1);
    f.setBand(Dynamics::kCompRelease, 20);
    const auto amplitude = float(std::pow(10.0, -6.0 / 20.0));
    double sum = 0.0;
    unsigned count = 0;
    unsigned phase = 0;
    for (unsigned b = 0; b < 400; ++b) {
        Block block(2, 480);
        for (unsigned n = 0; n < 480; ++n, ++phase)
            block.samples[0][n] = block.samples[1][n] = (phase / 48) % 2 == 0 ? amplitude : -amplitude;
        f.dynamics->ProcessBlock(480, block.data());
        // Three seconds pass before measuring, then one second is summed. Power is used instead of
        // peak because the exciter may reshape the wave while keeping its power. For a plain
        // square wave both agree, so the target is still -30 + 24 / 4 = -24 dB.
        if (b >= 300)
            for (float y : block.samples[0]) {
                sum += double(y) * y;
                ++count;
            }
    }
    EXPECT_NEAR(10.0 * std::log10(sum / count), -24.0, 0.5);
}

TEST(Dynamics, LimiterWithoutCompressorKeepsItsOwnRatio)
{
    Dynamics::Options o;
    o.compPresent = false;
    o.limPresent = true;
    Fixture f(o);
    f.setEnum(Dynamics::kDetectionMethod, Dynamics::Peak);
    f.setBand(Dynamics::kLimThreshold, -20);
    f.setBand(Dynamics::kLimRatio, 10);
    // 14 dB over the threshold shrink to 1.4 dB, so -18.6 dB comes out. With no compressor
    // present, nothing may be added to the limiter's slope of 1/10.
    EXPECT_NEAR(squareWaveOutputDb(f, -6.0), -20.0 + 14.0 / 10.0, 0.1);
}

TEST(Dynamics, GateExpandsBelowItsThresholdDownToTheFloor)
{
    Dynamics::Options o;
    o.compPresent = false;
    o.gatePresent = true;
    // Ratio 2 below -40 dB doubles the distance. A floor at -50 dB gives d = 10 x (1/2 - 1) = -5 dB:
    // levels under -55 dB take a fixed 5 dB of reduction.
    for (auto [floorDb, inDb, outDb] :
        {std::tuple{-96.0f, -60.0, -80.0}, {-96.0f, -30.0, -30.0}, {-50.0f, -60.0, -65.0}}) {
        // In the first row -60 dB lies 20 dB under the threshold; ratio 2 makes that 40 dB, so -80
        // dB comes out. In the second, -30 dB is above the threshold and stays as it is.
        Fixture f(o);
        f.setEnum(Dynamics::kDetectionMethod, Dynamics::Peak);
        f.setBand(Dynamics::kGateThreshold, -40);
        f.setBand(Dynamics::kGateRatio, 2);
        f.setBand(Dynamics::kGateFloor, floorDb);
        EXPECT_NEAR(squareWaveOutputDb(f, inDb, 100), outDb, 0.2) << floorDb << " / " << inDb;
    }
}

namespace {
/// Stands for an element whose "Global Compression Mix" scales a gain-reduction trace.
class MixSource final : public DSP::ElementDispatcher {
public:
    explicit MixSource(DSP::ElementHost* host)
        : ElementDispatcher(host, String("Mix Source"), kRate, 0)
    {
        // The parameter is registered with the address of mixPercent, in percent from 0 to 100.
        // Registration has to be completed afterwards, before a value is set.
        RegisterFloatParamFn(0, String("Global Compression Mix"), {0.0f, 100.0f}, 100.0f, &mixPercent, {});
        CompleteParamRegistration();
    }
    float mixPercent = 100.0f;
};
} // namespace

TEST(DynamicsMetering, TraceScalesTheGainReductionByTheMix)
{
    Fixture f;
    MixSource source(&f.host);
    source.SetFloatParamValue(DSP::kDSPThread, 0, 25.0f);
    // A gain of 0.5 is a reduction of 0.5, and the mix scales the reduction, not the gain. At 25 %
    // that is 1 - 0.25 x 0.5 = 0.875; inverted, the share is 75 % and the result 1 - 0.75 x 0.5 =
    // 0.625. Without a source the gain is shown unscaled.
    for (auto [mixSource, invert, expected] :
        {std::tuple{false, false, 0.5f}, {true, false, 0.875f}, {true, true, 0.625f}}) {
        DSP::Dynamics::DynamicsMeteringDelegate::Options options;
        options.mixSource = mixSource ? &source : nullptr;
        options.invertMix = invert;
        DSP::Dynamics::DynamicsMeteringDelegate delegate(f.dynamics.get(), 64, options);
        auto& trace = delegate.traceStream();
        trace.addSubscriber();
        f.dynamics->ProcessBlock(1, Block(2, 1).data()); // installs the result lists
        // Fills exactly one buffer of 64 frames, so endBlock has to deliver one result.
        for (uint32_t i = 0; i < 64; ++i)
            delegate.setAppliedGain(i, 0.5f);
        delegate.endBlock(64, nullptr);
        ASSERT_EQ(trace.manager->filledList.size(), 1u);
        EXPECT_FLOAT_EQ(trace.manager->filledList.back()->value, expected) << mixSource << invert;
        trace.removeSubscriber();
    }
}

TEST(Dynamics, EachBandExcitesFromItsOwnHistory)
{
    // Band 2's output must not depend on what band 1 processed before it: each band keeps its own
    // exciter averages even though the exciter's table is shared.
    auto run = [](bool warmBandOne) {
        Dynamics::Options o;
        o.bandCount = 2;
        Fixture f(o);
        // Lanes are counted from 0: lane 0 is band 1 and lane 1 is band 2.
        f.dynamics->SetBoolParamValue(DSP::kDSPThread, Dynamics::kEnableMultiband, true);
        f.setEnum(Dynamics::kMode, Dynamics::Vintage);
        f.setEnum(Dynamics::kVintageMode, Dynamics::SolidState);
        unsigned phase = 0;
        auto sine = [&](float amplitude) {
            Block block(2, 480);
            for (unsigned n = 0; n < 480; ++n, ++phase)
                block.samples[0][n] = block.samples[1][n]
                    = amplitude * std::sin(2.0f * float(M_PI) * 300.0f * float(phase) / kRate);
            return block;
        };
        if (warmBandOne) {
            // Loud sound goes through band 1 alone. If the averages were shared, they would now be
            // far from what the quiet tone in band 2 expects.
            for (unsigned b = 0; b < 20; ++b) {
                Block loud = sine(0.9f);
                f.dynamics->ProcessLane(0, 480, loud.data());
            }
        }
        // Warming up moved the phase on. Starting again at 0 gives both runs identical samples for
        // band 2, so any difference comes from kept state.
        phase = 0;
        std::vector<float> out;
        for (unsigned b = 0; b < 4; ++b) {
            Block quiet = sine(0.05f);
            f.dynamics->ProcessLane(1, 480, quiet.data());
            out.insert(out.end(), quiet.samples[0].begin(), quiet.samples[0].end());
        }
        return out;
    };
    const std::vector<float> alone = run(false);
    const std::vector<float> afterOther = run(true);
    ASSERT_EQ(alone.size(), afterOther.size());
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_FLOAT_EQ(alone[i], afterOther[i]) << "frame " << i;
}

namespace {
/// The running state a silent block could move; the short road must leave it as the full road does.
void expectSameState(const BandState& a, const BandState& b, unsigned block)
{
    // The comparisons in this function are exact. An approximate match could hide a small drift
    // that grows once sound returns.
    for (auto [x, y] : {std::pair{&a.comp, &b.comp}, {&a.gate, &b.gate}, {&a.lim, &b.lim}})
        EXPECT_EQ(x->peak, y->peak) << "block " << block;
    EXPECT_EQ(a.compStage1, b.compStage1) << "block " << block;
    EXPECT_EQ(a.gateState, b.gateState) << "block " << block;
    EXPECT_EQ(a.limState, b.limState) << "block " << block;
    EXPECT_EQ(a.inLevel, b.inLevel) << "block " << block;
    EXPECT_EQ(a.outLevel, b.outLevel) << "block " << block;
    EXPECT_EQ(a.frameCounter, b.frameCounter) << "block " << block;
    EXPECT_EQ(a.lookaheadWrite, b.lookaheadWrite) << "block " << block;
    EXPECT_EQ(a.lookahead, b.lookahead) << "block " << block;
    EXPECT_EQ(a.bandGain.value, b.bandGain.value) << "block " << block;
    EXPECT_EQ(a.bandGain.settled, b.bandGain.settled) << "block " << block;
    // The meters read each frame's applied gain, whichever road wrote it.
    const auto gains = [](const BandState& x) {
        // std::span has no equality operator, so the gains are copied into vectors to be compared.
        const std::span<const float> g = x.meteringDelegate->gains();
        return std::vector<float>(g.begin(), g.end());
    };
    EXPECT_EQ(gains(a), gains(b)) << "block " << block;
}
} // namespace

TEST(Dynamics, SilenceAtRestTakesTheShortRoadWithTheSameSamplesAndState)
{
    struct Case {
        unsigned channels;
        bool gateAndLimiter;
        bool autoGain;
        float lookaheadMs;
    };
    for (const Case c : {Case{1, false, false, 0.0f}, Case{2, false, false, 0.0f}, Case{2, true, true, 2.0f}}) {
        Dynamics::Options o = productOptions();
        o.gatePresent = o.limPresent = c.gateAndLimiter;
        // The level followers take about twenty seconds to flush to zero; a low rate keeps that short.
        constexpr float kLowRate = 16000.0f;
        // Two processors with the same options and settings; apart from the switch set below they
        // differ in nothing, so any mismatch comes from the short road.
        Fixture shortRoad(o, c.channels, kLowRate);
        Fixture fullRoad(o, c.channels, kLowRate);
        for (Fixture* f : {&shortRoad, &fullRoad}) {
            f->configureAsProduct();
            f->setFloat(Dynamics::kGlobalGain, 6.0f);
            f->setFloat(Dynamics::kLookahead, c.lookaheadMs);
            f->dynamics->SetBoolParamValue(DSP::kDSPThread, Dynamics::kAutoGainCompensation, c.autoGain);
        }
        fullRoad.dynamics->setSilenceShortcut(false);

        // A burst, a long silence for the tails to die in, a second burst that starts late in a block and
        // is cut off mid-block, silence.
        // For three seconds after each burst the followers are still falling: no block may take the short road.
        constexpr unsigned kFrames = 480;
        // A block lasts 30 ms at this rate. The first silence, blocks 20 to 1099, lasts 32.4 s;
        // the followers need about 20 s, some 667 blocks, so the band is at rest shortly before
        // the gain change at block 700.
        constexpr unsigned kBlocks = 2200;
        // A fixed seed makes each run repeat the same noise. The generator relies on unsigned
        // wrap-around, which is well defined.
        uint32_t noise = 12345;
        uint64_t shortcutsBeforeRest = 0;
        for (unsigned block = 0; block < kBlocks; ++block) {
            // While at rest: the band's gain moves and comes back, and a reset; each time the band
            // looks at its state again rather than go on as it was.
            for (Fixture* f : {&shortRoad, &fullRoad}) {
                // Applied to both processors before the block, so they stay comparable. Block 2000
                // lies in the second rest, about 27 s after the second burst.
                if (block == 700 || block == 2000)
                    f->setBand(Dynamics::kBandGain, block == 700 ? -4.0f : 0.0f);
                if (block == 900)
                    f->dynamics->Reset();
            }
            const bool loud = block < 20 || (block >= 1100 && block < 1110);
            Block a(c.channels, kFrames);
            for (unsigned n = 0; n < kFrames; ++n) {
                noise = noise * 1664525u + 1013904223u;
                // Read as signed and scaled by 2^-32, the noise lies between -0.5 and 0.5.
                const float x = float(int32_t(noise)) * 0x1p-32f;
                for (unsigned ch = 0; ch < c.channels; ++ch)
                    a.samples[ch][n] = loud && !(block == 1109 && n > 100) && !(block == 1100 && n < 400) ? x : 0.0f;
            }
            Block b = a;
            // A copied Block brings along pointers into the original's samples. They are rebuilt
            // here, or the second processor would work on the first one's buffer.
            b.pointers.clear();
            for (auto& channel : b.samples)
                b.pointers.push_back(channel.data());
            shortRoad.dynamics->ProcessBlock(kFrames, a.data());
            fullRoad.dynamics->ProcessBlock(kFrames, b.data());
            ASSERT_EQ(a.samples, b.samples) << "block " << block << ", " << c.channels << " channels";
            expectSameState(shortRoad.dynamics->bandState(0), fullRoad.dynamics->bandState(0), block);
            // While the release tail decays, every silent block still goes the full road.
            if (block == 20 || block == 1110)
                shortcutsBeforeRest = shortRoad.dynamics->shortcutPieces();
            // The count was stored after block 20 and again after block 1110, so equality here
            // means that no block from 21 to 120, or from 1111 to 1220, took the short road.
            if (block == 120 || block == 1220) {
                EXPECT_EQ(shortRoad.dynamics->shortcutPieces(), shortcutsBeforeRest) << "block " << block;
            }
        }
        // Keeps the comparisons meaningful: if the shortcut never ran, both processors would agree
        // without proving anything.
        EXPECT_GT(shortRoad.dynamics->shortcutPieces(), 200u) << c.channels << " channels";
        EXPECT_EQ(fullRoad.dynamics->shortcutPieces(), 0u);
    }
}

TEST(Dynamics, SilenceTakesTheFullRoadWhileAnEditorReadsTheMeters)
{
    Fixture f(productOptions());
    f.host.SetHasEditor(true);
    f.configureAsProduct();
    for (unsigned block = 0; block < 400; ++block) {
        Block silent(2, 480);
        f.dynamics->ProcessBlock(480, silent.data());
    }
    // No sound ever came in, so a decaying tail cannot be what holds the count at zero. With an
    // editor attached, the meters have to be fed even during silence.
    EXPECT_EQ(f.dynamics->shortcutPieces(), 0u);
}
