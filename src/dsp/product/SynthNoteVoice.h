#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/LumaraEnvelope.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace MIDI {
class MusicalScale;
}

namespace DSP {

class ProcessingMemoryPool;

/// One MIDI-played voice of the vocal element: turns note starts, releases, fades and the pitch wheel
/// into a frequency signal and an amplitude-envelope signal per mode slot (0 harmonizer, 1 vocoder,
/// 2 talkbox, 3 computer voice), sample-accurately within each rendered slice. Every slot has its own
/// envelope times and portamento. Audio thread only; built where the element is built.
class SynthNoteVoice {
public:
    enum class State : unsigned { Sounding = 0, Releasing = 1, Idle = 2 };

    SynthNoteVoice(unsigned slots, float sampleRate);

    // Calls from the voice allocator.
    State GetState() const noexcept { return state_; }
    void NoteOn(unsigned note, unsigned sampleOffset) noexcept;
    void NoteOff(unsigned sampleOffset) noexcept;
    /// A 10 ms fade to silence (steal or kill) that ends with the voice idle.
    void FadeOut() noexcept;
    /// The current or last note, and whether it is still gated.
    std::pair<unsigned, bool> Query() const noexcept { return {note_, gate_}; }
    void SetPitchBend(float semitones) noexcept;

    // Calls from the parameter setters.
    void SetAttackMs(unsigned slot, float ms) { envelopes_[slot]->setAttackMs(ms); }
    void SetReleaseMs(unsigned slot, float ms) { envelopes_[slot]->setReleaseMs(ms); }
    /// 0 off, 1 legato, anything else always.
    void SetPortamentoMode(unsigned slot, int mode) noexcept { portamentoModes_[slot] = mode; }
    void SetPortamentoTime(unsigned slot, float seconds) noexcept;
    void SetScale(const MIDI::MusicalScale* scale) noexcept { scale_ = scale; }

    /// Gives the voice its own memory for blocks of up to `maxFrames`, so that a block takes no scratch.
    /// Where the element is built; allocates.
    void ReserveBlocks(unsigned maxFrames);

    // Calls from block processing.
    /// Readies the block's signals: in the voice's own memory when the block fits, else in scratch
    /// taken from the pool.
    void AllocateScratch(ProcessingMemoryPool& pool, unsigned frames)
    {
        // Inline: every voice readies a block every block, nearly always in its own memory again.
        if (scratch_ && !scratch_->frequencyBlock && frames == laidOutFrames_) {
            scratchHeld_ = true;
            scratch_->Begin(frames);
            return;
        }
        allocateScratch(pool, frames);
    }
    unsigned ScratchBytes(unsigned frames) const noexcept { return (8 * frames + 16) * slotCount_; }
    /// Renders the next `count` frames; throws when no scratch is held.
    void Render(unsigned count);
    /// Moves on by the next `count` frames exactly as `Render` would, writing none of them: for a block
    /// whose signals nobody reads. The voice sounds afterwards as if it had rendered them.
    void Pass(unsigned count);
    MultichannelBufferView<float> FrequencyView() const noexcept;
    /// Cut to what is rendered (plus one frame) while more than one frame of the block is still to come.
    MultichannelBufferView<float> EnvelopeView() const noexcept;
    /// One slot of both views, as their `GetChannel(slot)` and `GetNumFrames()` give it. The per-block
    /// gathering of every voice's slot asks this, which costs a few loads where two views are hundreds
    /// of bytes each.
    struct SlotSignals {
        float* frequency = nullptr;
        float* envelope = nullptr;
        unsigned frequencyFrames = 0;
        unsigned envelopeFrames = 0;
    };
    SlotSignals Slot(unsigned slot) const noexcept;
    /// Every slot at once: the channel tables of both signals, with their frame counts as in `Slot`.
    struct Signals {
        float* const* frequency = nullptr;
        float* const* envelope = nullptr;
        unsigned frequencyFrames = 0;
        unsigned envelopeFrames = 0;
        unsigned slots = 0;
        /// Moves on whenever the voice's own memory is laid out afresh, whose tables stay where they are
        /// but then point elsewhere: signals equal to an earlier answer name the same channels.
        unsigned layout = 0;

        bool operator==(const Signals&) const noexcept = default;

        /// A view reads a channel of no frames, or one past its channels, as null.
        SlotSignals Slot(unsigned slot) const noexcept
        {
            SlotSignals signals;
            signals.frequencyFrames = frequencyFrames;
            signals.envelopeFrames = envelopeFrames;
            if (slot < slots && slot < MultichannelBufferView<float>::kMaxChannels) {
                signals.frequency = frequencyFrames != 0 ? frequency[slot] : nullptr;
                signals.envelope = envelopeFrames != 0 ? envelope[slot] : nullptr;
            }
            return signals;
        }
    };
    /// Inline: in MIDI mode the element gathers every voice every block.
    Signals AllSlots() const noexcept
    {
        if (!scratchHeld_)
            return {};
        writePendingRest();
        return {
            scratch_->frequency, scratch_->envelope, scratch_->frames, visibleEnvelopeFrames(), slotCount_, layout_};
    }
    /// Whether the block is rendered whole and every slot's frequency holds one value over all of it: a
    /// block whose slices all rest from its first frame with the same held values, or one rendered in a
    /// single slice with every glide arrived before it. False where that would take a look at the samples.
    bool FrequencyHeld() const noexcept
    {
        return scratchHeld_ && scratch_->frequencyHeld && scratch_->writeOffset == scratch_->frames;
    }
    /// Whether the block is rendered whole and every slot's envelope is +0 over all of it: a block whose
    /// slices all rest from its first frame.
    bool EnvelopeSilent() const noexcept
    {
        return scratchHeld_ && scratch_->restFrom == 0 && scratch_->writeOffset == scratch_->frames;
    }
    void ReleaseScratch() noexcept
    {
        scratchHeld_ = false;
        // A block in scratch goes back now; one in the voice's own memory leaves its tables for the next.
        if (scratch_ && scratch_->frequencyBlock)
            scratch_.reset();
    }
    void Reset() noexcept;
    /// On (the default), the slices of a voice at rest (idle, no note or fade pending, every glide
    /// arrived) only move on, and their held frequencies and silent envelopes are written once, when a
    /// view is taken or a slice that is not at rest follows: in a block nobody reads, never. Off, every
    /// slice writes its own frames. The views show the same bit for bit either way.
    void SetSkipsRest(bool skip) noexcept { skipsRest_ = skip; }

    unsigned GetFadeLength() const noexcept { return static_cast<unsigned>(fadeTable_.size()); }
    float GetFadeEntry(unsigned j) const noexcept { return fadeTable_[j]; }
    float GetGlideCoefficient(unsigned slot) const noexcept { return glides_[slot].coefficient; }

private:
    struct Glide {
        float targetHz = 0.0f;
        float currentHz = 0.0f;
        float coefficient = 1.0f;
        bool jump = true;
    };
    struct Scratch {
        explicit Scratch(unsigned blockFrames) { Begin(blockFrames); }
        /// The bookkeeping of a fresh block.
        void Begin(unsigned blockFrames) noexcept
        {
            frames = blockFrames;
            writeOffset = 0;
            restFrom = ~0u;
            restWritten = false;
            frequencyHeld = true;
        }
        // Only for a block longer than the voice's own memory. Taken frequency first, so the envelope
        // block goes back first.
        std::optional<ScratchChannels> frequencyBlock;
        std::optional<ScratchChannels> envelopeBlock;
        float* const* frequency = nullptr;
        float* const* envelope = nullptr;
        unsigned frames = 0;
        unsigned writeOffset = 0;
        /// The frames from here on were rendered at rest, with `restHz_`; written to the block's end once
        /// `restWritten`, else still to be written.
        unsigned restFrom = ~0u;
        mutable bool restWritten = false;
        /// Every slot's frequency holds its first frame's value over the frames rendered so far.
        bool frequencyHeld = true;
    };
    enum class Fade : unsigned { None = 0, Fading = 1, FadedOut = 2 };

    static constexpr double kNoteZeroHz = 8.175798915643707; // MIDI note 0 at A = 440 Hz
    static constexpr float kFadeSeconds = 0.01f;
    static constexpr unsigned kEnvelopeBlockFrames = 32;
    static constexpr float kDefaultAttackMs = 10.0f;
    static constexpr float kDefaultReleaseMs = 25.0f;

    /// AllocateScratch for a first block, a block in scratch, one after a block in scratch, or one of
    /// another length than the last in the voice's own memory.
    void allocateScratch(ProcessingMemoryPool& pool, unsigned frames);
    /// Points the own memory's channel tables at channels `frames` long, one after another.
    void layOutOwn(unsigned frames) noexcept;
    /// Returns whether every slot's glide had arrived before the slice.
    bool renderFrequency(unsigned offset, unsigned count) noexcept;
    /// The envelopes' slice; unheard, their state moves on and nothing is written.
    template <bool kHeard> void renderEnvelope(unsigned offset, unsigned count) noexcept;
    void applyFade(unsigned offset, unsigned count) noexcept;
    /// The fade's position and state after `count` frames, for frames nobody hears.
    void passFade(unsigned count) noexcept;
    bool allEnvelopesFinished() const noexcept;
    /// Moves the envelopes on by the frames they are owed (see `envelopesOwed_`).
    void settleEnvelopes() noexcept;
    bool atRest() const noexcept;
    /// Renders a voice at rest: its frames are only marked, while the held values stay.
    void renderRest(unsigned offset) noexcept;
    /// Writes the rest frames from `restFrom` up to `end`.
    void writeRest(unsigned end) const noexcept;
    /// Writes what slices at rest left unwritten, to the block's end, before a view shows the block.
    void writePendingRest() const noexcept
    {
        // To the block's end: later slices at rest with the same values then have nothing left to write.
        if (scratch_->restFrom < scratch_->frames && !scratch_->restWritten) {
            writeRest(scratch_->frames);
            scratch_->restWritten = true;
        }
    }
    /// The frames of the envelope view: what is rendered (plus one) while more than one frame is to come.
    unsigned visibleEnvelopeFrames() const noexcept
    {
        const unsigned frames = scratch_->frames;
        return frames - scratch_->writeOffset > 1 ? scratch_->writeOffset + 1 : frames;
    }

    unsigned slotCount_ = 4;
    float sampleRate_ = 44100.0f;
    bool jumpNext_ = true;
    unsigned note_ = 0;
    bool gate_ = false;
    unsigned noteOnOffset_ = 0;
    bool noteOnPending_ = false;
    unsigned noteOffOffset_ = 0;
    bool noteOffPending_ = false;
    State state_ = State::Idle;
    /// Kept from block to block while the blocks lie in the voice's own memory, so that readying one
    /// only starts its bookkeeping afresh; `scratchHeld_` says whether a block is held.
    std::optional<Scratch> scratch_;
    bool scratchHeld_ = false;
    /// Counts the times the own memory was laid out (see `Signals::layout`).
    unsigned layout_ = 0;
    // The voice's own block memory: room for a channel per slot of each signal, `ownFrames_` long; the
    // channels are laid out at `laidOutFrames_`, the length of the last block in it.
    unsigned ownFrames_ = 0;
    unsigned laidOutFrames_ = 0;
    std::vector<float> ownSamples_;
    std::vector<float*> ownFrequency_;
    std::vector<float*> ownEnvelope_;
    std::vector<std::unique_ptr<Envelope::LumaraEnvelope>> envelopes_;
    /// A held note that nobody hears leaves its envelopes alone: while every slot's envelope holds
    /// (`envelopesHold_`, as the last block that moved them left them), a block only adds its frames here,
    /// and they are moved on by all of them at once before anything else is done with them. That is as the
    /// blocks one by one would move them, and a block then touches none of the envelopes' memory.
    unsigned envelopesOwed_ = 0;
    bool envelopesHold_ = false;
    std::vector<Glide> glides_;
    std::vector<int> portamentoModes_;
    std::vector<float> fadeTable_;
    unsigned fadePosition_ = 0;
    bool fadeActive_ = false;
    Fade fadeState_ = Fade::None;
    float pitchBendRatio_ = 1.0f;
    const MIDI::MusicalScale* scale_ = nullptr;
    bool skipsRest_ = true;
    /// The held frequency of each slot that the rest frames were written with.
    std::vector<float> restHz_;
    /// `restHz_` is every slot's arrived glide times the bend, and no glide is flagged to jump: until a
    /// note, a bend, a slice not at rest or a reset, a slice at rest has nothing to work out.
    bool restHeld_ = false;
    /// Every glide has arrived and none is flagged to jump, as a pass at rest last found them: until a note,
    /// a slice not at rest or a reset, the next pass at rest need not look at them again.
    bool glidesSettled_ = false;
    /// How many frames of the voice's own memory, from its first, hold `restHz_` and a silent envelope in
    /// every slot. Only the voice writes that memory (its readers take the views as they are), and any
    /// slice not at rest or a new held value sets this back to 0.
    mutable unsigned restIntact_ = 0;
};

} // namespace DSP
