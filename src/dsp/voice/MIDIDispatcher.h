#pragma once

#include "dsp/voice/MIDIEventFifo.h"
#include "dsp/voice/MIDIMessage.h"

#include <any>
#include <functional>
#include <vector>

namespace Instrument {

/// What a listener's callback takes: the whole message (0), the note's frequency (1), nothing, the
/// filter alone being evaluated (2), the first data byte (3), or both data bytes (4); every callback
/// but kind 2's also receives the event's offset within the slice.
enum class MIDIListenerKind : int {
    Message = 0,
    NoteFrequency = 1,
    FilterOnly = 2,
    Data1 = 3,
    Data1AndData2 = 4,
};

/// Turns the host's MIDI events into sample-positioned callbacks, slice by slice. The events of a
/// block are queued first; each `dispatch` then delivers those that fall inside the next slice, in the
/// order they were queued, with their offsets made relative to the slice, and carries the rest on.
///
/// Threads: audio thread (both rings are nevertheless safe for one producer and one consumer).
class MIDIDispatcher {
public:
    using Filter = std::function<bool(const MIDI::MIDIMessage&)>;
    using MessageCallback = std::function<void(const MIDI::MIDIMessage&, unsigned int)>;
    using FrequencyCallback = std::function<void(float, unsigned int)>;
    using Data1Callback = std::function<void(unsigned int, unsigned int)>;
    using Data2Callback = std::function<void(unsigned int, unsigned int, unsigned int)>;

    static constexpr std::uint32_t kFifoSlots = 1024;

    MIDIDispatcher();
    ~MIDIDispatcher();
    MIDIDispatcher(const MIDIDispatcher&) = delete;
    MIDIDispatcher& operator=(const MIDIDispatcher&) = delete;

    /// `callback` must hold the function type of `kind`; a mismatch throws `std::bad_any_cast` on dispatch.
    void addListener(Filter filter, std::any callback, MIDIListenerKind kind);
    /// An offset before the block counts as its start.
    void queueMessages(unsigned count, const int* messages, const int* offsets);
    /// A host block of `blockFrames` frames begins: every queued event whose offset lies past it moves to
    /// its last frame, so that the block delivers all of them, in their order.
    void limitOffsets(unsigned blockFrames);
    void dispatch(unsigned frames);

    /// The frequency of a MIDI note, with note 69 at 440 Hz.
    static float NoteFrequency(unsigned note);

    const MIDIEventFifo& GetEventFifo() const { return events_; }

private:
    struct Listener {
        Filter filter;
        std::any callback;
        MIDIListenerKind kind = MIDIListenerKind::Message;
    };

    void Deliver(const MIDIEvent& event);

    MIDIEventFifo events_{String("MIDI event FIFO"), kFifoSlots, true};
    MIDIEventFifo staging_{String("Temp MIDI event FIFO"), kFifoSlots, true};
    std::vector<Listener> listeners_;
};

} // namespace Instrument
