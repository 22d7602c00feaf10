#include "dsp/framework/ElementCommandFifo.h"

#include "base/CriticalSection.h"

namespace DSP {

ElementCommandFifo::ElementCommandFifo(const String& name, std::uint32_t capacity, bool mayGrow)
    : name_(name)
    , mayGrow_(mayGrow)
    , slots_(capacity < 2 ? 2 : capacity, nullptr)
    , readLock_(std::make_unique<Atomic::CriticalSection>(String("%1 Read Lock").Arg(name)))
    , writeLock_(std::make_unique<Atomic::CriticalSection>(String("%1 Write Lock").Arg(name)))
{
}

ElementCommandFifo::~ElementCommandFifo() = default;

std::uint32_t ElementCommandFifo::GetCapacity() const
{
    Atomic::ScopedLock lock(*writeLock_);
    return static_cast<std::uint32_t>(slots_.size());
}

bool ElementCommandFifo::Push(DSPCommand* command)
{
    Atomic::ScopedLock lock(*writeLock_);
    for (;;) {
        const std::uint32_t write = writeIndex_.load(std::memory_order_relaxed);
        const std::uint32_t read = readIndex_.load(std::memory_order_acquire);
        std::uint32_t next = write + 1;
        if (next == slots_.size())
            next = 0;
        if (next != read) {
            slots_[write] = command;
            // Publishing after the store lets a popper that sees the new index see the command too.
            writeIndex_.store(next, std::memory_order_release);
            return true;
        }
        if (!mayGrow_)
            return false;
        Grow();
    }
}

bool ElementCommandFifo::Pop(DSPCommand*& command)
{
    // The audio thread asks every block, and the ring is nearly always empty: two loads answer that
    // without the lock. A push racing with them is seen at the next pop.
    if (LooksEmpty())
        return false;
    Atomic::ScopedLock lock(*readLock_);
    for (;;) {
        std::uint32_t read = readIndex_.load(std::memory_order_relaxed);
        if (read == writeIndex_.load(std::memory_order_acquire))
            return false;
        DSPCommand* taken = slots_[read];
        std::uint32_t next = read + 1;
        if (next == slots_.size())
            next = 0;
        if (readIndex_.compare_exchange_strong(read, next, std::memory_order_acq_rel)) {
            command = taken;
            return true;
        }
    }
}

void ElementCommandFifo::Grow()
{
    std::vector<DSPCommand*> larger(slots_.size() * 2, nullptr);
    {
        Atomic::ScopedLock lock(*readLock_);
        // A pop may have happened since the push found the ring full, so only what is still
        // queued between the two indices is carried over.
        std::uint32_t read = readIndex_.load(std::memory_order_acquire);
        const std::uint32_t write = writeIndex_.load(std::memory_order_relaxed);
        std::uint32_t count = 0;
        while (read != write) {
            larger[count++] = slots_[read];
            if (++read == slots_.size())
                read = 0;
        }
        slots_.swap(larger);
        readIndex_.store(0, std::memory_order_release);
        writeIndex_.store(count, std::memory_order_release);
    }
}

} // namespace DSP
