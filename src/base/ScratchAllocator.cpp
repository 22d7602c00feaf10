/*
 * Holds the allocator's set-up, its growth and the paths taken when the inline bump does not
 * apply. Those paths enter the section only if the caller does not hold it yet, then let Take or
 * GiveBack choose between buffer and heap.
 */
#include "base/ScratchAllocator.h"

#include <utility>

namespace Util {

// name_ is declared before section_, so it is already filled when the section's label is built
// from it.
ScratchAllocator::ScratchAllocator(String name, std::uint32_t bytes)
    : name_(std::move(name))
    , section_(String("%1 Critical Section").Arg(name_))
    , buffer_(bytes)
    , base_(buffer_.data())
    , capacity_(bytes)
{
}

ScratchAllocator::~ScratchAllocator() = default;

void ScratchAllocator::Reserve(std::uint32_t bytes)
{
    Atomic::ScopedLock lock(section_);
    if (buffer_.size() < bytes) {
        // Growing may move the storage, so the cached start and capacity must follow it.
        buffer_.resize(bytes);
        base_ = buffer_.data();
        capacity_ = bytes;
    }
}

void* ScratchAllocator::AllocateSlowly(std::uint32_t bytes)
{
    if (!section_.IsHeldByCaller())
        return AllocateLocked(bytes);
    return Take(bytes);
}

void ScratchAllocator::ReleaseSlowly(void* block, std::uint32_t bytes)
{
    if (!section_.IsHeldByCaller())
        ReleaseLocked(block, bytes);
    else
        GiveBack(block, bytes);
}

void* ScratchAllocator::AllocateLocked(std::uint32_t bytes)
{
    Atomic::ScopedLock lock(section_);
    return Take(bytes);
}

void ScratchAllocator::ReleaseLocked(void* block, std::uint32_t bytes)
{
    Atomic::ScopedLock lock(section_);
    GiveBack(block, bytes);
}

void* ScratchAllocator::TakeFromHeap(std::uint32_t bytes) { return new std::byte[bytes]; }

void ScratchAllocator::GiveBackToHeap(void* block) { delete[] static_cast<std::byte*>(block); }

std::uint32_t ScratchAllocator::GetCapacity() const
{
    Atomic::ScopedLock lock(section_);
    return capacity_;
}

// Counts rounded sizes: a 20-byte request adds 32, one served from the heap adds nothing.
std::uint32_t ScratchAllocator::GetBytesInUse() const
{
    Atomic::ScopedLock lock(section_);
    return top_;
}

} // namespace Util
