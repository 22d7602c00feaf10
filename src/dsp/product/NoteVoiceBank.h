#pragma once

#include "dsp/product/SynthNoteVoice.h"
#include "dsp/voice/SynthVoiceController.h"

#include <functional>
#include <memory>
#include <vector>

namespace DSP {

/// The vocal element's MIDI voices: N note voices that the voice controller drives through this
/// delegate. Voice i plays harmony voice i of every mode at once. Wheel moves bend every voice by the
/// pitch-bend range; the modulation wheel is handed on to whoever scales the modes' vibrato.
/// Built with the element; audio thread only afterwards.
class NoteVoiceBank final : public Instrument::SynthVoiceController::Delegate {
public:
    static constexpr unsigned kModeSlots = 4;

    NoteVoiceBank(unsigned voices, float sampleRate);

    unsigned voiceState(unsigned voice) override;
    void startVoice(unsigned voice, unsigned note, unsigned velocity, unsigned offset) override;
    void releaseVoice(unsigned voice, unsigned velocity, unsigned offset) override;
    void stopVoiceQuickly(unsigned voice) override;
    void allVoicesOff() override;
    /// A note waiting for a voice tries again once a stolen voice has faded out.
    int pendingRetryDelay() override { return static_cast<int>(fadeSamples_); }
    void pitchWheel(float bend, unsigned offset) override;
    void modWheel(float value, unsigned offset) override;
    checked_value<unsigned int> currentNote(unsigned voice) override;

    void SetPitchBendRangeSemitones(float semitones) noexcept { pitchBendRange_ = semitones; }
    /// Called with each modulation-wheel position (0 to 1); must not allocate.
    void SetModWheelHandler(std::function<void(float)> handler) { modWheelHandler_ = std::move(handler); }
    float GetModWheelValue() const noexcept { return modWheelValue_; }

    /// Every voice idle and unbent, as after a reset of the element.
    void Reset() noexcept;
    unsigned GetVoiceCount() const noexcept { return static_cast<unsigned>(voices_.size()); }
    SynthNoteVoice& Voice(unsigned voice) noexcept { return *voices_[voice]; }

private:
    std::vector<std::unique_ptr<SynthNoteVoice>> voices_;
    unsigned fadeSamples_ = 0;
    float pitchBendRange_ = 2.0f;
    float modWheelValue_ = 0.0f;
    std::function<void(float)> modWheelHandler_;
};

} // namespace DSP
