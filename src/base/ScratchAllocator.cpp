#include "base/ScratchAllocator.h"

#include <functional>
#include <utility>

namespace Util {

ScratchAllocator::ScratchAllocator(String name, std::uint32_t bytes)
    : name_(std::move(name))
    , section_(std::make_unique<Atomic::CriticalSection>(String("%1 Critical Section").Arg(name_)))
    , buffer_(bytes)
{
}

ScratchAllocator::~ScratchAllocator() = default;

void ScratchAllocator::Reserve(std::uint32_t bytes)
{
    Atomic::ScopedLock lock(*section_);
    if (buffer_.size() < bytes)
        buffer_.resize(bytes);
}

void* ScratchAllocator::Allocate(std::uint32_t bytes)
{
    Atomic::ScopedLock lock(*section_);
    if (top_ > buffer_.size())
        top_ = 0;
    if (std::uint64_t(top_) + bytes > buffer_.size())
        return new std::byte[bytes];
    void* block = buffer_.data() + top_;
    top_ += bytes;
    return block;
}

void ScratchAllocator::Release(void* block, std::uint32_t bytes)
{
    Atomic::ScopedLock lock(*section_);
    if (block && !InBuffer(block)) {
        delete[] static_cast<std::byte*>(block);
        return;
    }
    if (top_ > buffer_.size()) {
        top_ = 0;
        return;
    }
    if (block && top_ >= bytes)
        top_ -= bytes;
}

std::uint32_t ScratchAllocator::GetCapacity() const
{
    Atomic::ScopedLock lock(*section_);
    return static_cast<std::uint32_t>(buffer_.size());
}

std::uint32_t ScratchAllocator::GetBytesInUse() const
{
    Atomic::ScopedLock lock(*section_);
    return top_;
}

bool ScratchAllocator::InBuffer(const void* block) const
{
    // The end itself counts as inside: an empty request at a full top is handed out there.
    const auto* begin = buffer_.data();
    const auto* end = begin + buffer_.size();
    std::less_equal<const void*> notAfter;
    return begin && notAfter(begin, block) && notAfter(block, end);
}

} // namespace Util
