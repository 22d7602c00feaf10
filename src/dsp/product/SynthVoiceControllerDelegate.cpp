/*
 * Passes note, bend and wheel events on to a pool of synth voices that is built once, in the
 * constructor, and addressed by index. Note on, note off and the quick stop reach one voice, while
 * pitch bend, all-off and reset run over the whole pool. The per-voice calls do not check the
 * index, so callers must keep it below the voice count given at construction.
 */
#include "dsp/product/LoomcraftDSPImpl.h"

namespace DSP {

LoomcraftDSP::Impl::SynthVoiceControllerDelegate::SynthVoiceControllerDelegate(unsigned voices, float sampleRate)
{
    voices_.reserve(voices);
    for (unsigned v = 0; v < voices; ++v)
        voices_.push_back(std::make_unique<SynthNoteVoice>(kModeSlots, sampleRate));
    // Every voice is built with the same arguments, so the first one's fade length serves for all.
    // An empty pool has no front element to ask and takes 0.
    fadeSamples_ = voices_.empty() ? 0 : voices_.front()->GetFadeLength();
}

unsigned LoomcraftDSP::Impl::SynthVoiceControllerDelegate::voiceState(unsigned voice)
{
    return static_cast<unsigned>(voices_[voice]->GetState());
}

void LoomcraftDSP::Impl::SynthVoiceControllerDelegate::startVoice(
    unsigned voice, unsigned note, unsigned velocity, unsigned offset)
{
    voices_[voice]->NoteOn(note, offset);
}

void LoomcraftDSP::Impl::SynthVoiceControllerDelegate::releaseVoice(unsigned voice, unsigned velocity, unsigned offset)
{
    voices_[voice]->NoteOff(offset);
}

void LoomcraftDSP::Impl::SynthVoiceControllerDelegate::stopVoiceQuickly(unsigned voice) { voices_[voice]->FadeOut(); }

void LoomcraftDSP::Impl::SynthVoiceControllerDelegate::allVoicesOff()
{
    for (auto& voice : voices_) {
        voice->FadeOut();
        voice->SetPitchBend(0.0f);
    }
}

void LoomcraftDSP::Impl::SynthVoiceControllerDelegate::pitchWheel(float bend, unsigned offset)
{
    // With a range of 2, a bend of -0.5 sets -1 on every voice, sounding or not.
    for (auto& voice : voices_)
        voice->SetPitchBend(bend * pitchBendRange_);
}

void LoomcraftDSP::Impl::SynthVoiceControllerDelegate::modWheel(float value, unsigned offset)
{
    // Stored before the test, so the value is kept even while no handler is set.
    modWheelValue_ = value;
    if (modWheelHandler_)
        modWheelHandler_(value);
}

checked_value<unsigned int> LoomcraftDSP::Impl::SynthVoiceControllerDelegate::currentNote(unsigned voice)
{
    const auto [note, gate] = voices_[voice]->Query();
    return checked_value<unsigned int>(note, gate);
}

void LoomcraftDSP::Impl::SynthVoiceControllerDelegate::Reset() noexcept
{
    for (auto& voice : voices_) {
        voice->Reset();
        voice->SetPitchBend(0.0f);
    }
}

} // namespace DSP
