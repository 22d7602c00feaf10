#include "dsp/voice/EnvelopeFunctions.h"
#include "dsp/voice/LumaraEnvelope.h"
#include "dsp/voice/PerSampleEG.h"
#include "dsp/voice/ShapeSequence.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using DSP::Envelope::LumaraEnvelope;
using DSP::Envelope::PerSampleEG;
using DSP::Envelope::ShapeSequence;

namespace {
std::vector<float> Render(LumaraEnvelope& envelope, unsigned count)
{
    std::vector<float> out(count, -1.0f);
    envelope.process(count, out.data());
    return out;
}
} // namespace

TEST(ShapeSequence, KeepsPointsSortedAndRefusesWhatItCannotHold)
{
    ShapeSequence curve(2);
    curve.addShape(DSP::EnvelopeFunctions::Linear<float>{});
    curve.addShape([](float x) { return x * x; });
    EXPECT_TRUE(curve.addPoint(10.0f, 0.0f));
    EXPECT_TRUE(curve.addPoint(0.0f, 1.0f));
    EXPECT_TRUE(curve.appendPoint(10.0f, 0.5f));
    EXPECT_FALSE(curve.addPoint(30.0f, 0.0f)) << "two segments hold three points";
    EXPECT_EQ(curve.getPoint(0).time, 0.0f);
    EXPECT_EQ(curve.getPoint(2).time, 20.0f);
    EXPECT_FALSE(curve.moveFrom(3, 5.0f)) << "an index equal to the count names no point";
    EXPECT_FALSE(curve.setLevel(3, 1.0f));
    EXPECT_FALSE(curve.setShape(2, {}));
    EXPECT_EQ(curve.endTime(), 20);

    // Falling linear segment, then a rising squared one; outside the points it is 0.
    for (auto [t, expected] : {std::pair{0.0f, 1.0f}, {5.0f, 0.5f}, {10.0f, 0.0f}, {15.0f, 0.125f}, {20.0f, 0.5f},
             {-1.0f, 0.0f}, {21.0f, 0.0f}})
        EXPECT_FLOAT_EQ(curve.evaluate(t), expected) << t;
}

TEST(ShapeSequence, AFallingSegmentMirrorsItsShape)
{
    ShapeSequence curve(1);
    curve.addShape([](float x) { return x * x; });
    curve.addPoint(0.0f, 1.0f);
    curve.addPoint(4.0f, 0.0f);
    for (float t : {1.0f, 2.0f, 3.0f})
        EXPECT_FLOAT_EQ(curve.evaluate(t), (1.0f - t / 4.0f) * (1.0f - t / 4.0f)) << t;
}

TEST(ShapeSequence, AnExactPointTimeEndsTheSegmentBeforeIt)
{
    ShapeSequence curve(2);
    curve.addShape(DSP::EnvelopeFunctions::Linear<float>{});
    curve.addShape(DSP::EnvelopeFunctions::Linear<float>{});
    curve.addPoint(0.0f, 0.0f);
    curve.addPoint(4.0f, 0.8f);
    curve.addPoint(4.0f, 0.3f);
    EXPECT_FLOAT_EQ(curve.evaluate(4.0f), 0.8f);
}

TEST(ShapeSequence, AHintedLookUpGivesTheSearchedValueForwardBackwardAndAtTies)
{
    // Points with a tie at 4 and a flat stretch: stepping forward, jumping back and landing exactly on
    // point times must all give what the plain look-up gives, to the bit.
    ShapeSequence curve(4);
    for (int i = 0; i < 4; ++i)
        curve.addShape([](float x) { return x * x; });
    curve.addPoint(0.0f, 0.0f);
    curve.addPoint(4.0f, 0.8f);
    curve.addPoint(4.0f, 0.3f);
    curve.addPoint(9.0f, 0.3f);
    curve.addPoint(12.0f, 1.0f);
    std::size_t hint = 0;
    for (float t : {0.0f, 0.5f, 3.9f, 4.0f, 4.5f, 9.0f, 11.0f, 12.0f, 2.0f, 4.0f, 0.0f, 13.0f, 10.0f, -1.0f, 7.0f})
        EXPECT_EQ(curve.evaluate(t, hint), curve.evaluate(t)) << "t " << t;
}

TEST(EnvelopeFunctions, VariableExpIsLinearWithoutExponentAndCloseToExpWithOne)
{
    const DSP::EnvelopeFunctions::VariableExp<float> flat{0.0f, 0.00360107421875f, 277.69492f};
    for (float x : {0.0f, 0.25f, 0.7f, 1.0f})
        EXPECT_EQ(flat(x), x);
    for (float y : {-3.0f, -1.0f, 0.0f, 0.5f, 2.0f})
        EXPECT_NEAR(DSP::EnvelopeFunctions::VariableExp<float>::FastExp(y), std::exp(y), 0.07 * std::exp(y)) << y;
}

TEST(PerSampleEG, RisesDecaysToSustainAndHolds)
{
    PerSampleEG eg;
    eg.setSustainLevel(0.5f);
    eg.setAttackLength(4.0f);
    eg.setHoldLength(0.0f);
    eg.setDecayLength(4.0f);
    std::vector<float> out(12);
    eg.processBlock(true, 12, out.data());
    const std::vector<float> expected{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (unsigned k = 0; k < 12; ++k)
        EXPECT_FLOAT_EQ(out[k], expected[k]) << k;
}

TEST(PerSampleEG, BlocksGiveTheSampleBySampleCurveThroughLevelStretches)
{
    // Level stretches (a hold, a decay towards a sustain equal to the peak) are filled without the
    // curve; every value and the release that follows must still match ticking one sample at a time.
    struct Case {
        float attack, hold, decay, sustain;
        ShapeSequence::Shape shape;
    };
    const std::vector<Case> cases{
        {10.0f, 20.0f, 30.0f, 0.5f, DSP::EnvelopeFunctions::Linear<float>{}},
        {7.0f, 0.0f, 500.0f, 1.0f, DSP::EnvelopeFunctions::VariableExp<float>{}},
        {0.0f, 13.0f, 9.0f, 1.0f, DSP::EnvelopeFunctions::Linear<float>{}},
        // A curved decay is not known to stay finite, so it is evaluated tick by tick.
        {5.0f, 3.0f, 40.0f, 1.0f, DSP::EnvelopeFunctions::VariableExp<float>{2.0f, 1.0f, 1.0f}},
    };
    for (const unsigned blockFrames : {1u, 3u, 16u, 64u})
        for (const Case& c : cases) {
            PerSampleEG ticked, blocked;
            for (PerSampleEG* eg : {&ticked, &blocked}) {
                eg->setSustainLevel(c.sustain);
                eg->setAttackLength(c.attack);
                eg->setHoldLength(c.hold);
                eg->setDecayLength(c.decay);
                eg->setReleaseLength(11.0f);
                eg->setDecayShape(c.shape);
            }
            constexpr unsigned kHeld = 576, kTotal = 640;
            std::vector<float> out(kTotal);
            for (unsigned k = 0; k < kTotal; k += blockFrames)
                blocked.processBlock(k < kHeld, std::min(blockFrames, kTotal - k), out.data() + k);
            for (unsigned k = 0; k < kTotal; ++k)
                ASSERT_EQ(out[k], ticked.tick(k < kHeld))
                    << "attack " << c.attack << " decay " << c.decay << " blocks of " << blockFrames << " at " << k;
        }
}

TEST(PerSampleEG, ALevelStretchFoundOnceServesLaterBlocksOnlyWhileTheCurveStands)
{
    // A held note in a level stretch is filled from the stretch the first block found; every change of the
    // curve (mid-note or between notes) must be heard from the next block on, as ticking hears it.
    PerSampleEG ticked, blocked;
    for (PerSampleEG* eg : {&ticked, &blocked}) {
        eg->setSustainLevel(1.0f);
        eg->setAttackLength(7.0f);
        eg->setHoldLength(0.0f);
        eg->setDecayLength(500.0f);
        eg->setReleaseLength(20.0f);
    }
    using Change = void (*)(PerSampleEG&);
    const std::pair<unsigned, Change> changes[] = {
        {300, [](PerSampleEG& eg) { eg.setSustainLevel(0.5f); }},
        {420, [](PerSampleEG& eg) { eg.setSustainLevel(1.0f); }},
        {520, [](PerSampleEG& eg) { eg.setDecayLength(90.0f); }},
        {700, [](PerSampleEG& eg) { eg.setHoldLength(400.0f); }},
        {900, [](PerSampleEG& eg) { eg.setAttackLength(3.0f); }},
        {1300,
            [](PerSampleEG& eg) {
                eg.setDecayShape(DSP::EnvelopeFunctions::VariableExp<float>{2.0f, 1.0f, 1.0f});
            }},
    };
    constexpr unsigned kTotal = 1600, kBlock = 32;
    std::vector<float> out(kBlock);
    for (unsigned k = 0; k < kTotal; k += kBlock) {
        for (const auto& [at, change] : changes)
            if (at >= k && at < k + kBlock) {
                change(ticked);
                change(blocked);
            }
        // Released for a while, then struck again with the curve as it then stands.
        const bool gate = k < 1000 || k >= 1100;
        blocked.processBlock(gate, kBlock, out.data());
        for (unsigned i = 0; i < kBlock; ++i)
            ASSERT_EQ(out[i], ticked.tick(gate)) << "at " << k + i;
    }

    // A level hold that runs past 2^24, where times are no longer whole floats.
    PerSampleEG longTicked, longBlocked;
    for (PerSampleEG* eg : {&longTicked, &longBlocked}) {
        eg->setAttackLength(4.0f);
        eg->setHoldLength(16777300.0f);
        eg->setDecayLength(5000.0f);
        eg->setSustainLevel(0.5f);
    }
    std::vector<float> block(4096);
    for (unsigned b = 0; b < 4100; ++b) {
        longBlocked.processBlock(true, 4096, block.data());
        for (unsigned i = 0; i < 4096; ++i)
            ASSERT_EQ(block[i], longTicked.tick(true)) << "block " << b << " at " << i;
    }
}

TEST(PerSampleEG, BlocksSkippedUnheardLeaveItWhereRenderingThemWould)
{
    // An envelope that nobody hears for a while only moves on; every block rendered after such a stretch
    // must be the block an envelope rendered throughout gives, through attack, decay, the wait in the
    // sustain (reached inside a skipped stretch or not), release and a new note, and where positions lie
    // beyond 2^24, whose times are no longer whole floats.
    struct Case {
        const char* what;
        float attack, hold, decay, sustain;
        unsigned blockFrames, heldBlocks, totalBlocks;
    };
    const Case cases[] = {
        {"short curve", 10.0f, 20.0f, 30.0f, 0.5f, 7, 40, 60},
        {"level decay", 7.0f, 0.0f, 500.0f, 1.0f, 16, 60, 80},
        {"no attack", 0.0f, 13.0f, 9.0f, 0.25f, 3, 30, 50},
        {"a sustain between two floats beyond 2^24", 0.0f, 16777200.0f, 41.5f, 0.25f, 4096, 4100, 4104},
        {"positions beyond 2^24 in the decay", 4.0f, 16777000.0f, 5000.0f, 0.5f, 4096, 4100, 4104},
    };
    for (const Case& c : cases)
        for (const unsigned skipEvery : {2u, 3u}) {
            PerSampleEG rendered, skipped;
            for (PerSampleEG* eg : {&rendered, &skipped}) {
                eg->setSustainLevel(c.sustain);
                eg->setAttackLength(c.attack);
                eg->setHoldLength(c.hold);
                eg->setDecayLength(c.decay);
                eg->setReleaseLength(5.0f * float(c.blockFrames) + 0.5f);
            }
            std::vector<float> expected(c.blockFrames), got(c.blockFrames, -1.0f);
            for (unsigned b = 0; b < c.totalBlocks; ++b) {
                // Held, released, then struck again for the last blocks.
                const bool gate = b < c.heldBlocks || b + 2 >= c.totalBlocks;
                rendered.processBlock(gate, c.blockFrames, expected.data());
                if (b % skipEvery != 0) {
                    skipped.skipBlock(gate, c.blockFrames);
                    continue;
                }
                skipped.processBlock(gate, c.blockFrames, got.data());
                ASSERT_EQ(std::memcmp(got.data(), expected.data(), c.blockFrames * sizeof(float)), 0)
                    << c.what << ", every " << skipEvery << " blocks skipped but one, block " << b;
                ASSERT_EQ(skipped.isFinished(), rendered.isFinished()) << c.what << ", block " << b;
            }
        }
}

TEST(LumaraEnvelope, AttacksOverTheRoundedSampleCount)
{
    LumaraEnvelope envelope(32, 44100.0f);
    EXPECT_EQ(Render(envelope, 4), std::vector<float>(4, 0.0f)) << "idle until a note";
    EXPECT_TRUE(envelope.isFinished());
    envelope.setAttackMs(10.0f);
    envelope.setReleaseMs(25.0f);
    envelope.noteOn();
    const auto out = Render(envelope, 2000);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[220], 220.0f / 441.0f);
    EXPECT_EQ(out[441], 1.0f);
    EXPECT_EQ(out[1999], 1.0f) << "a decay of 1000 s towards a sustain of 1 stays at 1";
    EXPECT_FALSE(envelope.isFinished());
}

TEST(LumaraEnvelope, ReleasesFromWhereTheAttackHadReached)
{
    LumaraEnvelope envelope(32, 44100.0f);
    envelope.setAttackMs(1000.0f * 1000.0f / 44100.0f); // 1000 samples
    envelope.setReleaseMs(25.0f); // 1102.5 rounds to 1103
    envelope.noteOn();
    Render(envelope, 300);
    envelope.noteOff();
    const auto release = Render(envelope, 1103);
    EXPECT_FLOAT_EQ(release[0], 0.3f);
    EXPECT_NEAR(release[551], 0.3f * (1.0f - 551.0f / 1103.0f), 1e-6f);
    EXPECT_FALSE(envelope.isFinished());
    Render(envelope, 1);
    EXPECT_TRUE(envelope.isFinished()) << "finished after 1104 release samples";
    EXPECT_EQ(Render(envelope, 8), std::vector<float>(8, 0.0f));
}

TEST(LumaraEnvelope, AZeroAttackStartsAtFullLevelAndResetGoesIdle)
{
    LumaraEnvelope envelope(32, 48000.0f);
    envelope.setAttackMs(0.0f);
    envelope.noteOn();
    EXPECT_EQ(Render(envelope, 1)[0], 1.0f);
    envelope.reset();
    EXPECT_TRUE(envelope.isFinished());
    EXPECT_EQ(Render(envelope, 4), std::vector<float>(4, 0.0f));
}

TEST(LumaraEnvelope, NotesAndBlocksAllocateNothing)
{
    LumaraEnvelope envelope(32, 48000.0f);
    float out[32];
    TestSupport::AllocationCounter counter;
    for (int note = 0; note < 50; ++note) {
        envelope.setAttackMs(static_cast<float>(note));
        envelope.setReleaseMs(static_cast<float>(note) * 2.0f);
        envelope.noteOn();
        envelope.process(32, out);
        envelope.noteOff();
        envelope.process(32, out);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
