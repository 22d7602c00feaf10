#pragma once

#include <cstdint>

namespace DSP {

class ProcessingMemoryPool;

/// A run of bytes from the host's scratch pool, given back when the holder is released, destroyed or
/// assigned over. Holders must be released in the reverse order of taking. Audio thread only.
class PoolAllocation {
public:
    PoolAllocation() = default;
    /// Takes `bytes` bytes and zeroes them; a failing pool throws and nothing is held.
    PoolAllocation(ProcessingMemoryPool& pool, uint32_t bytes);
    ~PoolAllocation() { Release(); }
    PoolAllocation(PoolAllocation&& other) noexcept { *this = static_cast<PoolAllocation&&>(other); }
    PoolAllocation& operator=(PoolAllocation&& other) noexcept;
    PoolAllocation(const PoolAllocation&) = delete;
    PoolAllocation& operator=(const PoolAllocation&) = delete;

    void Release() noexcept;
    bool IsHeld() const noexcept { return memory_ != nullptr; }
    void* Data() const noexcept { return memory_; }
    float* Floats() const noexcept { return static_cast<float*>(memory_); }
    uint32_t GetBytes() const noexcept { return bytes_; }

private:
    ProcessingMemoryPool* pool_ = nullptr;
    uint32_t bytes_ = 0;
    void* memory_ = nullptr;
};

} // namespace DSP
