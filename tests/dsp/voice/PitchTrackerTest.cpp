#include "dsp/voice/PitchTracker.h"

#include "dsp/voice/BandLimitedSaw.h"
#include "support/SignalMeasures.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using DSP::Synapse::PitchTracker;

namespace {

constexpr float kRate = 12000.0f; // the decimated rate of a 48 kHz voice
constexpr uint32_t kHop = 32;     // input samples between analyses, at 48 kHz
constexpr uint32_t kStep = kHop / 4;

/// Band-limited sawtooth (harmonics below half the rate), or a sine with one harmonic.
std::vector<float> tone(double hz, uint32_t frames, int harmonics = 0)
{
    return VoiceTests::bandLimitedSaw(frames, hz, kRate, 0.3, harmonics);
}

/// Runs the tracker over a signal held in a ring, one analysis every kStep samples, as the element does.
struct TrackerRun {
    explicit TrackerRun(PitchTracker& t, uint32_t ringLength = 4096) : tracker(t), ring(ringLength, 0.0f) {}

    void feed(const std::vector<float>& signal)
    {
        for (float x : signal) {
            ring[pos] = x;
            pos = (pos + 1) % ring.size();
            if (pos % kStep == 0)
                tracker.analyze(ring.data(), uint32_t(ring.size()), pos);
        }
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
    for (auto c : {Case{220, 0, 0, 25}, Case{440, 0, 0, 25}, Case{880, 0, 0, 25}, Case{150, 0, 0, 25},
                   Case{220, 1, 14, 10}}) {
        auto owned = makeTenorAltoTracker(false);
        PitchTracker& tracker = *owned;
        TrackerRun run(tracker);
        run.feed(tone(c.hz, 12000, c.harmonics));
        EXPECT_NEAR(TestSupport::cents(kRate / tracker.lag(), c.hz), c.expectedCents, c.toleranceCents) << c.hz << " Hz";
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
