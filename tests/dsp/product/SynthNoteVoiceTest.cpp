#include "dsp/product/SynthNoteVoice.h"

#include "base/Exception.h"

#include "dsp/blocks/MusicalScale.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr unsigned kSlots = 4;
constexpr float kRate = 44100.0f;
constexpr unsigned kBlock = 256;

struct VoiceRig {
    TestSupport::TestElementHost host;
    DSP::SynthNoteVoice voice{kSlots, kRate};

    VoiceRig() { host.ReserveScratch(voice.ScratchBytes(kBlock) + 64); }

    /// Renders one block as slices and copies slot 0 of both signals out.
    void block(std::vector<float>& hz, std::vector<float>& env, std::initializer_list<unsigned> slices = {kBlock})
    {
        voice.AllocateScratch(host, kBlock);
        for (unsigned n : slices)
            voice.Render(n);
        auto f = voice.FrequencyView();
        auto e = voice.EnvelopeView();
        hz.assign(f.GetChannel(0), f.GetChannel(0) + kBlock);
        env.assign(e.GetChannel(0), e.GetChannel(0) + e.GetNumFrames());
        voice.ReleaseScratch();
    }
};

double hzOfNote(unsigned note) { return 440.0 * std::pow(2.0, (static_cast<double>(note) - 69.0) / 12.0); }

} // namespace

TEST(SynthNoteVoice, FadeTableFallsFromOneToZeroOverTenMilliseconds)
{
    DSP::SynthNoteVoice voice(kSlots, kRate);
    ASSERT_EQ(voice.GetFadeLength(), 441u);
    EXPECT_EQ(voice.GetFadeEntry(0), 1.0f);
    EXPECT_EQ(voice.GetFadeEntry(440), 0.0f);
    EXPECT_NEAR(voice.GetFadeEntry(220), 0.5f, 1e-6f);
    EXPECT_EQ(DSP::SynthNoteVoice(kSlots, 48000.0f).GetFadeLength(), 480u);
}

TEST(SynthNoteVoice, NotesGiveEqualTemperedFrequencies)
{
    auto major = MIDI::MusicalScale::Create(1, 0, nullptr, nullptr, 440.0f);
    auto lowA = MIDI::MusicalScale::Create(1, 0, nullptr, nullptr, 432.0f);
    struct Case {
        unsigned note;
        const MIDI::MusicalScale* scale;
        double wantedHz;
    };
    for (auto [note, scale, wantedHz] : {Case{69, nullptr, 440.0}, Case{60, nullptr, 261.6256},
             Case{57, nullptr, 220.0}, Case{69, major.get(), 440.0}, Case{69, lowA.get(), 432.0}}) {
        VoiceRig rig;
        rig.voice.SetScale(scale);
        rig.voice.NoteOn(note, 0);
        std::vector<float> hz, env;
        rig.block(hz, env);
        EXPECT_NEAR(hz[0], wantedHz, wantedHz * 1e-5) << note;
        EXPECT_NEAR(hz[kBlock - 1], wantedHz, wantedHz * 1e-5) << note;
    }
}

TEST(SynthNoteVoice, PitchBendScalesTheFrequency)
{
    VoiceRig rig;
    rig.voice.SetPitchBend(2.0f);
    rig.voice.NoteOn(69, 0);
    std::vector<float> hz, env;
    rig.block(hz, env);
    EXPECT_NEAR(hz[10], hzOfNote(71), 1e-3);
}

TEST(SynthNoteVoice, LegatoGlidesOnlyWhileANoteIsHeld)
{
    VoiceRig rig;
    rig.voice.SetPortamentoMode(0, 1);
    rig.voice.SetPortamentoTime(0, 0.05f);
    std::vector<float> hz, env;
    rig.voice.NoteOn(60, 0);
    rig.block(hz, env);
    EXPECT_NEAR(hz[0], hzOfNote(60), 1e-3); // the first note always jumps

    rig.voice.NoteOn(72, 0); // legato: glides
    rig.block(hz, env);
    const double step = 1.0 - std::exp(-1.0 / (0.05 * kRate));
    EXPECT_NEAR(hz[0], hzOfNote(60) + (hzOfNote(72) - hzOfNote(60)) * step, 1e-3);
    EXPECT_LT(hz[kBlock - 1], hzOfNote(72) - 1.0);
    EXPECT_GT(hz[kBlock - 1], hz[0]);

    // Released to idle: the next note jumps again.
    rig.voice.NoteOff(0);
    for (int b = 0; b < 20; ++b)
        rig.block(hz, env);
    ASSERT_EQ(rig.voice.GetState(), DSP::SynthNoteVoice::State::Idle);
    rig.voice.NoteOn(64, 0);
    rig.block(hz, env);
    EXPECT_NEAR(hz[0], hzOfNote(64), 1e-3);
}

TEST(SynthNoteVoice, ZeroPortamentoTimeReachesTheTargetAtOnce)
{
    DSP::SynthNoteVoice voice(kSlots, kRate);
    voice.SetPortamentoTime(1, 0.0f);
    EXPECT_EQ(voice.GetGlideCoefficient(1), 1.0f);
    voice.SetPortamentoTime(1, 0.1f);
    EXPECT_NEAR(voice.GetGlideCoefficient(1), 1.0 - std::exp(-1.0 / 4410.0), 1e-7);
}

TEST(SynthNoteVoice, EnvelopeStartsAndReleasesAtTheirSampleOffsets)
{
    VoiceRig rig;
    std::vector<float> hz, env;
    rig.voice.NoteOn(60, 100);
    rig.block(hz, env);
    for (unsigned j = 0; j < 100; ++j)
        ASSERT_EQ(env[j], 0.0f) << j;
    EXPECT_GT(env[101], 0.0f);

    for (int b = 0; b < 4; ++b) // past the 10 ms attack into the sustain
        rig.block(hz, env);
    const float held = env[kBlock - 1];
    ASSERT_GT(held, 0.1f);
    rig.voice.NoteOff(64);
    rig.block(hz, env);
    EXPECT_NEAR(env[63], held, 0.05f);
    EXPECT_LT(env[kBlock - 1], env[70]);
    EXPECT_EQ(rig.voice.GetState(), DSP::SynthNoteVoice::State::Releasing);
}

TEST(SynthNoteVoice, NoteOffOnAnIdleVoiceDoesNothing)
{
    VoiceRig rig;
    rig.voice.NoteOff(0);
    std::vector<float> hz, env;
    rig.voice.NoteOn(60, 0);
    rig.block(hz, env);
    EXPECT_EQ(rig.voice.GetState(), DSP::SynthNoteVoice::State::Sounding);
    EXPECT_GT(env[kBlock - 1], 0.0f);
}

TEST(SynthNoteVoice, ANoteRightAfterAllNotesOffStillSounds)
{
    struct Case {
        const char* what;
        bool playFirst;
    };
    for (auto [what, playFirst] : {Case{"idle voice", false}, Case{"fading voice", true}}) {
        VoiceRig rig;
        std::vector<float> hz, env;
        if (playFirst) {
            rig.voice.NoteOn(60, 0);
            rig.block(hz, env);
        }
        rig.voice.FadeOut();
        rig.voice.FadeOut(); // a second kill changes nothing
        rig.voice.NoteOn(57, 10);
        for (int b = 0; b < 4; ++b)
            rig.block(hz, env);
        EXPECT_EQ(rig.voice.GetState(), DSP::SynthNoteVoice::State::Sounding) << what;
        EXPECT_GT(env[kBlock - 1], 0.1f) << what;
        EXPECT_NEAR(hz[kBlock - 1], 220.0, 1e-3) << what;
    }
}

TEST(SynthNoteVoice, FadeOutSilencesWithinTenMillisecondsAndLeavesTheVoiceIdle)
{
    VoiceRig rig;
    std::vector<float> hz, env;
    rig.voice.NoteOn(60, 0);
    for (int b = 0; b < 3; ++b)
        rig.block(hz, env);
    rig.voice.FadeOut();
    rig.block(hz, env, {128, 128});
    EXPECT_GT(env[0], 0.1f);
    EXPECT_LT(env[200], env[20]);
    rig.block(hz, env);
    for (unsigned j = 441 - kBlock; j < kBlock; ++j)
        ASSERT_EQ(env[j], 0.0f) << j;
    EXPECT_EQ(rig.voice.GetState(), DSP::SynthNoteVoice::State::Idle);
    EXPECT_FALSE(rig.voice.Query().second);
}

TEST(SynthNoteVoice, ANewNoteClearsAnEarlierPendingRelease)
{
    VoiceRig rig;
    std::vector<float> hz, env;
    rig.voice.NoteOn(60, 0);
    rig.block(hz, env);
    rig.voice.NoteOff(10);
    rig.voice.NoteOn(62, 20);
    for (int b = 0; b < 8; ++b)
        rig.block(hz, env);
    EXPECT_EQ(rig.voice.GetState(), DSP::SynthNoteVoice::State::Sounding);
    EXPECT_GT(env[kBlock - 1], 0.1f);
    EXPECT_EQ(rig.voice.Query().first, 62u);
}

TEST(SynthNoteVoice, EnvelopeViewCoversWhatIsRenderedUntilTheBlockIsDone)
{
    VoiceRig rig;
    rig.voice.AllocateScratch(rig.host, kBlock);
    rig.voice.Render(32);
    EXPECT_EQ(rig.voice.EnvelopeView().GetNumFrames(), 33u);
    rig.voice.Render(kBlock - 32);
    EXPECT_EQ(rig.voice.EnvelopeView().GetNumFrames(), kBlock);
    EXPECT_EQ(rig.voice.FrequencyView().GetNumChannels(), kSlots);
    rig.voice.ReleaseScratch();
    EXPECT_EQ(rig.host.GetScratchBytesInUse(), 0u);
}

TEST(SynthNoteVoice, ASlotReadsAsTheViewsRead)
{
    // Twin voices play alike on scratch poisoned with NaN; one is looked at through its views, the other
    // only through its slots, which must show the same channels, frame counts and written samples.
    const auto bits = [](const float* samples, unsigned n) {
        std::vector<uint32_t> out(n);
        if (n > 0) // an empty slot has no samples to hand
            std::memcpy(out.data(), samples, n * sizeof(float));
        return out;
    };
    for (bool sounding : {false, true}) {
        VoiceRig viewed, slotted;
        for (VoiceRig* rig : {&viewed, &slotted}) {
            rig->host.SetPoisonScratch(true);
            if (sounding)
                rig->voice.NoteOn(64, 3);
        }
        const auto none = slotted.voice.Slot(0);
        EXPECT_TRUE(none.frequency == nullptr && none.envelope == nullptr && none.frequencyFrames == 0
            && none.envelopeFrames == 0)
            << "no scratch, no signals";
        for (unsigned rendered : {0u, 32u, kBlock - 1, kBlock}) {
            for (VoiceRig* rig : {&viewed, &slotted}) {
                rig->voice.AllocateScratch(rig->host, kBlock);
                for (unsigned done = 0; done < rendered; done += 32)
                    rig->voice.Render(std::min(32u, rendered - done));
            }
            SCOPED_TRACE(testing::Message() << (sounding ? "sounding" : "idle") << ", " << rendered << " rendered");
            std::vector<DSP::SynthNoteVoice::SlotSignals> slots;
            for (unsigned slot = 0; slot <= kSlots; ++slot)
                slots.push_back(slotted.voice.Slot(slot));
            const auto f = viewed.voice.FrequencyView();
            const auto e = viewed.voice.EnvelopeView();
            for (unsigned slot = 0; slot <= kSlots; ++slot) {
                const auto& s = slots[slot];
                EXPECT_EQ(s.frequencyFrames, f.GetNumFrames());
                EXPECT_EQ(s.envelopeFrames, e.GetNumFrames());
                ASSERT_EQ(s.frequency == nullptr, f.GetChannel(slot) == nullptr) << "slot " << slot;
                ASSERT_EQ(s.envelope == nullptr, e.GetChannel(slot) == nullptr) << "slot " << slot;
                if (s.frequency == nullptr)
                    continue;
                EXPECT_EQ(bits(s.frequency, rendered), bits(f.GetChannel(slot), rendered)) << "slot " << slot;
                EXPECT_EQ(bits(s.envelope, rendered), bits(e.GetChannel(slot), rendered)) << "slot " << slot;
            }
            for (VoiceRig* rig : {&viewed, &slotted}) {
                if (rendered < kBlock)
                    rig->voice.Render(kBlock - rendered);
                rig->voice.ReleaseScratch();
            }
        }
    }
}

TEST(SynthNoteVoice, SignalsThatCompareEqualNameTheSameChannels)
{
    // A reader keeps what it built from an answer while the next answer compares equal. Blocks in the
    // voice's own memory, in scratch and back, of other lengths, and memory reserved again (before a block
    // or while one is held), which leaves the channel tables where they were but fills them with others.
    struct Step {
        unsigned reserveBefore; // 0: none
        unsigned frames;
        unsigned reserveWhileHeld;
    };
    const Step steps[] = {{64, 64, 0}, {0, 64, 0}, {0, 32, 0}, {0, 100, 0}, {0, 100, 0}, {0, 64, 0}, {128, 64, 0},
        {0, 64, 256}, {0, 64, 0}, {0, 128, 0}};
    VoiceRig rig;
    rig.voice.NoteOn(60, 0);
    struct Answer {
        DSP::SynthNoteVoice::Signals signals;
        std::vector<float*> channels;
    };
    std::vector<Answer> answers;
    for (const Step& step : steps) {
        if (step.reserveBefore != 0)
            rig.voice.ReserveBlocks(step.reserveBefore);
        rig.voice.AllocateScratch(rig.host, step.frames);
        rig.voice.Render(step.frames);
        Answer answer{rig.voice.AllSlots(), {}};
        for (unsigned slot = 0; slot < kSlots; ++slot) {
            answer.channels.push_back(answer.signals.frequency[slot]);
            answer.channels.push_back(answer.signals.envelope[slot]);
        }
        answers.push_back(answer);
        if (step.reserveWhileHeld != 0)
            rig.voice.ReserveBlocks(step.reserveWhileHeld);
        rig.voice.ReleaseScratch();
    }
    for (std::size_t a = 0; a < answers.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
            if (answers[a].signals == answers[b].signals) {
                EXPECT_EQ(answers[a].channels, answers[b].channels) << "steps " << b << " and " << a;
            }
        }
    }
    EXPECT_TRUE(answers[1].signals == answers[0].signals) << "a block like the one before in the same memory";
}

TEST(SynthNoteVoice, WhatAVoiceSaysOfItsBlockHoldsOverTheWholeBlock)
{
    // Said to hold, every slot's frequency must hold its first value over the block, and said to be
    // silent, every envelope must be +0 throughout; the cases a reader counts on (a voice at rest, a note
    // held or just started in a block of one slice) must be said so.
    constexpr unsigned kFrames = 64;
    struct Case {
        const char* what;
        std::function<void(VoiceRig&)> before; // ahead of the block
        std::vector<unsigned> slices; // the block's slices
        std::function<void(DSP::SynthNoteVoice&)> between; // ahead of each slice after the first
        std::optional<bool> held; // unset: either answer will do
        std::optional<bool> silent = false;
    };
    const auto playing = [](VoiceRig& rig) {
        std::vector<float> hz, env;
        rig.voice.NoteOn(60, 0);
        rig.block(hz, env);
    };
    // Idle after a note, holding its pitch.
    const auto resting = [&](VoiceRig& rig) {
        std::vector<float> hz, env;
        playing(rig);
        rig.voice.NoteOff(0);
        while (rig.voice.GetState() != DSP::SynthNoteVoice::State::Idle)
            rig.block(hz, env);
        rig.block(hz, env);
    };
    const auto bend = [](DSP::SynthNoteVoice& v) { v.SetPitchBend(1.0f); };
    const Case cases[] = {
        {"at rest", resting, {32, 32}, nullptr, true, true},
        {"at rest, bent before the block",
            [&](VoiceRig& r) {
                resting(r);
                r.voice.SetPitchBend(-1.0f);
            },
            {32, 32}, nullptr, true, true},
        {"at rest, bent between slices", resting, {32, 32}, bend, false, std::nullopt},
        {"at rest, rendered in part", resting, {32}, nullptr, false, false},
        {"faded out to rest inside the block",
            [&](VoiceRig& r) {
                // The fade's 441 frames end 57 frames into the block.
                playing(r);
                r.voice.FadeOut();
                for (int b = 0; b < 6; ++b) {
                    r.voice.AllocateScratch(r.host, kFrames);
                    r.voice.Render(kFrames);
                    r.voice.ReleaseScratch();
                }
            },
            {32, 32}, nullptr, std::nullopt, false},
        {"held note, one slice", playing, {kFrames}, nullptr, true},
        {"held note, two slices", playing, {32, 32}, nullptr, std::nullopt},
        {"held note, bent between slices", playing, {32, 32}, bend, false},
        {"held note, rendered in part", playing, {32}, nullptr, false},
        {"held note after a block bent between slices",
            [&](VoiceRig& r) {
                std::vector<float> hz, env;
                playing(r);
                r.voice.SetPitchBend(-1.0f);
                r.block(hz, env, {32, kBlock - 32});
            },
            {kFrames}, nullptr, true},
        {"note starting inside the block", [](VoiceRig& r) { r.voice.NoteOn(64, 9); }, {kFrames}, nullptr, true},
        {"released, one slice",
            [&](VoiceRig& r) {
                playing(r);
                r.voice.NoteOff(3);
            },
            {kFrames}, nullptr, true},
        {"gliding",
            [&](VoiceRig& r) {
                playing(r);
                r.voice.SetPortamentoMode(2, 2);
                r.voice.SetPortamentoTime(2, 0.05f);
                r.voice.NoteOn(67, 0);
            },
            {kFrames}, nullptr, false},
    };
    for (const Case& c : cases) {
        VoiceRig rig;
        rig.voice.ReserveBlocks(kBlock);
        std::vector<float> hz, env;
        rig.block(hz, env);
        if (c.before)
            c.before(rig);
        rig.voice.AllocateScratch(rig.host, kFrames);
        for (std::size_t i = 0; i < c.slices.size(); ++i) {
            if (i > 0 && c.between)
                c.between(rig.voice);
            rig.voice.Render(c.slices[i]);
        }
        const bool said = rig.voice.FrequencyHeld();
        const bool saidSilent = rig.voice.EnvelopeSilent();
        const auto view = rig.voice.FrequencyView();
        const auto envelope = rig.voice.EnvelopeView();
        bool holds = true, silent = envelope.GetNumFrames() == kFrames;
        for (unsigned slot = 0; slot < kSlots; ++slot)
            for (unsigned k = 0; k < kFrames; ++k) {
                holds = holds && view.GetChannel(slot)[k] == view.GetChannel(slot)[0];
                silent = silent && std::bit_cast<uint32_t>(envelope.GetChannel(slot)[k]) == 0u;
            }
        if (said) {
            EXPECT_TRUE(holds) << c.what;
        }
        if (saidSilent) {
            EXPECT_TRUE(silent) << c.what;
        }
        if (c.held) {
            EXPECT_EQ(said, *c.held) << c.what;
        }
        if (c.silent) {
            EXPECT_EQ(saidSilent, *c.silent) << c.what;
        }
        rig.voice.ReleaseScratch();
    }
}

TEST(SynthNoteVoice, RenderingWithoutScratchIsRefused)
{
    // Before any block, and after a block given back, whether it lay in scratch or in the voice's memory;
    // blocks that fit the voice's memory and blocks that do not, in turn.
    for (unsigned ownFrames : {0u, kBlock, kBlock / 2}) {
        VoiceRig rig;
        if (ownFrames != 0)
            rig.voice.ReserveBlocks(ownFrames);
        EXPECT_THROW(rig.voice.Render(16), Exception::Base);
        for (unsigned frames : {kBlock, kBlock / 4, kBlock, kBlock / 2, kBlock / 2}) {
            rig.voice.AllocateScratch(rig.host, frames);
            EXPECT_EQ(rig.host.GetScratchBytesInUse() != 0, frames > ownFrames) << ownFrames << "/" << frames;
            rig.voice.Render(frames);
            EXPECT_EQ(rig.voice.FrequencyView().GetNumFrames(), frames);
            rig.voice.ReleaseScratch();
            EXPECT_EQ(rig.host.GetScratchBytesInUse(), 0u);
            EXPECT_THROW(rig.voice.Render(16), Exception::Base) << ownFrames;
            EXPECT_EQ(rig.voice.FrequencyView().GetNumChannels(), 0u) << ownFrames;
            EXPECT_EQ(rig.voice.EnvelopeView().GetNumChannels(), 0u) << ownFrames;
            EXPECT_EQ(rig.voice.AllSlots().slots, 0u) << ownFrames;
        }
    }
}

TEST(SynthNoteVoice, BlocksTouchNoHeap)
{
    VoiceRig rig;
    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 8; ++b) {
        if (b == 1)
            rig.voice.NoteOn(60, 5);
        if (b == 4)
            rig.voice.FadeOut();
        rig.voice.AllocateScratch(rig.host, kBlock);
        rig.voice.Render(100);
        rig.voice.Render(kBlock - 100);
        rig.voice.ReleaseScratch();
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
}

// A voice at rest only moves on and writes its held values when they are looked at; what every slot
// shows, at the end of each block and in the middle of some, is what a voice that writes every slice
// shows, through rest, a bend while resting, notes that start and end mid-block with glides, a release
// that finishes and a fade, rest again, and a note at the held pitch between two rests.
TEST(SynthNoteVoice, RestingAndResumingGivesTheSignalsOfEverySliceWritten)
{
    constexpr unsigned kSlice = 8;
    constexpr unsigned kBlocks = 44;
    // Each way is run in scratch from the pool and in the voice's own memory, which keeps the last
    // block's signals where scratch would hold anything.
    auto run = [](bool skip, bool ownMemory) {
        TestSupport::TestElementHost host;
        DSP::SynthNoteVoice voice(kSlots, kRate);
        host.ReserveScratch(voice.ScratchBytes(kBlock) + 64);
        if (ownMemory)
            voice.ReserveBlocks(kBlock);
        voice.SetSkipsRest(skip);
        for (unsigned s = 0; s < kSlots; ++s) {
            voice.SetPortamentoMode(s, 2);
            voice.SetPortamentoTime(s, 0.002f * float(s + 1));
            voice.SetReleaseMs(s, 5.0f);
        }
        std::vector<float> out;
        for (unsigned b = 0; b < kBlocks; ++b) {
            // The block's memory starts as junk, so that a frame left unwritten shows.
            const unsigned bytes = voice.ScratchBytes(kBlock);
            void* junk = host.AllocateScratch(bytes);
            std::memset(junk, 0x7f, bytes);
            host.FreeScratch(junk, bytes);
            voice.AllocateScratch(host, kBlock);
            for (unsigned k = 0; k < kBlock / kSlice; ++k) {
                const unsigned slice = b * (kBlock / kSlice) + k;
                switch (slice) {
                case 40:
                    voice.SetPitchBend(2.0f);
                    break;
                case 70:
                    voice.NoteOn(60, 3);
                    break;
                case 130:
                    voice.NoteOn(67, 5);
                    break;
                case 200:
                    voice.NoteOff(1);
                    break;
                case 420:
                    voice.SetPitchBend(-1.0f);
                    break;
                case 452:
                    voice.SetPitchBend(0.5f);
                    break;
                case 600:
                    voice.NoteOn(55, 0);
                    break;
                case 700:
                    voice.FadeOut();
                    break;
                case 900:
                    voice.SetPitchBend(0.0f);
                    break;
                // A note at the pitch held since: the rest after it holds what the rest before it held.
                case 1000:
                    voice.NoteOn(55, 2);
                    break;
                case 1040:
                    voice.NoteOff(3);
                    break;
                // A reset while resting, then a note that glides from the pitch held.
                case 1100:
                    voice.Reset();
                    break;
                case 1130:
                    voice.NoteOn(62, 1);
                    break;
                case 1136:
                    voice.NoteOn(57, 0);
                    break;
                case 1180:
                    voice.NoteOff(0);
                    break;
                default:
                    break;
                }
                voice.Render(kSlice);
                // A look in the middle of some blocks, as a reader that comes early would take.
                if (b % 3 == 1 && k == 4) {
                    const auto e = voice.EnvelopeView();
                    const auto f = voice.FrequencyView();
                    // The view's one frame past what is rendered holds nothing yet.
                    out.insert(out.end(), e.GetChannel(1), e.GetChannel(1) + e.GetNumFrames() - 1);
                    out.insert(out.end(), f.GetChannel(1), f.GetChannel(1) + e.GetNumFrames() - 1);
                }
            }
            const auto f = voice.FrequencyView();
            const auto e = voice.EnvelopeView();
            for (unsigned s = 0; s < kSlots; ++s) {
                out.insert(out.end(), f.GetChannel(s), f.GetChannel(s) + kBlock);
                out.insert(out.end(), e.GetChannel(s), e.GetChannel(s) + e.GetNumFrames());
            }
            voice.ReleaseScratch();
        }
        return out;
    };
    const auto writing = run(false, false);
    for (auto [skip, ownMemory] : {std::pair{true, false}, {true, true}, {false, true}}) {
        const auto signals = run(skip, ownMemory);
        ASSERT_EQ(signals.size(), writing.size());
        for (size_t i = 0; i < signals.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(signals[i]), std::bit_cast<uint32_t>(writing[i]))
                << "at " << i << (skip ? ", skipping rests" : ", writing rests")
                << (ownMemory ? " in the voice's memory" : " in scratch");
    }
}

TEST(SynthNoteVoice, ABlockInItsOwnMemoryLiesInOneRunOfTheBlocksLength)
{
    // Blocks of changing lengths in memory reserved for the longest, beside a voice that takes every block
    // from scratch: the same signals, rest blocks included, and all of a block's channels in one run of
    // two signals times the slots times its own length, however long the memory is.
    constexpr unsigned kLongest = 512;
    const unsigned lengths[] = {64, 64, 32, 100, 100, 64, 64, 512, 64, 77, 64, 64};
    TestSupport::TestElementHost ownHost;
    TestSupport::TestElementHost scratchHost;
    DSP::SynthNoteVoice own(kSlots, kRate);
    DSP::SynthNoteVoice scratch(kSlots, kRate);
    own.ReserveBlocks(kLongest);
    scratchHost.ReserveScratch(scratch.ScratchBytes(kLongest) + 64);
    for (DSP::SynthNoteVoice* voice : {&own, &scratch})
        for (unsigned s = 0; s < kSlots; ++s)
            voice->SetReleaseMs(s, 1.0f);
    for (std::size_t b = 0; b < std::size(lengths); ++b) {
        const unsigned frames = lengths[b];
        for (DSP::SynthNoteVoice* voice : {&own, &scratch}) {
            if (b == 0)
                voice->NoteOn(60, 3);
            if (b == 2)
                voice->NoteOff(5);
            if (b == 9)
                voice->SetPitchBend(1.0f);
            voice->AllocateScratch(voice == &own ? ownHost : scratchHost, frames);
            voice->Render(frames);
        }
        const auto mine = own.AllSlots();
        const auto theirs = scratch.AllSlots();
        ASSERT_EQ(mine.frequencyFrames, frames);
        float* lowest = mine.frequency[0];
        float* highest = mine.frequency[0];
        for (unsigned s = 0; s < kSlots; ++s) {
            for (float* channel : {mine.frequency[s], mine.envelope[s]}) {
                lowest = std::min(lowest, channel);
                highest = std::max(highest, channel);
            }
            for (unsigned i = 0; i < frames; ++i) {
                ASSERT_EQ(
                    std::bit_cast<uint32_t>(mine.frequency[s][i]), std::bit_cast<uint32_t>(theirs.frequency[s][i]))
                    << "block " << b << ", slot " << s << ", frame " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(mine.envelope[s][i]), std::bit_cast<uint32_t>(theirs.envelope[s][i]))
                    << "block " << b << ", slot " << s << ", frame " << i;
            }
        }
        EXPECT_LE(highest + frames - lowest, std::ptrdiff_t(2 * kSlots * frames)) << "block " << b;
        own.ReleaseScratch();
        scratch.ReleaseScratch();
    }
}
