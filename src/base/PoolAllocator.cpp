#include "base/PoolAllocator.h"

#include <algorithm>
#include <utility>

namespace Util {

namespace {
constexpr std::size_t kExpectedHeapBlocks = 8;
}

PoolAllocator::PoolAllocator(String name, std::uint32_t bytes)
    : name_(std::move(name))
    , section_(String("%1 Critical Section").Arg(name_))
    , buffer_(bytes)
{
    heapBlocks_.reserve(kExpectedHeapBlocks);
}

PoolAllocator::~PoolAllocator() = default;

void* PoolAllocator::Allocate(std::uint32_t bytes)
{
    Atomic::ScopedLock lock(section_);
    const auto capacity = static_cast<std::uint64_t>(buffer_.size());
    if (top_ > capacity)
        top_ = 0;
    if (std::uint64_t(top_) + bytes > capacity) {
        HeapBlock block;
        block.memory = std::make_unique<std::byte[]>(bytes);
        block.top = top_;
        block.sequence = ++heapSequence_;
        void* memory = block.memory.get();
        heapBlocks_.push_back(std::move(block));
        return memory;
    }
    void* memory = buffer_.data() + top_;
    top_ += bytes;
    return memory;
}

void PoolAllocator::Free(void*) { }

std::uint32_t PoolAllocator::GetPositionLocked() const
{
    Atomic::ScopedLock lock(section_);
    return Mark();
}

void PoolAllocator::SetPositionLocked(std::uint32_t mark)
{
    Atomic::ScopedLock lock(section_);
    Rewind(mark);
}

void PoolAllocator::FreeHeapBlocksAbove(std::uint32_t mark)
{
    // Heap blocks taken above the mark are part of what is given back. One taken at the mark's own top is
    // known to be newer than the mark only when it was the last mark handed out; otherwise it stays until
    // the arena is destroyed, which is safe where freeing could not be.
    std::erase_if(heapBlocks_, [&](const HeapBlock& block) {
        return block.top > mark || (block.top == mark && mark == lastMarkTop_ && block.sequence > lastMarkSequence_);
    });
}

} // namespace Util
