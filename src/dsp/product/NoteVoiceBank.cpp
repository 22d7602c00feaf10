/*
 * Forwards each controller call to the addressed note voice, or to all of them for bends, all-off
 * and reset. Voice indices are used unchecked, so callers must stay below the voice count.
 * Velocity goes unused and a wheel's offset is dropped, so a bend carries no position within the
 * block.
 */
#include "dsp/product/NoteVoiceBank.h"

namespace DSP {

NoteVoiceBank::NoteVoiceBank(unsigned voices, float sampleRate)
{
    voices_.reserve(voices);
    for (unsigned v = 0; v < voices; ++v)
        voices_.push_back(std::make_unique<SynthNoteVoice>(kModeSlots, sampleRate));
    // front() needs at least one voice; an empty bank reports a retry delay of 0.
    fadeSamples_ = voices_.empty() ? 0 : voices_.front()->GetFadeLength();
}

unsigned NoteVoiceBank::voiceState(unsigned voice) { return static_cast<unsigned>(voices_[voice]->GetState()); }

void NoteVoiceBank::startVoice(unsigned voice, unsigned note, unsigned velocity, unsigned offset)
{
    voices_[voice]->NoteOn(note, offset);
}

void NoteVoiceBank::releaseVoice(unsigned voice, unsigned velocity, unsigned offset)
{
    voices_[voice]->NoteOff(offset);
}

void NoteVoiceBank::stopVoiceQuickly(unsigned voice) { voices_[voice]->FadeOut(); }

void NoteVoiceBank::allVoicesOff()
{
    for (auto& voice : voices_) {
        voice->FadeOut();
        voice->SetPitchBend(0.0f);
    }
}

void NoteVoiceBank::pitchWheel(float bend, unsigned offset)
{
    // With the default range of 2, a bend of 0.5 becomes 1 semitone.
    for (auto& voice : voices_)
        voice->SetPitchBend(bend * pitchBendRange_);
}

void NoteVoiceBank::modWheel(float value, unsigned offset)
{
    modWheelValue_ = value;
    if (modWheelHandler_)
        modWheelHandler_(value);
}

checked_value<unsigned int> NoteVoiceBank::currentNote(unsigned voice)
{
    const auto [note, gate] = voices_[voice]->Query();
    return checked_value<unsigned int>(note, gate);
}

void NoteVoiceBank::Reset() noexcept
{
    for (auto& voice : voices_) {
        voice->Reset();
        voice->SetPitchBend(0.0f);
    }
}

} // namespace DSP
