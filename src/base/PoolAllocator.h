#pragma once

#include "base/Allocator.h"
#include "base/CriticalSection.h"
#include "base/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Util {

/// An arena sized before processing: allocation bumps a top offset, `Free` gives nothing back, and rewinding
/// to a saved mark (`GetPosition`, later `SetPosition`) returns everything allocated since at once. Requests
/// that do not fit come from the heap; those are freed when the arena is rewound past them or destroyed.
/// Any thread: the section guards the top. `GetPosition` and `SetPosition` belong to the arena's owner.
class PoolAllocator final : public Allocator {
public:
    PoolAllocator(String name, std::uint32_t bytes);
    ~PoolAllocator() override;

    void* Allocate(std::uint32_t bytes) override;
    void Free(void* block) override;
    std::uint32_t MaxSize() const override { return kUnlimitedSize; }
    bool IsValid() const override { return true; }

    std::uint32_t GetPosition() const
    {
        if (!section_.IsHeldByCaller())
            return GetPositionLocked();
        return Mark();
    }
    void SetPosition(std::uint32_t mark)
    {
        if (!section_.IsHeldByCaller())
            SetPositionLocked(mark);
        else
            Rewind(mark);
    }

    /// A mark taken when the scope begins and rewound to when it ends, whichever way it is left. Whether the
    /// caller holds the section is asked once for both ends, since a scope leaves that as it found it.
    class ScopedMark {
    public:
        explicit ScopedMark(PoolAllocator& pool)
            : pool_(pool)
            , held_(pool.section_.IsHeldByCaller())
            , position_(held_ ? pool.Mark() : pool.GetPositionLocked())
        {
        }
        ~ScopedMark()
        {
            if (held_)
                pool_.Rewind(position_);
            else
                pool_.SetPositionLocked(position_);
        }
        ScopedMark(const ScopedMark&) = delete;
        ScopedMark& operator=(const ScopedMark&) = delete;

    private:
        PoolAllocator& pool_;
        bool held_ = false;
        std::uint32_t position_ = 0;
    };

    const String& GetName() const { return name_; }
    /// The section behind every call. A thread about to make many calls in a row (the audio thread over a
    /// block) may hold it across them, so that each call only re-enters it.
    Atomic::CriticalSection& GetSection() { return section_; }
    std::uint32_t GetCapacity() const { return static_cast<std::uint32_t>(buffer_.size()); }

private:
    struct HeapBlock {
        std::unique_ptr<std::byte[]> memory;
        std::uint32_t top = 0; // the top when it was taken
        std::uint64_t sequence = 0;
    };

    // A thread that holds the section already (the audio thread over a block) calls the two below
    // directly; every other call takes the section around them first.
    std::uint32_t Mark() const
    {
        lastMarkTop_ = top_;
        lastMarkSequence_ = heapSequence_;
        return top_;
    }
    void Rewind(std::uint32_t mark)
    {
        top_ = top_ > buffer_.size() ? 0 : mark;
        if (!heapBlocks_.empty())
            FreeHeapBlocksAbove(mark);
    }
    std::uint32_t GetPositionLocked() const;
    void SetPositionLocked(std::uint32_t mark);
    void FreeHeapBlocksAbove(std::uint32_t mark);

    String name_;
    mutable Atomic::CriticalSection section_;
    std::vector<std::byte> buffer_;
    std::uint32_t top_ = 0;
    std::vector<HeapBlock> heapBlocks_;
    std::uint64_t heapSequence_ = 0;
    // The last mark handed out, so that a rewind to it can also free heap blocks taken at that same top.
    mutable std::uint32_t lastMarkTop_ = 0;
    mutable std::uint64_t lastMarkSequence_ = 0;
};

} // namespace Util
