#include "base/ScratchAllocator.h"

#include <functional>
#include <utility>

namespace Util {

namespace {
// Blocks are handed out at multiples of 16 bytes, so a block of an odd number of floats cannot leave the
// next block (often an array of channel pointers, or vectors read with SIMD loads) misaligned.
constexpr std::uint64_t kBlockAlignmentBytes = 16;

std::uint64_t RoundedSize(std::uint32_t bytes)
{
    return (std::uint64_t(bytes) + kBlockAlignmentBytes - 1) / kBlockAlignmentBytes * kBlockAlignmentBytes;
}
} // namespace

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
    const std::uint64_t rounded = RoundedSize(bytes);
    if (top_ + rounded > buffer_.size())
        return new std::byte[bytes];
    void* block = buffer_.data() + top_;
    top_ += static_cast<std::uint32_t>(rounded);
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
    const std::uint64_t rounded = RoundedSize(bytes);
    if (block && top_ >= rounded)
        top_ -= static_cast<std::uint32_t>(rounded);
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
