/*
 * Drives a MIDIHandler with packed MIDI messages and checks which calls reach a fake voice
 * delegate through a real SynthVoiceController. A test queues a block's messages once with their
 * frame offsets, then has the handler process the block in slices of 32 frames. The delegate
 * records the starts, releases, bends and modulation values that come out. The last test skips the
 * block helper so that only the handler's and controller's own allocations are counted.
 */
#include "dsp/effects/MIDIHandler.h"
#include "dsp/voice/SynthVoiceController.h"
#include "support/AllocationCounter.h"
#include "support/FakeVoiceDelegate.h"

#include <gtest/gtest.h>

using DSP::LoomcraftElements::MIDIHandler;
using TestSupport::FakeVoiceDelegate;

namespace {

constexpr unsigned kSliceFrames = 32;

// Packs the status into the top byte and the data bytes below it, leaving the lowest byte zero:
// Word(0x90, 60, 100) has the bits 0x903C6400. A status of 0x80 or more sets the top bit, so the
// int is negative.
int Word(unsigned status, unsigned data1, unsigned data2)
{
    return static_cast<int>((status << 24) | (data1 << 16) | (data2 << 8));
}

struct Rig {
    Rig() { handler.setVoiceController({&controller, true}); }
    void Block(std::vector<int> messages, std::vector<int> offsets, unsigned frames = 256)
    {
        handler.queueMIDI(static_cast<int>(messages.size()), messages.data(), offsets.data());
        for (unsigned start = 0; start < frames; start += kSliceFrames) {
            slice = start / kSliceFrames;
            const std::size_t before = voices.calls.size();
            handler.process(kSliceFrames);
            // Each call made during this slice gets the slice's number, so slices[i] belongs to
            // voices.calls[i] until a test clears the calls.
            for (std::size_t i = before; i < voices.calls.size(); ++i)
                slices.push_back(slice);
        }
    }
    // The order of these members matters: the controller takes the address of voices, and the
    // handler is given the controller, so each must be built before its user and outlive it.
    FakeVoiceDelegate voices;
    Instrument::SynthVoiceController controller{4, &voices};
    MIDIHandler handler;
    unsigned slice = 0;
    std::vector<unsigned> slices;
};

} // namespace

TEST(MIDIHandler, ANoteStartsInTheSliceThatHoldsItsOffset)
{
    Rig rig;
    rig.Block({Word(0x90, 60, 100)}, {100});
    ASSERT_EQ(rig.voices.calls.size(), 1u);
    EXPECT_EQ(rig.slices[0], 3u) << "the fourth slice";
    // Offset 100 lies in frames 96 to 127, slice 100 / 32 = 3, and the call carries the offset
    // within that slice: 100 - 96 = 4.
    EXPECT_EQ(rig.voices.calls[0], (FakeVoiceDelegate::Call{"start", 3, 60, 100, 4}));
}

TEST(MIDIHandler, TranslatesNotesOnEveryChannelAndVelocityZeroAsRelease)
{
    Rig rig;
    // The note starts on one channel and is released from another, so the channel plays no part in
    // matching. Note 61 was never started, so its note-off causes no call.
    rig.Block({Word(0x95, 60, 100), Word(0x9F, 60, 0), Word(0x8A, 61, 0)}, {0, 1, 2});
    EXPECT_EQ(rig.voices.calls[0].what, "start");
    EXPECT_EQ(rig.voices.calls[1], (FakeVoiceDelegate::Call{"release", 3, 0, 0, 1}));
    EXPECT_EQ(rig.voices.calls.size(), 2u) << "a note-on of velocity 0 never starts a voice";
}

TEST(MIDIHandler, WheelsPedalAndAllNotesOff)
{
    Rig rig;
    // A bend is a 14-bit value with the second data byte on top: 0 gives -1, 64 * 128 = 8192 gives
    // 0 and 16383 gives 1.
    rig.Block({Word(0xE0, 0, 0), Word(0xE0, 0, 64), Word(0xE0, 127, 127), Word(0xB0, 1, 127)}, {0, 0, 0, 0});
    EXPECT_EQ(rig.voices.bends, (std::vector<float>{-1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(rig.voices.mods, std::vector<float>{1.0f});

    // Pedal down at 64, up at 63: the sustained note releases at the pedal's offset.
    rig.voices.calls.clear();
    rig.Block({Word(0xB0, 64, 64), Word(0x90, 62, 90), Word(0x80, 62, 0), Word(0xB0, 64, 63)}, {0, 1, 2, 3});
    EXPECT_EQ(rig.voices.calls.back(), (FakeVoiceDelegate::Call{"release", 3, 0, 0, 3}));

    for (auto [controllerNumber, endsNotes] : {std::pair{123u, true}, {124u, true}, {120u, false}, {125u, false}}) {
        rig.voices.calls.clear();
        rig.Block({Word(0xB0, controllerNumber, 0)}, {0});
        EXPECT_EQ(!rig.voices.calls.empty(), endsNotes) << "controller " << controllerNumber;
    }
}

TEST(MIDIHandler, DropsEventsWhileNoControllerIsAttached)
{
    Rig rig;
    rig.handler.setVoiceController({nullptr, false});
    rig.Block({Word(0x90, 60, 100)}, {10});
    rig.handler.setVoiceController({&rig.controller, true});
    // An empty block still runs eight slices, so an event kept from offset 10 would sound here.
    rig.Block({}, {});
    EXPECT_TRUE(rig.voices.calls.empty());
}

TEST(MIDIHandler, NotesWheelsAndAFullPendingListAllocateNothing)
{
    Rig rig;
    std::vector<int> messages, offsets;
    for (unsigned i = 0; i < 300; ++i) {
        // The velocity runs from 1 to 100 and never reaches 0, which would turn the note-on into a
        // release.
        messages.push_back(Word(0x90, i % 128, 1 + i % 100));
        offsets.push_back(static_cast<int>(i % 256));
    }
    messages.push_back(Word(0xE0, 5, 70));
    offsets.push_back(17);
    // The recording vectors get their room before counting starts, since their growth would
    // otherwise be counted against the handler.
    rig.voices.calls.reserve(4096);
    rig.slices.reserve(4096);
    rig.voices.bends.reserve(16);

    TestSupport::AllocationCounter counter;
    rig.handler.queueMIDI(static_cast<int>(messages.size()), messages.data(), offsets.data());
    for (int slice = 0; slice < 64; ++slice)
        rig.handler.process(kSliceFrames);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(rig.controller.pendingNoteCount(), Instrument::SynthVoiceController::kMaxPendingNotes);
}
