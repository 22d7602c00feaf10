#pragma once

#include "base/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Atomic {
class CriticalSection;
}

namespace DSP {

class DSPCommand;

/// A ring of command pointers between one pushing side and one popping side. Pushers are
/// serialised by the write lock, poppers by the read lock; the two sides wait for each other only
/// while a full ring grows. A ring of n slots holds n - 1 commands. The FIFO holds pointers only:
/// whoever pops a command owns it. Any thread may push or pop.
class ElementCommandFifo {
public:
    ElementCommandFifo(const String& name, std::uint32_t capacity, bool mayGrow);
    ~ElementCommandFifo();
    ElementCommandFifo(const ElementCommandFifo&) = delete;
    ElementCommandFifo& operator=(const ElementCommandFifo&) = delete;

    /// False only when the ring is full and may not grow; the caller keeps the command then.
    bool Push(DSPCommand* command);
    /// False when the ring is empty.
    bool Pop(DSPCommand*& command);
    /// What `Pop` sees first, from the two indices alone: a command pushed meanwhile is seen at the next look.
    bool LooksEmpty() const
    {
        return readIndex_.load(std::memory_order_acquire) == writeIndex_.load(std::memory_order_acquire);
    }

    const String& GetName() const { return name_; }
    std::uint32_t GetCapacity() const;

private:
    // Called with the write lock held.
    void Grow();

    String name_;
    bool mayGrow_ = true;
    std::atomic<std::uint32_t> readIndex_{0};
    std::atomic<std::uint32_t> writeIndex_{0};
    std::vector<DSPCommand*> slots_;
    std::unique_ptr<Atomic::CriticalSection> readLock_;
    std::unique_ptr<Atomic::CriticalSection> writeLock_;
};

} // namespace DSP
