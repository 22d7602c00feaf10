#include "dsp/voice/MIDIEventFifo.h"

#include "base/CriticalSection.h"

namespace Instrument {

MIDIEventFifo::MIDIEventFifo(const String& name, std::uint32_t slots, bool growable)
    : name_(name)
    , growable_(growable)
    , slots_(slots < 2 ? 2 : slots)
    , readLock_(std::make_unique<Atomic::CriticalSection>(String("%1 Read Lock").Arg(name)))
    , writeLock_(std::make_unique<Atomic::CriticalSection>(String("%1 Write Lock").Arg(name)))
{
}

MIDIEventFifo::~MIDIEventFifo() = default;

std::uint32_t MIDIEventFifo::GetSlotCount() const
{
    Atomic::ScopedLock lock(*readLock_);
    return static_cast<std::uint32_t>(slots_.size());
}

bool MIDIEventFifo::Push(const MIDIEvent& event)
{
    Atomic::ScopedLock lock(*writeLock_);
    for (;;) {
        const std::uint32_t read = readIndex_.load(std::memory_order_acquire);
        const std::uint32_t write = writeIndex_.load(std::memory_order_relaxed);
        std::uint32_t next = write + 1;
        if (next >= slots_.size())
            next = 0;
        if (next == read) {
            if (!growable_)
                return false;
            Grow();
            continue;
        }
        slots_[write] = event;
        writeIndex_.store(next, std::memory_order_release);
        return true;
    }
}

bool MIDIEventFifo::Pop(MIDIEvent& event)
{
    Atomic::ScopedLock lock(*readLock_);
    for (;;) {
        std::uint32_t read = readIndex_.load(std::memory_order_relaxed);
        if (read == writeIndex_.load(std::memory_order_acquire))
            return false;
        const MIDIEvent taken = slots_[read];
        const std::uint32_t next = read + 1 >= slots_.size() ? 0 : read + 1;
        if (readIndex_.compare_exchange_strong(read, next, std::memory_order_acq_rel)) {
            event = taken;
            return true;
        }
    }
}

bool MIDIEventFifo::IsEmpty() const
{
    // Without the lock: pops move only the read index and pushes only the write index, and growing
    // keeps the read index where it is, so equal indices mean an empty ring whenever they are read.
    return readIndex_.load(std::memory_order_acquire) == writeIndex_.load(std::memory_order_acquire);
}

void MIDIEventFifo::Grow()
{
    const std::size_t oldCount = slots_.size();
    std::vector<MIDIEvent> larger(oldCount * 2);
    Atomic::ScopedLock lock(*readLock_);
    // The ring was full when the push looked, but a pop may have slipped in before the read lock was
    // ours, so the events are counted from the indices rather than taken to fill the ring. They keep
    // their read position in the larger ring: the read index never moves but by a pop, which is what
    // lets `IsEmpty` go without the lock.
    const std::uint32_t read = readIndex_.load(std::memory_order_relaxed);
    const std::uint32_t write = writeIndex_.load(std::memory_order_relaxed);
    // At most one event fewer than the old ring holds follows the read position, so none wraps.
    std::size_t out = read;
    for (std::size_t i = read; i != write; i = i + 1 == oldCount ? 0 : i + 1)
        larger[out++] = slots_[i];
    slots_.swap(larger);
    writeIndex_.store(static_cast<std::uint32_t>(out), std::memory_order_release);
}

} // namespace Instrument
