#pragma once

#include "base/CriticalSection.h"
#include "base/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Util {

/// A stack of temporary blocks for the audio thread: `Allocate` bumps a top offset (in whole multiples of
/// 16 bytes, so every block starts aligned), `Release` lowers it again,
/// blocks coming back in the reverse order of their allocation. Requests that do not fit come from the heap and
/// go back to it on release. `Reserve` sizes the buffer before processing, while no block is outstanding.
/// Any thread: the section guards the top.
class ScratchAllocator {
public:
    ScratchAllocator(String name, std::uint32_t bytes);
    ~ScratchAllocator();
    ScratchAllocator(const ScratchAllocator&) = delete;
    ScratchAllocator& operator=(const ScratchAllocator&) = delete;

    /// Grows the buffer to at least `bytes`; never shrinks it.
    void Reserve(std::uint32_t bytes);
    void* Allocate(std::uint32_t bytes)
    {
        // The audio thread holds the section over a block, and its requests nearly always fit: that case is
        // a bump of the top, inline. Everything else takes the full path.
        const std::uint64_t rounded = RoundedSize(bytes);
        if (section_.IsHeldByCaller() && top_ + rounded <= capacity_) {
            void* block = base_ + top_;
            top_ += static_cast<std::uint32_t>(rounded);
            return block;
        }
        return AllocateSlowly(bytes);
    }
    void Release(void* block, std::uint32_t bytes)
    {
        const std::uint64_t rounded = RoundedSize(bytes);
        if (section_.IsHeldByCaller() && block != nullptr && InBuffer(block) && top_ <= capacity_ && top_ >= rounded) {
            top_ -= static_cast<std::uint32_t>(rounded);
            return;
        }
        ReleaseSlowly(block, bytes);
    }

    /// What a request of `bytes` takes from the buffer, the padding to the next block included. A
    /// reservation is the sum of these for the requests a block can hold at once, not of the bytes asked.
    static constexpr std::uint32_t BytesTaken(std::uint32_t bytes) noexcept
    {
        return static_cast<std::uint32_t>(RoundedSize(bytes));
    }

    std::uint32_t GetCapacity() const;
    std::uint32_t GetBytesInUse() const;
    const String& GetName() const { return name_; }
    /// The section behind every call. A thread about to make many calls in a row (the audio thread over a
    /// block) may hold it across them, so that each call only re-enters it.
    Atomic::CriticalSection& GetSection() { return section_; }

private:
    // Blocks are handed out at multiples of 16 bytes, so a block of an odd number of floats cannot leave
    // the next block (often an array of channel pointers, or vectors read with SIMD loads) misaligned.
    static constexpr std::uint64_t kBlockAlignmentBytes = 16;
    static constexpr std::uint64_t RoundedSize(std::uint32_t bytes) noexcept
    {
        return (std::uint64_t(bytes) + kBlockAlignmentBytes - 1) / kBlockAlignmentBytes * kBlockAlignmentBytes;
    }

    // A thread that holds the section already (the audio thread over a block) calls the two below
    // directly; every other call takes the section around them first.
    void* Take(std::uint32_t bytes)
    {
        if (top_ > capacity_)
            top_ = 0;
        const std::uint64_t rounded = RoundedSize(bytes);
        if (top_ + rounded > capacity_)
            return TakeFromHeap(bytes);
        void* block = base_ + top_;
        top_ += static_cast<std::uint32_t>(rounded);
        return block;
    }
    void GiveBack(void* block, std::uint32_t bytes)
    {
        if (block && !InBuffer(block)) {
            GiveBackToHeap(block);
            return;
        }
        if (top_ > capacity_) {
            top_ = 0;
            return;
        }
        const std::uint64_t rounded = RoundedSize(bytes);
        if (block && top_ >= rounded)
            top_ -= static_cast<std::uint32_t>(rounded);
    }
    // Out of line: the calls that do not take the bump above, whoever makes them.
    void* AllocateSlowly(std::uint32_t bytes);
    void ReleaseSlowly(void* block, std::uint32_t bytes);
    void* AllocateLocked(std::uint32_t bytes);
    void ReleaseLocked(void* block, std::uint32_t bytes);
    static void* TakeFromHeap(std::uint32_t bytes);
    static void GiveBackToHeap(void* block);
    bool InBuffer(const void* block) const
    {
        // The end itself counts as inside: an empty request at a full top is handed out there.
        // One unsigned comparison: an address below the buffer wraps to a huge distance. Callers pass only
        // blocks that are not null, and no such block lies in an empty buffer.
        return reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(base_) <= capacity_;
    }

    String name_;
    mutable Atomic::CriticalSection section_;
    std::vector<std::byte> buffer_;
    // The buffer's start and size, kept beside the top so that the inline paths read no vector.
    std::byte* base_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t top_ = 0;
};

} // namespace Util
