/*
 * Drives a voice controller connected to a bank of six voices and checks what the voices render.
 * Notes and wheel moves go into the controller, which passes them to the bank. A shared rig then
 * renders block by block, and the tests read the last frequency and envelope sample of one
 * channel.
 */
#include "dsp/product/LoomcraftDSPImpl.h"

#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr unsigned kVoices = 6;
constexpr unsigned kBlock = 256;
constexpr unsigned kVocoderSlot = 1;

struct BankRig {
    TestSupport::TestElementHost host;
    // The controller holds a pointer to the bank, so the bank must stay declared before it: built
    // first, destroyed last.
    DSP::LoomcraftDSP::Impl::SynthVoiceControllerDelegate bank{kVoices, 44100.0f};
    Instrument::SynthVoiceController controller{kVoices, &bank};

    // All voices hold scratch memory at the same time within a block, so the reserve covers every
    // one of them.
    BankRig() { host.ReserveScratch(kVoices * bank.Voice(0).ScratchBytes(kBlock) + 256); }

    /// Renders one block and returns voice `v`'s last vocoder-slot frequency and envelope.
    std::pair<float, float> block(unsigned v)
    {
        controller.resumeMode(kBlock);
        for (unsigned i = 0; i < kVoices; ++i) {
            bank.Voice(i).AllocateScratch(host, kBlock);
            bank.Voice(i).Render(kBlock);
        }
        const auto result = std::pair{bank.Voice(v).FrequencyView().GetChannel(kVocoderSlot)[kBlock - 1],
            bank.Voice(v).EnvelopeView().GetChannel(kVocoderSlot)[kBlock - 1]};
        // Releases in the reverse order of allocation; the test after the decrement lets the
        // unsigned counter stop after voice 0.
        for (unsigned i = kVoices; i-- > 0;)
            bank.Voice(i).ReleaseScratch();
        return result;
    }
};

} // namespace

TEST(VoiceControllerDelegate, NotePlaysItsFrequencyEvenStraightAfterAllNotesOff)
{
    BankRig rig;
    rig.controller.noteOn({60, 100}, 0);
    rig.block(0);
    rig.controller.allNotesOff();
    rig.controller.noteOn({57, 100}, 0);
    for (int b = 0; b < 4; ++b)
        rig.block(0);
    // Whichever voice took the note, one of them sounds A3.
    bool found = false;
    for (unsigned v = 0; v < kVoices; ++v) {
        // Each call renders a further block for all voices; the argument only selects whose result
        // is returned.
        auto [voiceHz, voiceLevel] = rig.block(v);
        if (voiceLevel > 0.1f) {
            EXPECT_NEAR(voiceHz, 220.0f, 0.01f) << v;
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(VoiceControllerDelegate, WheelsBendEveryVoiceAndReachTheVibratoHandler)
{
    BankRig rig;
    float handled = -1.0f;
    rig.bank.SetModWheelHandler([&handled](float value) { handled = value; });
    rig.bank.SetPitchBendRangeSemitones(12.0f);
    rig.controller.noteOn({57, 100}, 0);
    // A full bend over a 12 semitone range is one octave, taking note 57 from 220 Hz to 440 Hz.
    rig.controller.pitchWheel(1.0f, 0);
    rig.controller.modWheel(0.5f, 0);
    unsigned sounding = 0;
    for (unsigned v = 0; v < kVoices; ++v)
        if (rig.bank.voiceState(v) == 0) {
            EXPECT_NEAR(rig.block(v).first, 440.0f, 0.01f);
            EXPECT_EQ(rig.bank.currentNote(v).Value(), 57u);
            ++sounding;
        }
    EXPECT_EQ(sounding, 1u);
    EXPECT_EQ(handled, 0.5f);
    EXPECT_EQ(rig.bank.GetModWheelValue(), 0.5f);
    EXPECT_EQ(rig.bank.pendingRetryDelay(), 441);
}

TEST(VoiceControllerDelegate, PlayingTouchesNoHeap)
{
    BankRig rig;
    // Rendered before counting starts, so that first-use allocations are left out.
    rig.block(0);
    TestSupport::AllocationCounter counter;
    // Ten notes on six voices force voices to be reused.
    for (unsigned n = 0; n < 10; ++n) {
        rig.controller.noteOn({50 + n, 100}, n);
        rig.block(0);
        rig.controller.noteOff({50 + n, 0}, 3);
    }
    rig.controller.allNotesOff();
    rig.block(0);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
}
