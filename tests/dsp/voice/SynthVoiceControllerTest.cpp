/*
 * Drives a SynthVoiceController against a fake delegate that records each start, release, stop and
 * "all off", then compares the recorded calls with the expected ones. Comparing whole lists pins
 * the order of calls as well as their contents, so several tests clear the list after setup to
 * leave only the step under test. Time moves only when a test calls resumeMode with a slice
 * length. Until then, event offsets count samples within the current slice.
 */
#include "dsp/voice/SynthVoiceController.h"
#include "dsp/voice/KillAllVoicesCommand.h"
#include "support/FakeVoiceDelegate.h"

#include <gtest/gtest.h>

using Call = TestSupport::FakeVoiceDelegate::Call;
using Instrument::SynthVoiceController;
using TestSupport::FakeVoiceDelegate;

namespace {
Call Start(unsigned voice, unsigned note, unsigned velocity, unsigned offset)
{
    return {"start", voice, note, velocity, offset};
}
// The note stays 0 because a release is addressed by voice; which note ended shows only in the
// voice number.
Call Release(unsigned voice, unsigned velocity, unsigned offset) { return {"release", voice, 0, velocity, offset}; }
Call Stop(unsigned voice) { return {"stop", voice, 0, 0, 0}; }
} // namespace

TEST(PolyphonicVoices, AFifthNoteOnFourVoicesStealsTheOldestAndStartsWhenItIsSilent)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(4, &voices);
    // Free voices are handed out from the highest index down, so notes 60 to 63 take voices 3 to
    // 0. Note 64 finds none free and stops voice 3, which holds the oldest note, 60.
    for (unsigned note = 60; note < 65; ++note)
        controller.noteOn({note, 100}, note - 60);
    EXPECT_EQ(voices.calls,
        (std::vector<Call>{
            Start(3, 60, 100, 0), Start(2, 61, 100, 1), Start(1, 62, 100, 2), Start(0, 63, 100, 3), Stop(3)}));
    EXPECT_EQ(controller.pendingNoteCount(), 1u);
    voices.calls.clear();

    // Retries are due 480 samples on; the victim is still fading at the first one.
    for (int slice = 0; slice < 15; ++slice)
        controller.resumeMode(32);
    EXPECT_TRUE(voices.calls.empty());
    controller.resumeMode(32);
    EXPECT_TRUE(voices.calls.empty()) << "still fading: the note is queued anew";
    // The fake voice ends its fade only here, so the next retry, again sixteen calls on, can
    // succeed.
    voices.silence(3);
    for (int slice = 0; slice < 15; ++slice)
        controller.resumeMode(32);
    EXPECT_TRUE(voices.calls.empty());
    controller.resumeMode(32);
    // An assertion that ends the test, since the lines below index the first element.
    ASSERT_EQ(voices.calls.size(), 1u);
    EXPECT_EQ(voices.calls[0].what, "start");
    EXPECT_EQ(voices.calls[0].voice, 3u);
    EXPECT_EQ(voices.calls[0].note, 64u);
    EXPECT_EQ(controller.pendingNoteCount(), 0u);
}

TEST(PolyphonicVoices, StealsAReleasingVoiceBeforeASoundingOne)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(2, &voices);
    controller.noteOn({60, 90}, 0); // voice 1
    controller.noteOn({62, 90}, 0); // voice 0
    // Voice 1 has the older note, so stealing by age alone would stop it; releasing the newer note
    // separates the two rules.
    controller.noteOff({62, 0}, 5);
    controller.noteOn({64, 90}, 6);
    EXPECT_EQ(voices.calls.back(), Stop(0));
}

TEST(PolyphonicVoices, DropsNotesBeyondTheLastPendingSlot)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(1, &voices);
    // The first note takes the only voice and the other 299 compete for pending slots. No slice
    // passes, so no slot empties; the loop count must stay above the slot limit for this to test
    // anything.
    for (unsigned i = 0; i < 300; ++i)
        controller.noteOn({i % 128, 1}, 0);
    EXPECT_EQ(controller.pendingNoteCount(), SynthVoiceController::kMaxPendingNotes);
}

TEST(PolyphonicVoices, SustainHoldsReleasedNotesUntilThePedalRises)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(4, &voices);
    controller.setSustain(true, 0);
    controller.noteOn({60, 100}, 0); // voice 3
    controller.noteOn({64, 100}, 0); // voice 2
    controller.noteOff({60, 30}, 1);
    controller.noteOn({60, 100}, 2); // struck again while sustained: a second voice
    controller.noteOff({60, 30}, 3);
    voices.calls.clear();
    controller.setSustain(false, 9);
    // Both voices that played note 60 are released in ascending voice order, at the pedal's offset
    // 9 and with velocity 0 instead of the 30 from the note-offs.
    EXPECT_EQ(voices.calls, (std::vector<Call>{Release(1, 0, 9), Release(3, 0, 9)}));
    EXPECT_EQ(voices.states[2], 0u) << "a note still held keeps sounding";
}

TEST(MonoVoice, ReturnsToThePreviousHeldNoteWithoutARelease)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(4, &voices);
    controller.setMode(SynthVoiceController::kMonoMode);
    // Switching mode records an "all off", which would otherwise lead the list compared below.
    voices.calls.clear();
    controller.noteOn({60, 80}, 0);
    controller.noteOn({64, 110}, 4);
    controller.noteOff({64, 0}, 9);
    controller.noteOff({60, 50}, 12);
    // Going back to note 60 restarts voice 0 at the velocity of the latest strike, 110, not the 80
    // it was first played with. Only the last note-off, with no key left down, produces a release.
    EXPECT_EQ(voices.calls,
        (std::vector<Call>{Start(0, 60, 80, 0), Start(0, 64, 110, 4), Start(0, 60, 110, 9), Release(0, 50, 12)}));
}

TEST(MonoVoice, ANoteAfterTheReleaseInOneSliceStartsTheNextSlice)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(4, &voices);
    controller.setMode(SynthVoiceController::kMonoMode);
    controller.noteOn({60, 80}, 0);
    controller.noteOff({60, 0}, 10);
    voices.calls.clear();
    // The release at offset 10 has used up this slice for the voice, so both notes wait and 65
    // replaces 62. It then starts at offset 0, its own offset 25 being dropped.
    controller.noteOn({62, 70}, 20);
    controller.noteOn({65, 75}, 25);
    EXPECT_TRUE(voices.calls.empty());
    controller.resumeMode(32);
    EXPECT_EQ(voices.calls, (std::vector<Call>{Start(0, 65, 75, 0)})) << "only the latest waiting note sounds";
}

TEST(MonoVoice, SustainDefersTheReleaseToThePedal)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(4, &voices);
    controller.setMode(SynthVoiceController::kMonoMode);
    controller.setSustain(true, 0);
    controller.noteOn({60, 80}, 0);
    voices.calls.clear();
    controller.noteOff({60, 44}, 3);
    EXPECT_TRUE(voices.calls.empty());
    controller.setSustain(false, 17);
    // The release keeps the note-off velocity, 44, but takes the pedal's offset, 17. Polyphonic
    // mode sends velocity 0 here.
    EXPECT_EQ(voices.calls, (std::vector<Call>{Release(0, 44, 17)}));
}

TEST(SynthVoiceController, SwitchingModesEndsTheOutgoingNotesOnce)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(4, &voices);
    controller.noteOn({60, 80}, 0);
    controller.setMode(SynthVoiceController::kMonoMode);
    EXPECT_EQ(voices.calls.back().what, "all off");
    const std::size_t calls = voices.calls.size();
    // Selecting the mode already active must add no calls, or sounding notes would be cut off.
    controller.setMode(SynthVoiceController::kMonoMode);
    EXPECT_EQ(voices.calls.size(), calls);
    controller.pitchWheel(0.5f, 3);
    controller.modWheel(0.25f, 3);
    // One entry each shows that wheel moves reach the delegate exactly once after a mode switch.
    EXPECT_EQ(voices.bends, std::vector<float>{0.5f});
    EXPECT_EQ(voices.mods, std::vector<float>{0.25f});
}

TEST(KillAllVoicesCommand, SilencesHeldAndWaitingNotesOnceOnTheAudioSide)
{
    FakeVoiceDelegate voices;
    SynthVoiceController controller(1, &voices);
    controller.noteOn({60, 80}, 0);
    controller.noteOn({62, 80}, 1); // steals the only voice and waits for it
    ASSERT_EQ(controller.pendingNoteCount(), 1u);
    voices.calls.clear();

    DSP::KillAllVoicesCommand panic(&controller);
    EXPECT_FALSE(panic.executeDSP()) << "nothing left for the UI side to do";
    // A single "all off" covers the voice, with no separate stop or release for it.
    EXPECT_EQ(voices.calls, (std::vector<Call>{{"all off", 0, 0, 0, 0}}));
    EXPECT_EQ(controller.pendingNoteCount(), 0u) << "a waiting note must not start after the panic";
}
