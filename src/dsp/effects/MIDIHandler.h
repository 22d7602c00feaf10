#pragma once

#include "dsp/voice/MIDIMessage.h"

#include <memory>
#include <utility>

namespace Instrument {
class MIDIDispatcher;
class SynthVoiceController;

/// Note-on in a note range: a velocity of 0 is a note-off, never a note-on. Any channel.
struct MIDI_FILTER_NOTE_ON_RANGE {
    unsigned low = 0;
    unsigned high = 127;
    bool operator()(const MIDI::MIDIMessage& m) const
    {
        return low <= m.data1 && m.data1 <= high && m.type == MIDI::MIDIMessage::kNoteOn && m.data2 != 0;
    }
};

/// Note-off in a note range, including note-ons of velocity 0. Any channel.
struct MIDI_FILTER_NOTE_OFF_RANGE {
    unsigned low = 0;
    unsigned high = 127;
    bool operator()(const MIDI::MIDIMessage& m) const
    {
        return low <= m.data1 && m.data1 <= high
            && (m.type == MIDI::MIDIMessage::kNoteOff || (m.type == MIDI::MIDIMessage::kNoteOn && m.data2 == 0));
    }
};

struct MIDI_Filter_PitchWheel {
    bool operator()(const MIDI::MIDIMessage& m) const { return m.type == MIDI::MIDIMessage::kPitchWheel; }
};

struct MIDI_Filter_ModWheel {
    bool operator()(const MIDI::MIDIMessage& m) const
    {
        return m.type == MIDI::MIDIMessage::kControlChange && m.data1 == 1;
    }
};

struct MIDI_Filter_Sustain {
    bool operator()(const MIDI::MIDIMessage& m) const
    {
        return m.type == MIDI::MIDIMessage::kControlChange && m.data1 == 64;
    }
};
} // namespace Instrument

namespace DSP::LoomcraftElements {

/// Connects the host's MIDI input to the vocal element's synth voice controller: it owns the MIDI
/// dispatcher, translates note, wheel, pedal and all-notes-off messages into controller calls, and
/// lets the transform queue a block's events and process them slice by slice. While no controller
/// is attached, events are still consumed, and dropped.
///
/// Threads: audio thread only.
class MIDIHandler {
public:
    MIDIHandler();
    virtual ~MIDIHandler();
    MIDIHandler(const MIDIHandler&) = delete;
    MIDIHandler& operator=(const MIDIHandler&) = delete;

    void queueMIDI(int count, const int* messages, const int* offsets);
    /// A host block of `frames` frames begins; the events queued for it are held inside it.
    void beginHostBlock(unsigned frames);
    /// One slice: the controller's mode logic resumes, then the slice's events are delivered.
    void process(unsigned frames);
    void setVoiceController(std::pair<Instrument::SynthVoiceController*, bool> controller);

    /// -1 to +1 from the wheel's two 7-bit halves; the halves use different divisors so both ends are exact.
    static float PitchBend(unsigned lowBits, unsigned highBits);

private:
    void onNoteOn(const MIDI::MIDIMessage& message, unsigned offset);
    void onNoteOff(const MIDI::MIDIMessage& message, unsigned offset);
    void onPitchWheel(const MIDI::MIDIMessage& message, unsigned offset);
    void onModWheel(const MIDI::MIDIMessage& message, unsigned offset);
    void onSustain(const MIDI::MIDIMessage& message, unsigned offset);

    std::shared_ptr<Instrument::MIDIDispatcher> dispatcher_;
    Instrument::SynthVoiceController* controller_ = nullptr;
    bool attached_ = false;
};

} // namespace DSP::LoomcraftElements
