#include "dsp/voice/PitchTracker.h"

#include "dsp/voice/BandLimitedSaw.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using DSP::Synapse::PitchTracker;

namespace {

constexpr float kRate = 12000.0f; // the decimated rate of a 48 kHz voice
constexpr uint32_t kHop = 32; // input samples between analyses, at 48 kHz
constexpr uint32_t kStep = kHop / 4;

/// Band-limited sawtooth (harmonics below half the rate), or a sine with one harmonic.
std::vector<float> tone(double hz, uint32_t frames, int harmonics = 0)
{
    return VoiceTests::bandLimitedSaw(frames, hz, kRate, 0.3, harmonics);
}

/// Runs the tracker over a signal held in a ring, one analysis every kStep samples, as the element does.
struct TrackerRun {
    explicit TrackerRun(PitchTracker& t, uint32_t ringLength = 4096)
        : tracker(t)
        , ring(ringLength, 0.0f)
    {
    }

    void feed(const std::vector<float>& signal)
    {
        for (float x : signal)
            if (push(x))
                tracker.analyze(ring.data(), uint32_t(ring.size()), pos);
    }

    /// Puts a sample in the ring; true where an analysis is due.
    bool push(float x)
    {
        ring[pos] = x;
        pos = (pos + 1) % uint32_t(ring.size());
        return pos % kStep == 0;
    }

    PitchTracker& tracker;
    std::vector<float> ring;
    uint32_t pos = 0;
};

std::unique_ptr<PitchTracker> makeTenorAltoTracker(bool dp)
{
    auto tracker = std::make_unique<PitchTracker>(14, 121, true, 64, 4, kRate);
    tracker->setDynamicProgramming(dp, dp ? 64 : 0);
    tracker->configure(14, 120, kHop);
    tracker->reset();
    return tracker;
}

} // namespace

// The lag function comes from the magnitude spectrum, which pulls a pure tone's peak towards shorter lags:
// a 220 Hz sine reads about 14 cents sharp, while harmonic-rich voices read close to their pitch.
TEST(PitchTracker, TracksTonesOfTheTenorAltoRange)
{
    struct Case {
        double hz;
        int harmonics;
        double expectedCents;
        double toleranceCents;
    };
    for (auto c :
        {Case{220, 0, 0, 25}, Case{440, 0, 0, 25}, Case{880, 0, 0, 25}, Case{150, 0, 0, 25}, Case{220, 1, 14, 10}}) {
        auto owned = makeTenorAltoTracker(false);
        PitchTracker& tracker = *owned;
        TrackerRun run(tracker);
        run.feed(tone(c.hz, 12000, c.harmonics));
        EXPECT_NEAR(TestSupport::cents(kRate / tracker.lag(), c.hz), c.expectedCents, c.toleranceCents)
            << c.hz << " Hz";
        EXPECT_GT(tracker.clarity(), 0.3f) << c.hz << " Hz";
        EXPECT_TRUE(tracker.gatedVoiced());
        EXPECT_EQ(tracker.gatedLag(), tracker.lag());
    }
}

TEST(PitchTracker, HoldsTheLagThroughSilenceAndStartsAtTheShortestLag)
{
    auto owned = makeTenorAltoTracker(false);
    PitchTracker& tracker = *owned;
    TrackerRun run(tracker);
    run.feed(std::vector<float>(4000, 0.0f));
    EXPECT_EQ(tracker.lag(), 14.0f);
    EXPECT_LT(tracker.clarity(), 0.15f);

    run.feed(tone(300, 6000));
    EXPECT_NEAR(TestSupport::cents(kRate / tracker.lag(), 300), 0.0, 25.0);
    run.feed(std::vector<float>(3000, 0.0f));
    const float held = tracker.lag();
    EXPECT_NEAR(TestSupport::cents(kRate / held, 300), 0.0, 100.0);
    run.feed(std::vector<float>(6000, 0.0f));
    EXPECT_EQ(tracker.lag(), held) << "silent frames must not move the estimate";
}

TEST(PitchTracker, AnalysesWithoutTouchingTheHeap)
{
    for (bool dp : {false, true}) {
        auto owned = makeTenorAltoTracker(dp);
        owned->setGatedOutput(true);
        TrackerRun run(*owned);
        const auto signal = tone(220, 4000);
        TestSupport::AllocationCounter counter;
        run.feed(signal);
        EXPECT_EQ(counter.allocations(), 0u) << dp;
    }
}

TEST(PitchTracker, TheLatticeFollowsASteadyVoiceAndDelaysItByItsDepth)
{
    auto owned = makeTenorAltoTracker(true);
    PitchTracker& tracker = *owned;
    EXPECT_EQ(tracker.candidateCount(), 4u);
    TrackerRun run(tracker);
    // The first frames report the first row's decision; once the lattice is full, a frame 64 analyses back.
    run.feed(tone(220, 64 * kStep * 3));
    EXPECT_NEAR(TestSupport::cents(kRate / tracker.lag(), 220), 0.0, 25.0);
    EXPECT_LT(tracker.bestCost() / 64, 0.9f);
    // A new note shows after the lattice's depth, not before.
    run.feed(tone(330, 40 * kStep));
    EXPECT_NEAR(TestSupport::cents(kRate / tracker.lag(), 220), 0.0, 25.0);
    run.feed(tone(330, 60 * kStep));
    EXPECT_NEAR(TestSupport::cents(kRate / tracker.lag(), 330), 0.0, 25.0);
}

TEST(PitchTracker, TheGateOpensOnlyAfterItsCountdownAndOnlyWithTheLattice)
{
    for (bool dp : {true, false}) {
        auto owned = makeTenorAltoTracker(dp);
        PitchTracker& tracker = *owned;
        tracker.setGatedOutput(true);
        TrackerRun run(tracker);
        const auto signal = tone(220, 12000 * 3);
        // With the lattice: its depth plus the cost smoother's window, 64 + 129 analyses.
        const int countdown = 64 + 129;
        int analyses = 0, firstVoiced = -1;
        for (size_t i = 0; i < signal.size(); i += kStep) {
            run.feed(std::vector<float>(signal.begin() + i, signal.begin() + i + kStep));
            if (tracker.gatedVoiced() && firstVoiced < 0)
                firstVoiced = analyses;
            ++analyses;
        }
        if (!dp) {
            EXPECT_EQ(firstVoiced, -1) << "without the lattice there is no path cost to open the gate";
            EXPECT_EQ(tracker.bestCost(), 1e30f);
            continue;
        }
        EXPECT_GE(firstVoiced, countdown);
        ASSERT_GT(firstVoiced, 0);
        EXPECT_TRUE(tracker.gatedVoiced());
        EXPECT_NEAR(TestSupport::cents(kRate / tracker.gatedLag(), 220), 0.0, 25.0);
        // Silence closes it again.
        run.feed(std::vector<float>(12000, 0.0f));
        EXPECT_FALSE(tracker.gatedVoiced());
        EXPECT_EQ(tracker.gatedClarity(), 0.0f);
    }
}

TEST(PitchTracker, ConfigureRebuildsOnlyOnChange)
{
    auto owned = makeTenorAltoTracker(true);
    PitchTracker& tracker = *owned;
    TrackerRun run(tracker);
    run.feed(tone(220, 8000));
    const float lag = tracker.lag();
    tracker.configure(14, 120, kHop);
    run.feed(std::vector<float>(kStep, 0.0f));
    EXPECT_NEAR(tracker.lag(), lag, 2.0f) << "an unchanged configuration keeps the lattice";
    tracker.configure(10, 90, kHop);
    EXPECT_EQ(tracker.frameLength(), 270u) << "three of the longest periods";
    run.feed(tone(220, 8000));
    EXPECT_NEAR(TestSupport::cents(kRate / tracker.lag(), 220), 0.0, 25.0);
}

TEST(PitchTracker, TheCurrentPeriodFollowsAFastGlideThatTheLongFrameTrails)
{
    // Speech falls and rises by several semitones within a few hundredths of a second. The long frame's lag
    // trails such a glide by most of its frame, further than on any sung note, and a current period looked
    // for only close to that stale lag gives up and hands it back, two semitones from the voice. A glide over
    // a few tenths of a second stays close to the sung pitch throughout.
    struct Glide {
        double fromHz, toHz, seconds;
    };
    for (const Glide g : {Glide{220, 165, 0.04}, Glide{150, 220, 0.04}, Glide{300, 200, 0.05}, Glide{220, 170, 0.03},
             Glide{200, 180, 0.2}}) {
        auto owned = makeTenorAltoTracker(false);
        PitchTracker& tracker = *owned;
        TrackerRun run(tracker);
        // Steady, the glide (even in cents), steady again; twenty harmonics, the phase accumulated.
        const uint32_t steady = uint32_t(0.25 * kRate), gliding = uint32_t(g.seconds * kRate);
        std::vector<double> hz(2 * steady + gliding);
        for (size_t i = 0; i < hz.size(); ++i) {
            const double along = std::clamp((double(i) - steady) / gliding, 0.0, 1.0);
            hz[i] = g.fromHz * std::pow(g.toHz / g.fromHz, along);
        }
        double phase = 0;
        std::vector<float> signal(hz.size());
        for (size_t i = 0; i < hz.size(); ++i) {
            phase += 2 * std::numbers::pi * hz[i] / kRate;
            double x = 0;
            for (int h = 1; h <= 20; ++h)
                x += std::sin(h * phase) / h;
            signal[i] = float(0.2 * x);
        }
        double worstOff = 0;
        for (size_t i = 0; i < signal.size(); ++i) {
            run.ring[run.pos] = signal[i];
            run.pos = (run.pos + 1) % run.ring.size();
            if (run.pos % kStep != 0)
                continue;
            tracker.analyze(run.ring.data(), uint32_t(run.ring.size()), run.pos);
            const float current = tracker.currentLag(run.ring.data(), uint32_t(run.ring.size()), run.pos);
            // From the glide's start to 30 ms after its end; the sung pitch is taken a period and a half back,
            // the middle of the stretches that the current period compares.
            if (i >= steady && i <= steady + gliding + uint32_t(0.03 * kRate)) {
                const double sung = hz[i - size_t(1.5 * kRate / hz[i])];
                worstOff = std::max(worstOff, std::fabs(TestSupport::cents(kRate / current, sung)));
            }
        }
        std::printf("[ figures  ] %.0f to %.0f Hz in %.2f s: current period at most %.0f cents off\n", g.fromHz, g.toHz,
            g.seconds, worstOff);
        EXPECT_LT(worstOff, g.seconds < 0.1 ? 115.0 : 10.0)
            << g.fromHz << " to " << g.toHz << " Hz in " << g.seconds << " s";
    }
}

TEST(PitchTracker, TheOnsetPeriodOfALowVowelIsItsWholePeriod)
{
    // A low voice whose first formant lies near its second harmonic: over the few milliseconds that the onset
    // search compares at a short lag, the wave repeats at half its period nearly as well as at the period, and
    // a shortest lag taken there lays a vowel's first grains an octave up. After silence, after a noise burst
    // (a consonant) and after a pause that followed a vowel a little lower, from the first reading that has a
    // whole period and a half of the vowel behind it, every onset period is the vowel's own or none, and most
    // are found. With the second harmonic stronger still, the newest stretch alone reads half the period of
    // some of these vowels; after the lower vowel, the period near the held lag is read over a longer stretch
    // and is the onset's. The element reads the current period before the onset's, as here.
    enum class Before { silence, noise, lowerVowel };
    const auto vowel = [](double hz, uint32_t frames, double secondHarmonic) {
        std::vector<float> x(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            const double phase = 2 * std::numbers::pi * hz * i / kRate;
            x[i] = float(0.2 * std::sin(phase) + secondHarmonic * std::sin(2 * phase + 0.5)
                + 0.08 * std::sin(3 * phase + 1.0) + 0.03 * std::sin(4 * phase + 1.5));
        }
        return x;
    };
    constexpr uint32_t kLowRangeMinLag = 19, kLowRangeMaxLag = 266;
    const struct {
        Before before;
        double secondHarmonic;
    } cases[] = {{Before::silence, 0.3}, {Before::noise, 0.3}, {Before::lowerVowel, 0.3}, {Before::lowerVowel, 0.45}};
    for (const double hz : {108.0, 117.0, 128.0})
        for (const auto [before, secondHarmonic] : cases) {
            PitchTracker tracker(kLowRangeMinLag, kLowRangeMaxLag + 1, true, 64, 4, kRate);
            tracker.setDynamicProgramming(false, 0);
            tracker.configure(kLowRangeMinLag, kLowRangeMaxLag, kHop);
            tracker.reset();
            TrackerRun run(tracker);
            std::vector<float> lead(uint32_t(0.1 * kRate), 0.0f);
            uint32_t noise = 12345;
            if (before == Before::noise)
                for (float& x : lead) {
                    noise = noise * 1664525u + 1013904223u;
                    x = 0.05f * (float(noise >> 8) / float(1 << 24) - 0.5f);
                }
            if (before == Before::lowerVowel)
                run.feed(vowel(0.94 * hz, uint32_t(0.3 * kRate), secondHarmonic));
            run.feed(lead);
            const std::vector<float> sung = vowel(hz, uint32_t(0.04 * kRate), secondHarmonic);
            const double period = kRate / hz;
            int found = 0, readings = 0;
            double worst = 0;
            for (uint32_t i = 0; i < sung.size(); ++i) {
                if (!run.push(sung[i]))
                    continue;
                const uint32_t length = uint32_t(run.ring.size());
                tracker.analyze(run.ring.data(), length, run.pos);
                tracker.currentLag(run.ring.data(), length, run.pos);
                const float onset = tracker.onsetLag(run.ring.data(), length, run.pos);
                if (i + 1 < uint32_t(1.6 * period) + kStep || !tracker.lagHeld())
                    continue;
                ++readings;
                if (onset > 0.0f) {
                    ++found;
                    worst = std::max(worst, std::fabs(double(onset) / period - 1.0));
                }
            }
            const char* names[] = {"silence", "noise", "a lower vowel"};
            const auto what = [&] {
                return std::to_string(hz) + " Hz after " + names[int(before)] + ", second harmonic "
                    + std::to_string(secondHarmonic);
            };
            EXPECT_LT(worst, 0.03) << what();
            EXPECT_GT(found, readings / 2) << what();
        }
}

// The current period reads its stretch where it lies in the ring, or from a copy where the stretch wraps
// around the ring's end. A small ring, wrapping at every place in turn, reads the same periods as a ring so
// long that nothing wraps.
// The frame and the stretch are read wherever they lie in the ring, across its end at any point of them.
TEST(PitchTracker, TheAnalysisAndTheCurrentPeriodReadTheSameWhereverTheRingWraps)
{
    std::vector<float> signal = tone(180, 9000);
    const std::vector<float> second = tone(247, 9000);
    signal.insert(signal.end(), second.begin(), second.end());
    std::vector<float> periods[2], readings[2];
    for (int longRing = 0; longRing < 2; ++longRing) {
        auto owned = makeTenorAltoTracker(false);
        PitchTracker& tracker = *owned;
        // Both lengths are whole steps, so both rings are analysed at the same samples; the stretch, as long as
        // the period asks, starts at many offsets from the small ring's end.
        TrackerRun run(tracker, longRing ? uint32_t(signal.size()) : 1000u);
        for (const float x : signal) {
            run.ring[run.pos] = x;
            run.pos = (run.pos + 1) % uint32_t(run.ring.size());
            if (run.pos % kStep != 0)
                continue;
            tracker.analyze(run.ring.data(), uint32_t(run.ring.size()), run.pos);
            readings[longRing].insert(readings[longRing].end(), {tracker.lag(), tracker.clarity()});
            periods[longRing].push_back(tracker.currentLag(run.ring.data(), uint32_t(run.ring.size()), run.pos));
        }
    }
    ASSERT_EQ(periods[0].size(), periods[1].size());
    EXPECT_TRUE(readings[0] == readings[1]);
    EXPECT_TRUE(periods[0] == periods[1]);
    EXPECT_NEAR(TestSupport::cents(kRate / periods[0].back(), 247), 0.0, 25.0);
}

// An analysis may take its spectrum and lag values from memory it is lent for the call. It then reads
// nothing there that it did not write in the same call, writes nothing outside it, and finds what it
// finds in its own memory, to the bit; the lent memory starts anywhere on a float.
TEST(PitchTracker, AnalysisInLentMemoryMatchesItsOwnAndStaysInside)
{
    std::vector<float> signal = tone(150, 6000);
    const std::vector<float> higher = tone(330, 6000, 3);
    signal.insert(signal.end(), higher.begin(), higher.end());
    constexpr float kFence = 1234.5f;
    constexpr uint32_t kFenceFloats = 256;
    for (const bool dp : {false, true}) {
        auto own = makeTenorAltoTracker(dp), lent = makeTenorAltoTracker(dp);
        const uint32_t floats = lent->scratchFloats();
        std::vector<float> memory(kFenceFloats + floats + 16 + kFenceFloats);
        TrackerRun run(*own);
        uint32_t analyses = 0, mismatches = 0, fenceDamage = 0;
        for (const float x : signal) {
            if (!run.push(x))
                continue;
            const uint32_t offset = analyses % 16;
            std::fill(memory.begin(), memory.end(), kFence);
            float* lentScratch = memory.data() + kFenceFloats + offset;
            std::fill_n(lentScratch, floats, std::numeric_limits<float>::quiet_NaN());
            own->analyze(run.ring.data(), uint32_t(run.ring.size()), run.pos);
            lent->analyze(run.ring.data(), uint32_t(run.ring.size()), run.pos, lentScratch);
            ++analyses;
            const float mine[] = {own->lag(), own->clarity(), own->bestCost(), own->gatedLag()};
            const float theirs[] = {lent->lag(), lent->clarity(), lent->bestCost(), lent->gatedLag()};
            mismatches += std::memcmp(mine, theirs, sizeof(mine)) != 0;
            fenceDamage += uint32_t(std::count_if(
                memory.begin(), memory.begin() + kFenceFloats + offset, [](float v) { return v != kFence; }));
            fenceDamage += uint32_t(std::count_if(
                memory.begin() + kFenceFloats + offset + floats, memory.end(), [](float v) { return v != kFence; }));
        }
        EXPECT_EQ(mismatches, 0u) << "of " << analyses << " analyses, lattice " << dp;
        EXPECT_EQ(fenceDamage, 0u) << "lattice " << dp;
    }
}

// Frames prepared several at a time and then analysed in order give each analysis's bits, whether a group
// holds one frame or many, with and without the lattice; the lent memory is all the halves touch.
TEST(PitchTracker, FramesPreparedAheadAnalyseAsTheyDoOneByOne)
{
    std::vector<float> signal = tone(150, 6000);
    const std::vector<float> higher = tone(330, 6000, 3);
    signal.insert(signal.end(), higher.begin(), higher.end());
    signal.insert(signal.end(), 3000, 0.0f);
    constexpr float kFence = 1234.5f;
    constexpr uint32_t kFenceFloats = 256, kMostSlots = 8;
    for (const bool dp : {false, true}) {
        auto own = makeTenorAltoTracker(dp), prepared = makeTenorAltoTracker(dp);
        const uint32_t floats = prepared->preparedScratchFloats(kMostSlots);
        std::vector<float> memory(kFenceFloats + floats + kFenceFloats, kFence);
        float* scratch = memory.data() + kFenceFloats + 3;
        TrackerRun run(*own);
        std::vector<uint32_t> ends;
        std::vector<float> want;
        uint32_t analyses = 0, mismatches = 0, group = 1;
        for (const float x : signal) {
            if (!run.push(x))
                continue;
            own->analyze(run.ring.data(), uint32_t(run.ring.size()), run.pos);
            want.insert(want.end(), {own->lag(), own->clarity(), own->bestCost(), own->gatedLag()});
            ends.push_back(run.pos);
            if (ends.size() < group)
                continue;
            for (uint32_t slot = 0; slot < ends.size(); ++slot)
                prepared->prepareFrame(run.ring.data(), uint32_t(run.ring.size()), ends[slot], scratch, slot);
            for (uint32_t slot = 0; slot < ends.size(); ++slot) {
                prepared->analyzePrepared(scratch, slot);
                const float got[] = {prepared->lag(), prepared->clarity(), prepared->bestCost(), prepared->gatedLag()};
                mismatches += std::memcmp(got, want.data() + 4 * slot, sizeof(got)) != 0;
                ++analyses;
            }
            ends.clear();
            want.clear();
            group = group % kMostSlots + 1;
        }
        EXPECT_EQ(mismatches, 0u) << "of " << analyses << " analyses, lattice " << dp;
        const auto damaged = [](float v) { return v != kFence; };
        EXPECT_EQ(std::count_if(memory.begin(), memory.begin() + kFenceFloats + 3, damaged), 0) << "lattice " << dp;
        EXPECT_EQ(std::count_if(memory.begin() + kFenceFloats + 3 + floats, memory.end(), damaged), 0)
            << "lattice " << dp;
    }
}
