/*
 * Keeps one lazily made real transform per order in an array of atomic pointers. Prepare, and Get
 * on an empty slot, go through create, which looks again under the lock, builds the transform and
 * stores its pointer with release order. The acquire loads pair with that store, so a reader that
 * sees a pointer also sees the finished transform. The destructor frees what the slots hold.
 */
#include "dsp/blocks/FFTPool.h"

#include "base/CriticalSection.h"

#include <utility>

namespace Util {

FFTPool::FFTPool(String name)
    : name_(std::move(name))
    , lock_(std::make_unique<Atomic::CriticalSection>(String("%1 Critical Section").Arg(name_)))
{
}

FFTPool::~FFTPool()
{
    for (auto& slot : slots_)
        IPP::FFTFreeFloat(slot.exchange(nullptr));
}

void FFTPool::Prepare(uint32_t order)
{
    if (order < kSlots)
        create(order);
}

IPP::FFTState_Float* FFTPool::Get(uint32_t order)
{
    if (order >= kSlots)
        return nullptr;
    if (IPP::FFTState_Float* existing = slots_[order].load(std::memory_order_acquire))
        return existing;
    return create(order);
}

IPP::FFTState_Float* FFTPool::create(uint32_t order)
{
    if (IPP::FFTState_Float* existing = slots_[order].load(std::memory_order_acquire))
        return existing;
    Atomic::ScopedLock hold(*lock_);
    // Another thread may have made it while we waited.
    if (IPP::FFTState_Float* existing = slots_[order].load(std::memory_order_acquire))
        return existing;
    IPP::FFTState_Float* made = nullptr;
    IPP::FFTInitFloat(&made, order);
    // A failed creation leaves the slot null, so the next call for this order tries again.
    if (!made)
        return nullptr;
    int bytes = 0;
    IPP::FFTGetBufferSizeFloat(made, &bytes);
    if (static_cast<size_t>(bytes) > work_.size())
        work_.resize(static_cast<size_t>(bytes));
    workPointer_.store(work_.empty() ? nullptr : work_.data(), std::memory_order_release);
    // Published only once complete: readers take filled slots without the lock.
    slots_[order].store(made, std::memory_order_release);
    return made;
}

} // namespace Util
