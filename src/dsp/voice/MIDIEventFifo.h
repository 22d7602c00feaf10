#pragma once

#include "base/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Atomic {
class CriticalSection;
}

namespace Instrument {

/// A host MIDI event: the event word and its sample offset from the start of the current slice.
struct MIDIEvent {
    std::uint32_t message = 0;
    std::uint32_t offset = 0;
};

/// A ring of MIDI events between one pushing and one popping side. Pushers serialise on the write
/// lock, poppers on the read lock; a ring of n slots holds n - 1 events. A growable ring doubles when
/// full, which is the only time it allocates. Any thread.
class MIDIEventFifo {
public:
    MIDIEventFifo(const String& name, std::uint32_t slots, bool growable);
    ~MIDIEventFifo();
    MIDIEventFifo(const MIDIEventFifo&) = delete;
    MIDIEventFifo& operator=(const MIDIEventFifo&) = delete;

    /// False only when the ring is full and may not grow.
    bool Push(const MIDIEvent& event);
    bool Pop(MIDIEvent& event);
    /// Takes no lock: the audio thread asks several times a block.
    bool IsEmpty() const;

    std::uint32_t GetSlotCount() const;
    const String& GetName() const { return name_; }

private:
    // Called by `Push` with the write lock held, on a full ring.
    void Grow();

    String name_;
    bool growable_ = true;
    std::atomic<std::uint32_t> readIndex_{0};
    std::atomic<std::uint32_t> writeIndex_{0};
    std::vector<MIDIEvent> slots_;
    std::unique_ptr<Atomic::CriticalSection> readLock_;
    std::unique_ptr<Atomic::CriticalSection> writeLock_;
};

} // namespace Instrument
