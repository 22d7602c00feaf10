#pragma once

#include "base/CheckedValue.h"

#include <memory>

namespace Instrument {

/// A MIDI note as the voice controller receives it.
struct MIDINote {
    unsigned int note = 0;
    unsigned int velocity = 0;
};

/// Decides which synthesizer voice plays which note. It keeps the held notes, allocates voices (in
/// the polyphonic mode through a voice dispatcher that steals when none is free, holding the note
/// until the stolen voice is silent), or drives voice 0 alone with most-recent-note priority in the
/// mono mode, and tells the owner of the voices what to do through its delegate.
///
/// Threads: audio thread only, inside the processing call. Every list is reserved at construction.
class SynthVoiceController {
public:
    /// Implemented by the owner of the voices.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        /// 0 while the voice sounds a held note, 1 while it releases, 2 when it is silent and free.
        virtual unsigned voiceState(unsigned voice) = 0;
        virtual void startVoice(unsigned voice, unsigned note, unsigned velocity, unsigned offset) = 0;
        virtual void releaseVoice(unsigned voice, unsigned velocity, unsigned offset) = 0;
        virtual void stopVoiceQuickly(unsigned voice) = 0;
        virtual void allVoicesOff() = 0;
        /// Samples to wait before a note that found no voice is tried again.
        virtual int pendingRetryDelay() = 0;
        virtual void pitchWheel(float bend, unsigned offset) = 0;
        virtual void modWheel(float value, unsigned offset) = 0;
        /// The note the voice was last started on, once it has been started.
        virtual checked_value<unsigned int> currentNote(unsigned voice) = 0;
    };

    static constexpr unsigned kMonoMode = 1;
    /// The most notes held back for want of a voice; later ones are dropped.
    static constexpr unsigned kMaxPendingNotes = 256;

    SynthVoiceController(unsigned voiceCount, Delegate* delegate);
    ~SynthVoiceController();
    SynthVoiceController(const SynthVoiceController&) = delete;
    SynthVoiceController& operator=(const SynthVoiceController&) = delete;

    void noteOn(MIDINote note, unsigned offset);
    void noteOff(MIDINote note, unsigned offset);
    void setSustain(bool on, unsigned offset);
    void allNotesOff();
    /// Called once at the start of every slice, before its MIDI.
    void resumeMode(unsigned frames);
    void pitchWheel(float bend, unsigned offset);
    void modWheel(float value, unsigned offset);
    /// 1 selects the mono logic, anything else the polyphonic one; a change ends the outgoing logic's notes.
    void setMode(unsigned mode);
    unsigned mode() const;

    /// Notes of the polyphonic logic waiting for a voice.
    unsigned pendingNoteCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Instrument
