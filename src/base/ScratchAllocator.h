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
    void* Allocate(std::uint32_t bytes);
    void Release(void* block, std::uint32_t bytes);

    std::uint32_t GetCapacity() const;
    std::uint32_t GetBytesInUse() const;
    const String& GetName() const { return name_; }
    /// The section behind every call. A thread about to make many calls in a row (the audio thread over a
    /// block) may hold it across them, so that each call only re-enters it.
    Atomic::CriticalSection& GetSection() { return *section_; }

private:
    bool InBuffer(const void* block) const;

    String name_;
    std::unique_ptr<Atomic::CriticalSection> section_;
    std::vector<std::byte> buffer_;
    std::uint32_t top_ = 0;
};

} // namespace Util
