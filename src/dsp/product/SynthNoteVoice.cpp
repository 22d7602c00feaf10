#include "dsp/product/SynthNoteVoice.h"

#include "base/Exception.h"
#include "dsp/blocks/MusicalScale.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace DSP {

/// out[0 .. n) = value, four at a time; a -0 keeps its sign (the shared fill writes a zero as +0).
static inline void FillFrames(float* out, unsigned n, float value) noexcept
{
    if (std::signbit(value))
        std::fill(out, out + n, value);
    else
        IPP::FillFloat(n, out, value);
}

/// A glide's next value: once a step no longer moves it, it has arrived.
static inline float GlideStep(float current, float target, float coefficient) noexcept
{
    const float next = current + (target - current) * coefficient;
    return next != current ? next : target;
}

SynthNoteVoice::SynthNoteVoice(unsigned slots, float sampleRate)
    : slotCount_(slots)
    , sampleRate_(sampleRate)
    , glides_(slots)
    , portamentoModes_(slots, 0)
    , restHz_(slots, 0.0f)
{
    envelopes_.reserve(slots);
    for (unsigned s = 0; s < slots; ++s) {
        envelopes_.push_back(std::make_unique<Envelope::LumaraEnvelope>(kEnvelopeBlockFrames, sampleRate));
        envelopes_.back()->setAttackMs(kDefaultAttackMs);
        envelopes_.back()->setReleaseMs(kDefaultReleaseMs);
    }
    const auto length = static_cast<std::size_t>(std::lround(kFadeSeconds * sampleRate));
    fadeTable_.resize(std::max<std::size_t>(length, 1));
    const double last = static_cast<double>(fadeTable_.size() > 1 ? fadeTable_.size() - 1 : 1);
    for (std::size_t j = 0; j < fadeTable_.size(); ++j)
        fadeTable_[j] = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / last));
    fadeTable_.back() = 0.0f;
}

void SynthNoteVoice::NoteOn(unsigned note, unsigned sampleOffset) noexcept
{
    // MIDI note 0 lies one octave below the scale's C0.
    const double noteZeroHz = scale_ ? 0.5 * static_cast<double>(scale_->GetC0Hz()) : kNoteZeroHz;
    const auto hz = static_cast<float>(std::exp2(static_cast<double>(note) / 12.0) * noteZeroHz);
    const bool sounding = state_ == State::Sounding;
    for (unsigned s = 0; s < slotCount_; ++s) {
        Glide& glide = glides_[s];
        glide.targetHz = hz;
        const int mode = portamentoModes_[s];
        if (jumpNext_ || glide.jump || mode == 0 || (mode == 1 && !sounding))
            glide.currentHz = hz;
    }
    jumpNext_ = false;
    glidesSettled_ = false;
    note_ = note;
    gate_ = true;
    // A new note outlives any fade or release still pending from the one before: otherwise a note
    // played right after all-notes-off, or right behind a release, would be cut short.
    fadeState_ = Fade::None;
    fadeActive_ = false;
    fadePosition_ = 0;
    if (!sounding || noteOffPending_) {
        noteOnOffset_ = sampleOffset;
        noteOnPending_ = true;
        state_ = State::Sounding;
    }
    noteOffPending_ = false;
}

void SynthNoteVoice::NoteOff(unsigned sampleOffset) noexcept
{
    if (state_ == State::Idle)
        return;
    noteOffOffset_ = sampleOffset;
    noteOffPending_ = true;
}

void SynthNoteVoice::FadeOut() noexcept
{
    // An idle voice has nothing to fade, and a fade left armed would swallow the next note.
    if (state_ == State::Idle || fadeState_ != Fade::None)
        return;
    fadeState_ = Fade::Fading;
    fadePosition_ = 0;
    fadeActive_ = true;
}

void SynthNoteVoice::SetPitchBend(float semitones) noexcept
{
    pitchBendRatio_ = static_cast<float>(std::exp2(static_cast<double>(semitones) / 12.0));
    restHeld_ = false;
}

void SynthNoteVoice::SetPortamentoTime(unsigned slot, float seconds) noexcept
{
    glides_[slot].coefficient = seconds > 0.0f
        ? static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(seconds) * sampleRate_)))
        : 1.0f;
}

void SynthNoteVoice::ReserveBlocks(unsigned maxFrames)
{
    // The tables of a block kept for the next point into the memory given up here.
    if (!scratchHeld_)
        scratch_.reset();
    ownFrames_ = maxFrames;
    ownSamples_.assign(static_cast<std::size_t>(2) * slotCount_ * maxFrames, 0.0f);
    ownFrequency_.resize(slotCount_);
    ownEnvelope_.resize(slotCount_);
    layOutOwn(maxFrames);
}

void SynthNoteVoice::layOutOwn(unsigned frames) noexcept
{
    // The channels lie one after another at the block's own length, not the largest: a short block then
    // writes a few pages of the memory instead of one for each channel.
    restIntact_ = 0;
    ++layout_;
    laidOutFrames_ = frames;
    for (unsigned s = 0; s < slotCount_; ++s) {
        ownFrequency_[s] = ownSamples_.data() + static_cast<std::size_t>(s) * frames;
        ownEnvelope_[s] = ownSamples_.data() + static_cast<std::size_t>(slotCount_ + s) * frames;
    }
}

void SynthNoteVoice::allocateScratch(ProcessingMemoryPool& pool, unsigned frames)
{
    ReleaseScratch();
    scratchHeld_ = true;
    // Every voice readies its block every block: memory of its own spares it two scratch blocks and
    // their channel tables each time.
    if (frames <= ownFrames_) {
        if (frames != laidOutFrames_)
            layOutOwn(frames);
        Scratch& scratch = scratch_ ? *scratch_ : scratch_.emplace(frames);
        scratch.Begin(frames);
        scratch.frequency = ownFrequency_.data();
        scratch.envelope = ownEnvelope_.data();
        return;
    }
    Scratch& scratch = scratch_.emplace(frames);
    scratch.frequencyBlock.emplace(pool, slotCount_, frames, false);
    scratch.envelopeBlock.emplace(pool, slotCount_, frames, false);
    scratch.frequency = scratch.frequencyBlock->Channels();
    scratch.envelope = scratch.envelopeBlock->Channels();
}

void SynthNoteVoice::Render(unsigned count)
{
    if (!scratchHeld_)
        TESSALY_THROW(Exception::Base, "Attempted to access the value of an uninitialized optional object.");
    const unsigned offset = scratch_->writeOffset;
    count = std::min(count, scratch_->frames - offset);
    if (skipsRest_ && atRest()) {
        if (count > 0)
            renderRest(offset);
        scratch_->writeOffset += count;
        return;
    }
    // The rest frames before this slice keep what they were rendered with.
    if (scratch_->restFrom < offset && !scratch_->restWritten)
        writeRest(offset);
    scratch_->restFrom = ~0u;
    restIntact_ = 0;
    restHeld_ = false;
    glidesSettled_ = false;
    const bool arrived = renderFrequency(offset, count);
    if (count > 0)
        scratch_->frequencyHeld = scratch_->frequencyHeld && offset == 0 && arrived;
    renderEnvelope<true>(offset, count);
    applyFade(offset, count);
    scratch_->writeOffset += count;
    if (fadeState_ == Fade::FadedOut)
        Reset();
}

void SynthNoteVoice::Pass(unsigned count)
{
    if (!scratchHeld_)
        TESSALY_THROW(Exception::Base, "Attempted to access the value of an uninitialized optional object.");
    const unsigned offset = scratch_->writeOffset;
    count = std::min(count, scratch_->frames - offset);
    scratch_->writeOffset += count;
    // Every slice of `Render` clears the glides' jump flags, at rest or not. At rest (atRest, in one pass
    // with the flags: an idle voice is passed in every block) a slice moves nothing else.
    const bool idle = state_ == State::Idle && !noteOnPending_ && fadeState_ == Fade::None;
    if (idle && glidesSettled_)
        return;
    bool arrived = true;
    for (Glide& glide : glides_) {
        glide.jump = false;
        arrived = arrived && glide.currentHz == glide.targetHz;
    }
    glidesSettled_ = arrived;
    if (idle && (restHeld_ || arrived))
        return;
    // The held values are worked out again once the voice rests; the voice's own memory is not touched,
    // so what it says of that memory stands.
    glidesSettled_ = false;
    restHeld_ = false;
    for (Glide& glide : glides_) {
        for (unsigned j = 0; j < count && glide.currentHz != glide.targetHz; ++j)
            glide.currentHz = GlideStep(glide.currentHz, glide.targetHz, glide.coefficient);
    }
    renderEnvelope<false>(offset, count);
    passFade(count);
    if (fadeState_ == Fade::FadedOut)
        Reset();
}

bool SynthNoteVoice::renderFrequency(unsigned offset, unsigned count) noexcept
{
    bool arrived = true;
    for (unsigned s = 0; s < slotCount_; ++s) {
        Glide& glide = glides_[s];
        glide.jump = false;
        float* out = scratch_->frequency[s] + offset;
        const float bend = pitchBendRatio_;
        const float target = glide.targetHz;
        float current = glide.currentHz;
        unsigned j = 0;
        for (; j < count && current != target; ++j) {
            current = GlideStep(current, target, glide.coefficient);
            out[j] = current * bend;
        }
        // Arrived: the rest of the block holds the note.
        if (j < count)
            FillFrames(out + j, count - j, current * bend);
        glide.currentHz = current;
        arrived = arrived && j == 0;
    }
    return arrived;
}

bool SynthNoteVoice::atRest() const noexcept
{
    if (state_ != State::Idle || noteOnPending_ || fadeState_ != Fade::None)
        return false;
    if (restHeld_)
        return true;
    return std::all_of(glides_.begin(), glides_.end(), [](const Glide& g) { return g.currentHz == g.targetHz; });
}

void SynthNoteVoice::renderRest(unsigned offset) noexcept
{
    // What renderFrequency, renderEnvelope and applyFade do for a voice at rest, but for the writes: held
    // frequencies, silent envelopes, and no state but the glides' jump flags moves.
    Scratch& scratch = *scratch_;
    if (restHeld_) {
        // The held values stand: a slice that starts the rest only marks where it starts.
        if (scratch.restFrom > offset) {
            scratch.restFrom = offset;
            scratch.restWritten = false;
            if (offset != 0)
                scratch.frequencyHeld = false;
        }
        return;
    }
    bool held = scratch.restFrom <= offset;
    for (unsigned s = 0; s < slotCount_; ++s) {
        glides_[s].jump = false;
        held = held
            && std::bit_cast<uint32_t>(restHz_[s]) == std::bit_cast<uint32_t>(glides_[s].currentHz * pitchBendRatio_);
    }
    restHeld_ = true;
    if (held)
        return;
    // New held values (a bend while resting): the frames rendered with the old ones keep them.
    if (scratch.restFrom < offset && !scratch.restWritten)
        writeRest(offset);
    for (unsigned s = 0; s < slotCount_; ++s) {
        const float hz = glides_[s].currentHz * pitchBendRatio_;
        if (std::bit_cast<uint32_t>(hz) != std::bit_cast<uint32_t>(restHz_[s]))
            restIntact_ = 0;
        restHz_[s] = hz;
    }
    scratch.restFrom = offset;
    scratch.restWritten = false;
    // Frames before these were rendered with other values.
    if (offset != 0)
        scratch.frequencyHeld = false;
}

void SynthNoteVoice::writeRest(unsigned end) const noexcept
{
    const Scratch& scratch = *scratch_;
    // A rest from the block's start in the voice's own memory may find it holding these values already,
    // written by the rest blocks before.
    const bool fromStartInOwnMemory = scratch.restFrom == 0 && !scratch.frequencyBlock;
    if (fromStartInOwnMemory && end <= restIntact_)
        return;
    const unsigned count = end > scratch.restFrom ? end - scratch.restFrom : 0;
    for (unsigned s = 0; s < slotCount_; ++s) {
        std::fill_n(scratch.frequency[s] + scratch.restFrom, count, restHz_[s]);
        std::fill_n(scratch.envelope[s] + scratch.restFrom, count, 0.0f);
    }
    if (fromStartInOwnMemory)
        restIntact_ = std::max(restIntact_, end);
}

bool SynthNoteVoice::allEnvelopesFinished() const noexcept
{
    return std::all_of(envelopes_.begin(), envelopes_.end(), [](const auto& e) { return e->isFinished(); });
}

void SynthNoteVoice::settleEnvelopes() noexcept
{
    if (envelopesOwed_ == 0)
        return;
    for (unsigned s = 0; s < slotCount_; ++s)
        envelopes_[s]->skip(envelopesOwed_);
    envelopesOwed_ = 0;
}

template <bool kHeard> void SynthNoteVoice::renderEnvelope(unsigned offset, unsigned count) noexcept
{
    // Each slot's slice, `length` frames from `at` within it.
    const auto run = [&](unsigned s, unsigned at, unsigned length) {
        if constexpr (kHeard)
            envelopes_[s]->process(length, scratch_->envelope[s] + offset + at);
        else
            envelopes_[s]->skip(length);
    };
    if constexpr (!kHeard) {
        if (envelopesHold_ && state_ == State::Sounding && !noteOnPending_ && !noteOffPending_) {
            // Settled now and then, so that the count cannot overflow however long the note is held.
            if (count > (1u << 24) - envelopesOwed_)
                settleEnvelopes();
            envelopesOwed_ += count;
            return;
        }
    }
    settleEnvelopes();
    envelopesHold_ = false;
    unsigned start = 0;
    if (noteOnPending_) {
        noteOnPending_ = false;
        for (auto& envelope : envelopes_)
            envelope->noteOn();
        start = std::min(noteOnOffset_, count);
    }
    // The frames no run below writes are silent: all of an idle voice's, and a note's before it starts.
    // A releasing voice, or a sounding one from the slice's start, has every frame written by its runs.
    if constexpr (kHeard)
        if (!(state_ == State::Releasing || (state_ == State::Sounding && start == 0)))
            for (unsigned s = 0; s < slotCount_; ++s)
                IPP::Zero32(count, scratch_->envelope[s] + offset);
    switch (state_) {
    case State::Releasing:
        noteOffPending_ = false;
        for (unsigned s = 0; s < slotCount_; ++s)
            run(s, 0, count);
        if (allEnvelopesFinished()) {
            state_ = State::Idle;
            gate_ = false;
        }
        break;
    case State::Sounding: {
        const unsigned offOffset = std::min(noteOffOffset_, count);
        const unsigned released = noteOffPending_ ? count - offOffset : 0;
        const unsigned held = count - start > released ? count - start - released : 0;
        for (unsigned s = 0; s < slotCount_; ++s)
            run(s, start, held);
        if constexpr (!kHeard)
            envelopesHold_ = !noteOffPending_
                && std::all_of(envelopes_.begin(), envelopes_.end(), [](const auto& e) { return e->holds(); });
        if (noteOffPending_) {
            state_ = State::Releasing;
            for (unsigned s = 0; s < slotCount_; ++s) {
                envelopes_[s]->noteOff();
                run(s, offOffset, released);
            }
            noteOffPending_ = false;
            if (allEnvelopesFinished()) {
                state_ = State::Idle;
                gate_ = false;
            }
        }
        break;
    }
    case State::Idle:
        break;
    }
}

void SynthNoteVoice::applyFade(unsigned offset, unsigned count) noexcept
{
    if (fadeState_ == Fade::FadedOut) {
        for (unsigned s = 0; s < slotCount_; ++s)
            std::fill_n(scratch_->envelope[s] + offset, count, 0.0f);
        return;
    }
    if (fadeState_ != Fade::Fading || !fadeActive_)
        return;
    const auto length = static_cast<unsigned>(fadeTable_.size());
    const unsigned n = std::min(count, length - fadePosition_);
    for (unsigned s = 0; s < slotCount_; ++s) {
        float* env = scratch_->envelope[s] + offset;
        for (unsigned j = 0; j < n; ++j)
            env[j] *= fadeTable_[fadePosition_ + j];
    }
    fadePosition_ += n;
    if (fadePosition_ >= length) {
        for (unsigned s = 0; s < slotCount_; ++s)
            std::fill_n(scratch_->envelope[s] + offset + n, count - n, 0.0f);
        fadeState_ = Fade::FadedOut;
    }
}

void SynthNoteVoice::passFade(unsigned count) noexcept
{
    if (fadeState_ != Fade::Fading || !fadeActive_)
        return;
    const auto length = static_cast<unsigned>(fadeTable_.size());
    fadePosition_ += std::min(count, length - fadePosition_);
    if (fadePosition_ >= length)
        fadeState_ = Fade::FadedOut;
}

MultichannelBufferView<float> SynthNoteVoice::FrequencyView() const noexcept
{
    if (!scratchHeld_)
        return {};
    writePendingRest();
    return MultichannelBufferView<float>(slotCount_, scratch_->frames, scratch_->frequency);
}

MultichannelBufferView<float> SynthNoteVoice::EnvelopeView() const noexcept
{
    if (!scratchHeld_)
        return {};
    writePendingRest();
    return MultichannelBufferView<float>(slotCount_, visibleEnvelopeFrames(), scratch_->envelope);
}

SynthNoteVoice::SlotSignals SynthNoteVoice::Slot(unsigned slot) const noexcept { return AllSlots().Slot(slot); }

void SynthNoteVoice::Reset() noexcept
{
    jumpNext_ = true;
    restHeld_ = false;
    glidesSettled_ = false;
    for (Glide& glide : glides_) {
        glide.currentHz = glide.targetHz;
        glide.jump = true;
    }
    gate_ = false;
    // Reset leaves nothing of where the envelopes stood: what they were owed goes with it.
    for (auto& envelope : envelopes_)
        envelope->reset();
    envelopesOwed_ = 0;
    envelopesHold_ = false;
    noteOnPending_ = false;
    noteOffPending_ = false;
    state_ = State::Idle;
    fadeState_ = Fade::None;
    fadeActive_ = false;
}

} // namespace DSP
