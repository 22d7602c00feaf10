#include "dsp/voice/HarmonyDelegate.h"

#include "dsp/blocks/MusicalScale.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

using DSP::AutoHarmonize::HarmonyDelegate;

namespace {

MIDI::MusicalScalePtr cMajor() { return MIDI::MusicalScale::Create(1, 0, nullptr, nullptr, 440.0f); }

/// The frequency a voice leaves at after `calls` samples of a steady input.
float sungAs(HarmonyDelegate& delegate, unsigned voice, float inputHz, int calls = 4)
{
    for (int i = 0; i < calls; ++i)
        delegate.computeCorrection(inputHz, 1.0f);
    return inputHz * delegate.voicePitchRatio(voice);
}

/// Sweeps a voice's follow delay over the rows of its line in both delegates, which moves nothing but the
/// read, and puts it back: the first delay at which they read different ratios, or a negative one.
float firstDelayWhereTheLinesDiffer(
    HarmonyDelegate& a, HarmonyDelegate& b, unsigned voice, float longest, float putBack)
{
    float differs = -1.0f;
    for (float delay = 0; delay < longest && differs < 0.0f; delay += 1.0f) {
        a.setVoiceFollowDelay(voice, delay);
        b.setVoiceFollowDelay(voice, delay);
        if (std::bit_cast<uint32_t>(a.voicePitchRatio(voice)) != std::bit_cast<uint32_t>(b.voicePitchRatio(voice)))
            differs = delay;
    }
    a.setVoiceFollowDelay(voice, putBack);
    b.setVoiceFollowDelay(voice, putBack);
    return differs;
}

} // namespace

TEST(HarmonyDelegate, CorrectsTheLeadAndPlacesHarmoniesOnTheScale)
{
    auto scale = cMajor();
    struct Case {
        float inputHz;
        int code;
        double wantedHz;
    };
    // 222 Hz snaps to A3; two steps up from A is C4; three up from E4 is A4; four down from C4 is F3;
    // an octave code moves by an octave.
    for (auto c : {Case{222, 7, 220.0}, Case{222, 9, 261.63}, Case{331, 10, 440.0}, Case{262, 3, 174.61},
             Case{222, 0, 110.0}, Case{222, 14, 440.0}, Case{222, 99, 220.0}, Case{450, 20, 880.0}}) {
        HarmonyDelegate delegate(2);
        delegate.setQuantizeFirst(true);
        delegate.setScale(scale.get());
        delegate.setVoiceCorrectionAmount(1, 1.0f);
        delegate.setVoiceInterval(1, c.code);
        EXPECT_NEAR(TestSupport::cents(sungAs(delegate, 1, c.inputHz), c.wantedHz), 0.0, 5.0)
            << c.inputHz << " Hz, code " << c.code;
    }
}

TEST(HarmonyDelegate, AmountZeroKeepsTheSingersDeviation)
{
    auto scale = cMajor();
    HarmonyDelegate delegate(2);
    delegate.setScale(scale.get());
    delegate.setVoiceInterval(1, 10); // three scale steps up: a fourth from A
    // Exactly on a note, the lead's ratio is exactly 1.
    EXPECT_EQ(sungAs(delegate, 0, 440.0f) / 440.0f, 1.0f);
    // 20 cents sharp of A4: the harmony lands 20 cents sharp of D5.
    const float sharp = 440.0f * std::exp2(20.0f / 1200.0f);
    EXPECT_NEAR(TestSupport::cents(sungAs(delegate, 1, sharp), 587.33), 20.0, 2.0);
}

TEST(HarmonyDelegate, EmptyScaleKeepsTheNoteButOctavesStillMove)
{
    const bool none[12] = {};
    auto empty = MIDI::MusicalScale::Create(3, 0, nullptr, none, 440.0f);
    HarmonyDelegate delegate(3);
    delegate.setScale(empty.get());
    delegate.setVoiceInterval(1, 10);
    delegate.setVoiceInterval(2, 14);
    for (unsigned v = 0; v < 3; ++v)
        delegate.setVoiceCorrectionAmount(v, 1.0f);
    EXPECT_NEAR(TestSupport::cents(sungAs(delegate, 1, 440.0f), 440.0), 0.0, 5.0);
    EXPECT_NEAR(TestSupport::cents(sungAs(delegate, 2, 440.0f), 880.0), 0.0, 5.0);
}

TEST(HarmonyDelegate, FollowDelayAndSpeedShapeTheRatio)
{
    auto scale = cMajor();
    HarmonyDelegate delegate(2);
    delegate.setScale(scale.get());
    delegate.resizeVoiceDelayLine(1, 200.0f, 0.0f);
    delegate.setVoiceFollowDelay(1, 100.0f);
    delegate.setVoiceInterval(1, 14);
    delegate.reset();
    for (int i = 0; i < 150; ++i)
        delegate.computeCorrection(440.0f, 1.0f);
    // Before the first call the line holds unity; the octave target reaches the output 100 calls later.
    EXPECT_NEAR(delegate.voicePitchRatio(1), 2.0f, 0.01f);
    delegate.setVoiceInterval(1, 7);
    for (int i = 0; i < 100; ++i) {
        delegate.computeCorrection(440.0f, 1.0f);
        EXPECT_NEAR(delegate.voicePitchRatio(1), 2.0f, 0.01f) << i;
    }
    delegate.computeCorrection(440.0f, 1.0f);
    EXPECT_NEAR(delegate.voicePitchRatio(1), 1.0f, 0.01f);

    // Speed 0.01 covers 1 % of the remaining distance per call, in the delegate's logarithmic domain.
    delegate.setVoiceFollowDelay(1, 0.0f);
    delegate.setVoiceCorrectionSpeed(1, 0.01f);
    delegate.setVoiceInterval(1, 14);
    const float unity = HarmonyDelegate::fastLn(1.0f), octave = HarmonyDelegate::fastLn(2.0f);
    for (int call = 1; call <= 3; ++call) {
        delegate.computeCorrection(440.0f, 1.0f);
        const float covered = (HarmonyDelegate::fastLn(delegate.voicePitchRatio(1)) - unity) / (octave - unity);
        EXPECT_NEAR(covered, 1.0 - std::pow(0.99, call), 1e-4) << call;
    }
}

TEST(HarmonyDelegate, LfosModulatePitchAndDelay)
{
    auto scale = cMajor();
    HarmonyDelegate delegate(1);
    delegate.setScale(scale.get());
    delegate.setVoicePitchLfoAmount(0, 0.0f);
    delegate.setVoicePitchLfoRate(0, 0.01f);
    float first = sungAs(delegate, 0, 440.0f, 1);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(sungAs(delegate, 0, 440.0f, 1), first) << "an amount of 0 cents must not modulate";

    delegate.setVoicePitchLfoAmount(0, 50.0f);
    float lowest = 1e9f, highest = 0;
    for (int i = 0; i < 400; ++i) {
        const float hz = sungAs(delegate, 0, 440.0f, 1);
        lowest = std::min(lowest, hz);
        highest = std::max(highest, hz);
    }
    // 50 cents each way; the fast exponential bends the swing by a few cents.
    EXPECT_NEAR(TestSupport::cents(highest, lowest), 100.0, 10.0);

    delegate.setVoiceTimeLfoRate(0, 0.001f);
    delegate.setVoiceTimeLfoAmount(0, 40.0f);
    delegate.setVoiceFollowDelay(0, 10.0f);
    float shortest = 1e9f, longest = 0;
    for (int i = 0; i < 2000; ++i) {
        delegate.computeCorrection(440.0f, 1.0f);
        shortest = std::min(shortest, delegate.voiceDelay(0));
        longest = std::max(longest, delegate.voiceDelay(0));
    }
    EXPECT_NEAR(shortest, 10.0f, 0.5f);
    EXPECT_NEAR(longest, 50.0f, 0.5f);
}

TEST(HarmonyDelegate, FastLogarithmAndExponentialInvertEachOther)
{
    for (float x : {0.25f, 0.9f, 1.0f, 1.5f, 3.0f})
        EXPECT_NEAR(HarmonyDelegate::fastLn(x), std::log(x), 0.07f) << x;
    EXPECT_EQ(HarmonyDelegate::fastExp(HarmonyDelegate::fastLn(1.0f)), 1.0f);
}

// The intervals are found again whenever the note moves, by a step or by an octave, and an override that
// ends gives its voice back its interval: each step sounds as on a delegate that meets it fresh.
TEST(HarmonyDelegate, HarmoniesFollowTheNoteThroughStepsOctavesAndOverrides)
{
    auto scale = cMajor();
    auto make = [&scale] {
        auto delegate = std::make_unique<HarmonyDelegate>(3);
        delegate->setQuantizeFirst(true);
        delegate->setScale(scale.get());
        delegate->setVoiceCorrectionAmount(1, 1.0f);
        delegate->setVoiceCorrectionAmount(2, 1.0f);
        delegate->setVoiceInterval(1, 9); // two steps up
        delegate->setVoiceInterval(2, 20); // seven steps up
        return delegate;
    };
    struct Step {
        float hz;
        float overrideHz; // 0: none
    };
    auto going = make();
    for (const Step s : {Step{222, 0}, Step{247, 0}, Step{444, 0}, Step{222, 0}, Step{223, 300}, Step{224, 0},
             Step{111, 0}, Step{112, 0}}) {
        const auto pitchOverride = s.overrideHz > 0 ? checked_value<float>(s.overrideHz) : checked_value<float>();
        auto fresh = make();
        going->setVoicePitchOverride(1, pitchOverride);
        fresh->setVoicePitchOverride(1, pitchOverride);
        for (unsigned voice : {1u, 2u})
            EXPECT_NEAR(TestSupport::cents(sungAs(*going, voice, s.hz), sungAs(*fresh, voice, s.hz)), 0.0, 0.01)
                << s.hz << " Hz, voice " << voice;
        if (s.overrideHz > 0) {
            EXPECT_NEAR(TestSupport::cents(sungAs(*going, 1, s.hz), s.overrideHz), 0.0, 5.0) << "the override";
        }
    }
}

// Releasing a range of voices ends every override in it, however each was engaged and whatever the others
// did in between: each voice then sings as on a delegate that never had one.
TEST(HarmonyDelegate, ReleasingARangeEndsItsOverridesHoweverTheyWereSet)
{
    auto scale = cMajor();
    auto make = [&scale] {
        auto delegate = std::make_unique<HarmonyDelegate>(4);
        delegate->setQuantizeFirst(true);
        delegate->setScale(scale.get());
        for (unsigned voice = 1; voice < 4; ++voice) {
            delegate->setVoiceCorrectionAmount(voice, 1.0f);
            delegate->setVoiceInterval(voice, 8 + int(voice));
        }
        return delegate;
    };
    struct Case {
        const char* what;
        void (*set)(HarmonyDelegate&);
    };
    const Case cases[] = {
        {"one voice, set alone", [](HarmonyDelegate& d) { d.setVoicePitchOverride(2, checked_value<float>(300.0f)); }},
        {"two voices together",
            [](HarmonyDelegate& d) {
                const float hz[] = {300.0f, 350.0f};
                d.setVoicePitchOverrides(1, 2, hz, 1e-6f);
            }},
        {"two together, then one ended alone",
            [](HarmonyDelegate& d) {
                const float hz[] = {300.0f, 350.0f};
                d.setVoicePitchOverrides(1, 2, hz, 1e-6f);
                d.setVoicePitchOverride(1, checked_value<float>());
            }},
        {"one set alone, ended together, another set alone",
            [](HarmonyDelegate& d) {
                d.setVoicePitchOverride(1, checked_value<float>(300.0f));
                const float none[] = {0.0f};
                d.setVoicePitchOverrides(1, 1, none, 1e-6f);
                d.setVoicePitchOverride(3, checked_value<float>(400.0f));
            }},
    };
    for (const Case& c : cases) {
        auto overridden = make();
        auto fresh = make();
        c.set(*overridden);
        sungAs(*overridden, 1, 222.0f);
        sungAs(*fresh, 1, 222.0f);
        overridden->releaseVoicePitchOverrides(1, 3);
        for (unsigned voice = 1; voice < 4; ++voice)
            EXPECT_NEAR(
                TestSupport::cents(sungAs(*overridden, voice, 224.0f), sungAs(*fresh, voice, 224.0f)), 0.0, 0.01)
                << c.what << ", voice " << voice;
    }
}

// The targets are kept while the pitch holds, so every setting they depend on must count as a change: each
// one, changed while the singer holds a pitch, sounds at the next sample as on a delegate set so from the start.
TEST(HarmonyDelegate, ASettingChangedWhileThePitchHoldsSoundsAtTheNextSample)
{
    auto major = cMajor();
    auto minor = MIDI::MusicalScale::Create(2, 0, nullptr, nullptr, 440.0f);
    struct Case {
        const char* what;
        void (*change)(HarmonyDelegate&, const MIDI::MusicalScale* other);
    };
    const Case cases[] = {
        {"quantize first", [](HarmonyDelegate& d, const MIDI::MusicalScale*) { d.setQuantizeFirst(false); }},
        {"scale", [](HarmonyDelegate& d, const MIDI::MusicalScale* other) { d.setScale(other); }},
        {"interval", [](HarmonyDelegate& d, const MIDI::MusicalScale*) { d.setVoiceInterval(1, 11); }},
        {"amount", [](HarmonyDelegate& d, const MIDI::MusicalScale*) { d.setVoiceCorrectionAmount(1, 0.0f); }},
        {"override",
            [](HarmonyDelegate& d, const MIDI::MusicalScale*) {
                d.setVoicePitchOverride(1, checked_value<float>(300.0f));
            }},
    };
    auto make = [&major] {
        auto delegate = std::make_unique<HarmonyDelegate>(2);
        delegate->setQuantizeFirst(true);
        delegate->setScale(major.get());
        delegate->setVoiceCorrectionAmount(0, 1.0f);
        delegate->setVoiceCorrectionAmount(1, 1.0f);
        delegate->setVoiceInterval(1, 9);
        return delegate;
    };
    // 277 Hz is C sharp: off the C major scale, on neither scale's notes.
    constexpr float kSungHz = 277.0f;
    for (const Case& c : cases) {
        auto changed = make();
        auto fresh = make();
        sungAs(*changed, 0, kSungHz);
        c.change(*changed, minor.get());
        c.change(*fresh, minor.get());
        for (unsigned voice : {0u, 1u})
            EXPECT_NEAR(
                TestSupport::cents(sungAs(*changed, voice, kSungHz, 1), sungAs(*fresh, voice, kSungHz, 1)), 0.0, 0.01)
                << c.what << ", voice " << voice;
    }
}

// Voices that nothing reads rest, and the first read brings them back as if they had been stepped all
// along: every voice, its delay and the ratios its delay line holds, bit for bit against a delegate that
// never rests, however long the rest, whatever moved during it, and whichever read comes first.
TEST(HarmonyDelegate, AVoiceThatRestedSoundsAsIfItHadRunThroughout)
{
    auto scale = cMajor();
    static constexpr unsigned kVoices = HarmonyDelegate::kMaxVoices;
    auto make = [&scale](bool rests) {
        auto delegate = std::make_unique<HarmonyDelegate>(kVoices);
        delegate->setQuantizeFirst(true);
        delegate->setScale(scale.get());
        delegate->setRestingAllowed(rests);
        for (unsigned v = 1; v < kVoices; ++v) {
            delegate->setVoiceInterval(v, int(v % 25));
            delegate->setVoiceCorrectionAmount(v, v % 3 == 0 ? 0.0f : 0.5f);
            delegate->setVoiceCorrectionSpeed(v, v % 4 == 0 ? 1.0f : 0.3f / float(v));
            delegate->setVoiceDetuneCents(v, float(v) - 12.0f);
            delegate->setVoicePitchLfoRate(v, 5.0f / 48000.0f * float(1 + v % 5));
            delegate->setVoicePitchLfoAmount(v, v % 2 == 0 ? 20.0f : 0.0f);
            delegate->setVoiceLfoPhase(v, 0.3f * float(v));
            delegate->setVoiceTimeLfoRate(v, 0.7f / 48000.0f * float(1 + v % 3));
            delegate->setVoiceTimeLfoAmount(v, v % 3 == 0 ? 0.0f : 300.0f);
            delegate->setVoiceFollowDelay(v, float(v * 20 % 400));
            delegate->resizeVoiceDelayLine(v, v == 5 ? 4000.0f : 400.0f, 300.0f);
        }
        return delegate;
    };
    // A singer gliding over a tenth, the pitch found anew every `hop` samples.
    auto sung = [](int64_t k, int64_t hop) {
        return 180.0f * std::exp2(0.8f * std::sin(float(k / hop) * 0.01f * float(hop) / 64.0f));
    };
    struct Case {
        const char* what;
        int64_t restSamples;
        void (*duringRest)(HarmonyDelegate&, int64_t);
        bool carriersFirst;
        /// Past a few hundred moves of the pitch the oldest no longer needed are let go; at every sample,
        /// more are needed than are kept, and the resting voices are brought back to make room.
        int64_t hop = 64;
    };
    const Case cases[] = {
        {"a short rest, no history overwritten", 4000, nullptr, false},
        {"a rest longer than the history", 30000, nullptr, false},
        {"settings and notes moving during the rest", 12000,
            [](HarmonyDelegate& d, int64_t k) {
                if (k == 5000) {
                    d.setVoiceDetuneCents(5, 30.0f);
                    d.setVoicePitchLfoRate(9, 3e-4f);
                    d.setVoiceCorrectionSpeed(13, 0.02f);
                    d.setVoiceLfoPhase(14, 1.0f);
                    d.setVoicePitchLfoAmount(15, 35.0f);
                    d.setVoiceTimeLfoRate(17, 1e-4f);
                }
                if (k >= 7000 && k < 9000) {
                    const float hz[] = {300.0f + float(k % 100), 0.0f, 410.0f, 220.0f, 0.0f};
                    d.setVoicePitchOverrides(20, 5, hz, 1e-6f);
                } else {
                    d.releaseVoicePitchOverrides(20, 5);
                }
            },
            false},
        {"woken by the carriers' reads", 9000, nullptr, true},
        {"the pitch found anew every 16 samples", 12000, nullptr, false, 16},
        {"the pitch found anew at every sample", 12000, nullptr, false, 1},
    };
    for (const Case& c : cases) {
        auto resting = make(true);
        auto running = make(false);
        const int64_t awake = 3000, restEnd = awake + c.restSamples, end = restEnd + 6000;
        bool rested = false;
        unsigned mismatches = 0;
        for (int64_t k = 0; k < end && mismatches < 5; ++k) {
            for (HarmonyDelegate* d : {resting.get(), running.get()}) {
                if (c.duringRest && k >= awake && k < restEnd)
                    c.duringRest(*d, k);
                d->computeCorrection(sung(k, c.hop), 1.0f);
            }
            // The lead is read throughout; the others before and after the rest.
            const bool heard = k < awake || k >= restEnd;
            // The carriers hold the voices they read at every sample, and let them go when their mode is off.
            if (k == awake) {
                resting->releaseHeldVoices();
                running->releaseHeldVoices();
            }
            rested = rested || resting->resting(kVoices - 1);
            if (heard && c.carriersFirst) {
                float a[kVoices - 1], b[kVoices - 1];
                resting->voicePitchRatios(1, kVoices - 1, a);
                running->voicePitchRatios(1, kVoices - 1, b);
                resting->holdVoices(1, kVoices - 1);
                running->holdVoices(1, kVoices - 1);
                const float* newestA = resting->newestRatios(1);
                const float* newestB = running->newestRatios(1);
                for (unsigned v = 0; v + 1 < kVoices; ++v) {
                    EXPECT_EQ(std::bit_cast<uint32_t>(a[v]), std::bit_cast<uint32_t>(b[v])) << c.what << ", " << k;
                    EXPECT_EQ(std::bit_cast<uint32_t>(newestA[v]), std::bit_cast<uint32_t>(newestB[v])) << c.what;
                }
            }
            for (unsigned v = 0; v < (heard ? kVoices : 1u); ++v) {
                const auto a = resting->voiceSettings(v);
                const auto b = running->voiceSettings(v);
                if (std::bit_cast<uint32_t>(a.pitchRatio) != std::bit_cast<uint32_t>(b.pitchRatio)
                    || std::bit_cast<uint32_t>(a.delay) != std::bit_cast<uint32_t>(b.delay)) {
                    ADD_FAILURE() << c.what << ": voice " << v << " at sample " << k << " reads " << a.pitchRatio
                                  << " after " << a.delay << " samples, where running throughout gives " << b.pitchRatio
                                  << " after " << b.delay;
                    ++mismatches;
                }
                // Every row the voice's line holds, not only the one it reads now.
                if (k == restEnd || k == restEnd + 500) {
                    const float follow = v == 0 ? 0.0f : float(v * 20 % 400);
                    if (const float at = firstDelayWhereTheLinesDiffer(*resting, *running, v, 4400.0f, follow);
                        at >= 0.0f) {
                        ADD_FAILURE() << c.what << ": voice " << v << "'s line differs " << at
                                      << " samples back at sample " << k;
                        ++mismatches;
                    }
                }
            }
        }
        EXPECT_TRUE(rested) << c.what << ": nothing rested, so nothing was tested";
        EXPECT_EQ(mismatches, 0u) << c.what;
    }
}

// Waking replays only the rows the group's voices can read with their delays as they stand, however long
// the lines (here as the product sizes them at 48 kHz, 100 ms of follow delay and 100 ms of swing); a
// delay raised later still reads what a delegate that never rested holds.
TEST(HarmonyDelegate, WakingReplaysOnlyTheRowsItsVoicesCanRead)
{
    auto scale = cMajor();
    static constexpr unsigned kVoices = HarmonyDelegate::kMaxVoices;
    struct Case {
        const char* what;
        float follow;
        float swing;
        uint64_t readable;
    };
    const Case cases[] = {
        {"no delay", 0.0f, 0.0f, 1},
        {"humanized: 10 ms of swing", 0.0f, 480.0f, 480},
        {"a 50 ms follow delay", 2400.0f, 0.0f, 2400},
    };
    for (const Case& c : cases) {
        auto make = [&](bool rests) {
            auto d = std::make_unique<HarmonyDelegate>(kVoices);
            d->setScale(scale.get());
            d->setRestingAllowed(rests);
            for (unsigned v = 1; v < kVoices; ++v) {
                d->resizeVoiceDelayLine(v, 4800.0f, 4800.0f);
                d->setVoiceInterval(v, int(v % 15));
                d->setVoiceCorrectionSpeed(v, 0.05f);
                d->setVoicePitchLfoRate(v, 5.0f / 48000.0f);
                d->setVoicePitchLfoAmount(v, 15.0f);
                d->setVoiceTimeLfoRate(v, 0.3f / 48000.0f);
                d->setVoiceTimeLfoAmount(v, c.swing);
                d->setVoiceFollowDelay(v, c.follow);
            }
            return d;
        };
        auto resting = make(true);
        auto running = make(false);
        for (int64_t k = 0; k < 30000; ++k)
            for (HarmonyDelegate* d : {resting.get(), running.get()}) {
                d->computeCorrection(200.0f * std::exp2(0.5f * std::sin(float(k / 24) * 0.02f)), 1.0f);
                d->voiceSettings(0);
            }
        ASSERT_TRUE(resting->resting(7)) << c.what;
        EXPECT_EQ(resting->voicePitchRatio(7), running->voicePitchRatio(7)) << c.what;
        const HarmonyDelegate::WakeCost cost = resting->lastWakeCost();
        // The swing's bound leaves a little room; the replay starts at most a stretch between checkpoints
        // (256 samples and a hop) before the first row.
        EXPECT_LE(cost.rows, c.readable * 9 / 8 + 3) << c.what;
        EXPECT_GE(cost.rows, c.readable) << c.what;
        EXPECT_LE(cost.steps, cost.rows + 256 + 24) << c.what;
        for (float delay : {3000.0f, 9599.0f}) {
            resting->setVoiceFollowDelay(7, delay);
            running->setVoiceFollowDelay(7, delay);
            EXPECT_EQ(std::bit_cast<uint32_t>(resting->voicePitchRatio(7)),
                std::bit_cast<uint32_t>(running->voicePitchRatio(7)))
                << c.what << ", raised to " << delay;
        }
    }
}

// An awake group whose step leaves its state as it was stands still, its newest ratios standing for the
// rows it does not write: whatever moves its inputs while it stands (the pitch, a setting of its own or of
// another voice in it, a note, a reset) sounds at the next sample as in a delegate that steps every voice
// throughout, and its line holds what that delegate's holds, however far back it is read.
TEST(HarmonyDelegate, AVoiceStandingStillMovesAgainWithItsInputs)
{
    auto scale = cMajor();
    static constexpr unsigned kVoices = HarmonyDelegate::kMaxVoices;
    // The lead and voices 1 to 4 are read; the lead and voices 1 to 4 have no oscillator turning, the rest do.
    static constexpr unsigned kRead = 5;
    auto make = [&scale](bool rests) {
        auto d = std::make_unique<HarmonyDelegate>(kVoices);
        d->setQuantizeFirst(true);
        d->setScale(scale.get());
        d->setRestingAllowed(rests);
        d->setVoiceCorrectionAmount(0, 1.0f);
        for (unsigned v = 0; v < kRead; ++v)
            d->resizeVoiceDelayLine(v, 2500.0f, 0.0f);
        for (unsigned v = 1; v < kVoices; ++v) {
            d->setVoiceInterval(v, int(v % 15));
            d->setVoiceCorrectionAmount(v, 0.5f);
            d->setVoiceCorrectionSpeed(v, 0.02f * float(v));
            d->setVoiceDetuneCents(v, float(v));
            if (v >= kRead) {
                d->setVoicePitchLfoRate(v, 4.0f / 48000.0f);
                d->setVoicePitchLfoAmount(v, 10.0f);
            }
        }
        return d;
    };
    struct Case {
        const char* what;
        void (*change)(HarmonyDelegate&);
        /// Whether the lead and voice 1 can stand still again after it: no oscillator of theirs turns.
        bool steadyAfter = true;
    };
    const Case cases[] = {
        {"nothing", [](HarmonyDelegate&) {}},
        {"the lead's speed", [](HarmonyDelegate& d) { d.setVoiceCorrectionSpeed(0, 0.01f); }},
        {"the lead's detune", [](HarmonyDelegate& d) { d.setVoiceDetuneCents(0, 7.0f); }},
        {"a vibrato without depth", [](HarmonyDelegate& d) { d.setVoicePitchLfoRate(0, 6.0f / 48000.0f); }, false},
        {"a depth without vibrato", [](HarmonyDelegate& d) { d.setVoicePitchLfoAmount(2, 30.0f); }},
        {"a vibrato started and stopped",
            [](HarmonyDelegate& d) {
                d.setVoicePitchLfoRate(3, 900.0f / 48000.0f);
                d.setVoicePitchLfoAmount(3, 40.0f);
                d.computeCorrection(220.0f, 1.0f);
                d.computeCorrection(220.0f, 1.0f);
                d.setVoicePitchLfoRate(3, 0.0f);
            }},
        {"the phase of a voice beside it", [](HarmonyDelegate& d) { d.setVoiceLfoPhase(4, 2.0f); }},
        {"a time oscillator", [](HarmonyDelegate& d) { d.setVoiceTimeLfoRate(1, 3.0f / 48000.0f); }, false},
        {"a note", [](HarmonyDelegate& d) { d.setVoicePitchOverride(1, checked_value<float>(330.0f)); }},
        {"the interval", [](HarmonyDelegate& d) { d.setVoiceInterval(2, 3); }},
        {"a reset", [](HarmonyDelegate& d) { d.reset(); }},
    };
    for (const Case& c : cases) {
        auto still = make(true);
        auto stepped = make(false);
        bool stood = false, stoodAfter = false;
        unsigned mismatches = 0;
        // The pitch holds for long stretches, so that the steady voices settle and stand still.
        auto sung = [](int64_t k) { return k < 6000 ? 220.0f : k < 9000 ? 262.0f : 247.0f; };
        for (int64_t k = 0; k < 12000 && mismatches < 5; ++k) {
            if (k == 4000 || k == 10000)
                for (HarmonyDelegate* d : {still.get(), stepped.get()})
                    c.change(*d);
            for (HarmonyDelegate* d : {still.get(), stepped.get()})
                d->computeCorrection(sung(k), 1.0f);
            (k < 4000 ? stood : stoodAfter) |= still->standingStill(0) && still->standingStill(1);
            for (unsigned v = 0; v < kRead; ++v) {
                const auto a = still->voiceSettings(v);
                const auto b = stepped->voiceSettings(v);
                if (std::bit_cast<uint32_t>(a.pitchRatio) != std::bit_cast<uint32_t>(b.pitchRatio)) {
                    ADD_FAILURE() << c.what << ": voice " << v << " at sample " << k << " reads " << a.pitchRatio
                                  << " where stepping throughout gives " << b.pitchRatio;
                    ++mismatches;
                }
                // The whole line, while standing and after moving again.
                if (k == 3999 || k == 4100 || k == 8999 || k == 11999) {
                    if (const float at = firstDelayWhereTheLinesDiffer(*still, *stepped, v, 2502.0f, 0.0f);
                        at >= 0.0f) {
                        ADD_FAILURE() << c.what << ": voice " << v << "'s line differs " << at
                                      << " samples back at sample " << k;
                        ++mismatches;
                    }
                }
            }
        }
        EXPECT_TRUE(stood) << c.what << ": nothing stood still, so nothing was tested";
        EXPECT_EQ(stoodAfter, c.steadyAfter) << c.what;
        EXPECT_FALSE(stepped->standingStill(0)) << c.what;
        EXPECT_EQ(mismatches, 0u) << c.what;
    }
}

// The voices of a full delegate have their targets worked out side by side; each must sound as the same
// voice does in a delegate of its own, whatever its interval, amount (down to the immediate one, and
// negative) and note.
TEST(HarmonyDelegate, EveryVoiceOfAFullDelegateSoundsAsItWouldAlone)
{
    auto scale = cMajor();
    static constexpr unsigned kVoices = HarmonyDelegate::kMaxVoices;
    const float amounts[] = {0.0f, 1e-7f, -1e-7f, 0.3f, 1.0f, -0.5f, 2.0f};
    auto setUp = [&](HarmonyDelegate& d, unsigned voice, unsigned as) {
        d.setVoiceInterval(voice, int(as % 25));
        d.setVoiceCorrectionAmount(voice, amounts[as % std::size(amounts)]);
        if (as % 5 == 0)
            d.setVoicePitchOverride(voice, checked_value<float>(300.0f + float(as)));
    };
    auto make = [&](unsigned voices) {
        auto d = std::make_unique<HarmonyDelegate>(voices);
        d->setQuantizeFirst(true);
        d->setScale(scale.get());
        return d;
    };
    auto full = make(kVoices);
    std::vector<std::unique_ptr<HarmonyDelegate>> alone;
    for (unsigned v = 0; v < kVoices; ++v) {
        setUp(*full, v, v);
        alone.push_back(make(2));
        setUp(*alone.back(), 1, v);
    }
    for (float sungHz : {220.0f, 233.5f, 261.63f, 300.0f, 97.0f}) {
        for (int k = 0; k < 3; ++k) {
            full->computeCorrection(sungHz, 1.0f);
            for (auto& d : alone)
                d->computeCorrection(sungHz, 1.0f);
        }
        for (unsigned v = 0; v < kVoices; ++v)
            EXPECT_EQ(std::bit_cast<uint32_t>(full->voicePitchRatio(v)),
                std::bit_cast<uint32_t>(alone[v]->voicePitchRatio(1)))
                << "voice " << v << " at " << sungHz << " Hz";
    }
}

// A stretch of one input corrected at once answers, sample for sample, as correcting it one sample at a
// time and reading the same voices after each: through pitches that hold and glide, a setting changed
// between stretches, voices that rest and wake, voices read through a delay, and stretches of every
// length across the checkpoints' boundaries.
TEST(HarmonyDelegate, AStretchCorrectedAtOnceAnswersAsSampleBySample)
{
    auto scale = cMajor();
    static constexpr unsigned kVoices = HarmonyDelegate::kMaxVoices;
    auto make = [&scale] {
        auto d = std::make_unique<HarmonyDelegate>(kVoices);
        d->setQuantizeFirst(true);
        d->setScale(scale.get());
        d->setVoiceCorrectionSpeed(0, 0.05f);
        d->setVoiceFollowDelay(0, 0.3f);
        for (unsigned v = 0; v < kVoices; ++v)
            d->resizeVoiceDelayLine(v, 400.0f, 300.0f);
        for (unsigned v = 1; v < kVoices; ++v) {
            d->setVoiceInterval(v, int(v % 15));
            d->setVoiceCorrectionAmount(v, 0.5f);
            // The voices beside the lead's harmony voice 1 follow at once, and so stand still right after a move.
            d->setVoiceCorrectionSpeed(v, v <= 4 ? 1.0f : 0.02f * float(v));
            d->setVoiceFollowDelay(v, v == 2 ? 100.0f : 0.0f);
            if (v >= 9) {
                d->setVoicePitchLfoRate(v, 4.0f / 48000.0f);
                d->setVoicePitchLfoAmount(v, 10.0f);
            }
        }
        return d;
    };
    // Held for long stretches so that groups stand still, then gliding, found anew every 64 samples; at the
    // end, with every group resting, no pitch at all (a NaN, which asks for the targets at every sample).
    constexpr int64_t kHop = 64, kEnd = 20000;
    auto sung = [](int64_t k) {
        return k < 6000 ? 220.0f
            : k < 9000  ? 262.0f
            : k < 12000 ? 250.0f + float(k / kHop % 17)
            : k < 19800 ? 247.0f
                        : std::numeric_limits<float>::quiet_NaN();
    };
    // The lead alone, then with a voice woken from its rest and one beside it read through a delay, then none.
    auto readAt = [](int64_t k) -> std::vector<unsigned> {
        if (k < 8000)
            return {0};
        if (k < 14000)
            return {0, 1, 2};
        return {};
    };
    auto stepwise = make();
    auto atOnce = make();
    unsigned mismatches = 0;
    int64_t passed = 0;
    bool rested = false;
    DSP::Synapse::CorrectionAmountDelegate::VoiceSettings settings[3];
    for (int64_t k = 0; k < kEnd && mismatches < 5;) {
        if (k >= 5000 && k < 5000 + kHop)
            for (HarmonyDelegate* d : {stepwise.get(), atOnce.get()})
                d->setVoiceCorrectionSpeed(0, 0.2f);
        const std::vector<unsigned> voices = readAt(k);
        const float hz = sung(k);
        const unsigned left = unsigned(kHop - k % kHop);
        const unsigned frames = std::min(left, unsigned(k * 7 % 97 + 1));
        const unsigned done
            = atOnce->correctSamples(hz, 1.0f, frames, voices.data(), unsigned(voices.size()), settings);
        ASSERT_GE(done, 1u);
        ASSERT_LE(done, frames);
        passed += done - 1;
        for (unsigned j = 0; j < done; ++j, ++k) {
            stepwise->computeCorrection(hz, 1.0f);
            for (size_t n = 0; n < voices.size(); ++n) {
                const auto want = stepwise->voiceSettings(voices[n]);
                if (std::bit_cast<uint32_t>(want.pitchRatio) != std::bit_cast<uint32_t>(settings[n].pitchRatio)
                    || std::bit_cast<uint32_t>(want.delay) != std::bit_cast<uint32_t>(settings[n].delay)
                    || std::bit_cast<uint32_t>(want.formantRatio)
                        != std::bit_cast<uint32_t>(settings[n].formantRatio)) {
                    ADD_FAILURE() << "voice " << voices[n] << " at sample " << k << " reads " << settings[n].pitchRatio
                                  << " after " << settings[n].delay << " samples, where sample by sample gives "
                                  << want.pitchRatio << " after " << want.delay;
                    ++mismatches;
                }
            }
        }
        rested = rested || atOnce->resting(kVoices - 1);
        for (unsigned v = 0; v < kVoices; ++v)
            if (atOnce->resting(v) != stepwise->resting(v) || atOnce->standingStill(v) != stepwise->standingStill(v)) {
                ADD_FAILURE() << "voice " << v << " rests or stands otherwise at sample " << k;
                ++mismatches;
            }
    }
    // The whole of every line, at the end.
    for (unsigned v = 0; v < kVoices; ++v)
        EXPECT_LT(firstDelayWhereTheLinesDiffer(*atOnce, *stepwise, v, 702.0f, v == 2 ? 100.0f : 0.0f), 0.0f)
            << "voice " << v;
    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(rested) << "nothing rested, so no wake was tested";
    // Most samples of the held stretches are passed over, or the shortcut was not tested.
    EXPECT_GT(passed, kEnd / 4);
}

// A group whose voices all read their newest ratios writes no history rows; once a delay or swing reaches
// back, the line holds what a delegate that wrote every row holds, however long the stretch left unwritten
// and whatever moved during it: settings at every block, the pitch at every sample, a rest, a reset.
TEST(HarmonyDelegate, RowsLeftUnwrittenReadAsIfWrittenThroughout)
{
    auto scale = cMajor();
    static constexpr unsigned kVoices = HarmonyDelegate::kMaxVoices;
    // Lines as the product sizes them at 48 kHz: 100 ms of follow delay and 100 ms of swing.
    static constexpr float kLine = 4800.0f, kLongest = 2 * kLine + 2;
    auto make = [&scale](bool shortcuts) {
        auto d = std::make_unique<HarmonyDelegate>(kVoices);
        d->setQuantizeFirst(true);
        d->setScale(scale.get());
        d->setRestingAllowed(shortcuts);
        for (unsigned v = 0; v < kVoices; ++v) {
            d->resizeVoiceDelayLine(v, kLine, kLine);
            d->setVoiceInterval(v, int(v % 15));
            d->setVoiceCorrectionAmount(v, 0.6f);
            d->setVoiceCorrectionSpeed(v, 0.01f * float(1 + v % 7));
            d->setVoiceDetuneCents(v, float(v) - 12.0f);
            d->setVoicePitchLfoRate(v, 4.0f / 48000.0f * float(1 + v % 3));
            d->setVoicePitchLfoAmount(v, v % 2 == 0 ? 15.0f : 0.0f);
            d->setVoiceTimeLfoRate(v, 0.3f / 48000.0f);
        }
        // Voices 1 to 4, a group of their own, trail the lead, so the others' rows go unwritten beside written ones.
        for (unsigned v = 1; v <= 4; ++v)
            d->setVoiceFollowDelay(v, 300.0f);
        return d;
    };
    struct Case {
        const char* what;
        /// Voice 9's group then reaches back: a follow delay, or a swing.
        void (*reach)(HarmonyDelegate&);
        void (*during)(HarmonyDelegate&, int64_t) = nullptr;
        int64_t hop = 32;
        /// Voices from 13 on go unread over the stretch's last 6000 samples, and rest, their rows from before
        /// the rest still in the history when they are read again.
        bool unread = false;
    };
    auto delay = [](HarmonyDelegate& d) { d.setVoiceFollowDelay(9, 3000.0f); };
    auto swing = [](HarmonyDelegate& d) { d.setVoiceTimeLfoAmount(9, 4000.0f); };
    const Case cases[] = {
        {"a follow delay", delay},
        {"a swing", swing},
        {"settings moved at every block", delay,
            [](HarmonyDelegate& d, int64_t k) {
                if (k % 64 == 0) {
                    d.setVoiceDetuneCents(10, float(k % 700) * 0.01f);
                    d.setVoiceCorrectionSpeed(9, 0.001f * float(1 + k % 5));
                }
                if (k == 9000)
                    d.setVoicePitchLfoRate(11, 7.0f / 48000.0f);
            }},
        {"the pitch found anew at every sample", swing, nullptr, 1},
        {"a note held over the stretch", delay,
            [](HarmonyDelegate& d, int64_t k) {
                if (k == 8000)
                    d.setVoicePitchOverride(10, checked_value<float>(330.0f));
            }},
        {"a reset", delay,
            [](HarmonyDelegate& d, int64_t k) {
                if (k == 15000)
                    d.reset();
            }},
        {"a rest after the stretch", delay, nullptr, 32, true},
    };
    auto sung = [](int64_t k, int64_t hop) {
        return 190.0f * std::exp2(0.7f * std::sin(float(k / hop) * 0.004f * float(hop) / 64.0f));
    };
    constexpr int64_t kStart = 2000, kReach = 25000, kEnd = 28000;
    for (const Case& c : cases) {
        auto unwritten = make(true);
        auto written = make(false);
        bool skipped = false, mixed = false, rested = false;
        unsigned mismatches = 0;
        for (int64_t k = 0; k < kEnd && mismatches < 5; ++k) {
            if (k == kReach)
                for (HarmonyDelegate* d : {unwritten.get(), written.get()})
                    c.reach(*d);
            for (HarmonyDelegate* d : {unwritten.get(), written.get()}) {
                if (c.during && k >= kStart && k < kReach)
                    c.during(*d, k);
                d->computeCorrection(sung(k, c.hop), 1.0f);
            }
            skipped = skipped || (k < kReach && unwritten->rowsUnwritten(9));
            mixed = mixed || (unwritten->rowsUnwritten(9) && !unwritten->rowsUnwritten(1));
            rested = rested || unwritten->resting(16);
            const bool quiet = c.unread && k >= kReach - 6000 && k < kReach;
            for (unsigned v = 0; v < (quiet ? 13u : kVoices); ++v) {
                const auto a = unwritten->voiceSettings(v);
                const auto b = written->voiceSettings(v);
                if (std::bit_cast<uint32_t>(a.pitchRatio) != std::bit_cast<uint32_t>(b.pitchRatio)) {
                    ADD_FAILURE() << c.what << ": voice " << v << " at sample " << k << " reads " << a.pitchRatio
                                  << " where writing every row gives " << b.pitchRatio;
                    ++mismatches;
                }
            }
            // Every row of the lines, from the reach on.
            if (k == kReach || k == kReach + 1500)
                for (unsigned v : {0u, 1u, 9u, 10u, 16u, 24u}) {
                    const float follow = v >= 1 && v <= 4 ? 300.0f : v == 9 && c.reach == +delay ? 3000.0f : 0.0f;
                    if (const float at = firstDelayWhereTheLinesDiffer(*unwritten, *written, v, kLongest, follow);
                        at >= 0.0f) {
                        ADD_FAILURE() << c.what << ": voice " << v << "'s line differs " << at
                                      << " samples back at sample " << k;
                        ++mismatches;
                    }
                }
        }
        EXPECT_TRUE(skipped) << c.what << ": no rows went unwritten, so nothing was tested";
        EXPECT_TRUE(mixed) << c.what;
        EXPECT_EQ(rested, c.unread) << c.what;
        EXPECT_FALSE(written->rowsUnwritten(9)) << c.what;
        EXPECT_EQ(mismatches, 0u) << c.what;
    }
}
