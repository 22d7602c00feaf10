/*
 * Keeps pool, size and address together as one holding that moves as a unit, with a null address
 * meaning nothing is held.
 */
#include "dsp/product/PoolAllocation.h"

#include "dsp/blocks/ProcessingPools.h"

#include <cstring>

namespace DSP {

PoolAllocation::PoolAllocation(ProcessingMemoryPool& pool, uint32_t bytes) : pool_(&pool), bytes_(bytes)
{
    memory_ = pool.AllocateScratch(bytes);
    std::memset(memory_, 0, bytes);
}

PoolAllocation& PoolAllocation::operator=(PoolAllocation&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    pool_ = other.pool_;
    bytes_ = other.bytes_;
    memory_ = other.memory_;
    // Emptying the source keeps its destructor from freeing the same block again.
    other.memory_ = nullptr;
    other.pool_ = nullptr;
    return *this;
}

void PoolAllocation::Release() noexcept
{
    if (memory_ && pool_)
        pool_->FreeScratch(memory_, bytes_);
    memory_ = nullptr;
    pool_ = nullptr;
}

} // namespace DSP
