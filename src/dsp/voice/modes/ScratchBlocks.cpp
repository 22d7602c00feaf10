/*
 * Adds up the padded sizes of the runs, takes them in a single pool allocation, then points each
 * run at its offset and zeroes it where asked.
 */
#include "dsp/voice/modes/ScratchBlocks.h"

#include <cstddef>
#include <cstring>

namespace DSP {

ScratchRuns::ScratchRuns(ProcessingMemoryPool& pool, std::span<const Run> runs)
    : pool_(&pool)
{
    uint32_t offsets[kMaxRuns] = {};
    uint32_t taken = 0;
    for (const Run& run : runs) {
        if (taken == kMaxRuns)
            break;
        offsets[taken++] = bytes_;
        bytes_ += RunBytes(run.count, run.extraBytes);
    }
    // The destructor gives back this same total, so bytes_ must not change after this call.
    memory_ = pool.AllocateScratch(bytes_);
    auto* base = static_cast<std::byte*>(memory_);
    uint32_t i = 0;
    for (const Run& run : runs) {
        if (i == taken)
            break;
        data_[i] = reinterpret_cast<float*>(base + offsets[i]);
        // Only the counted floats are cleared; the extraBytes behind them keep whatever the memory
        // held.
        if (run.zero)
            std::memset(data_[i], 0, sizeof(float) * run.count);
        ++i;
    }
}

uint32_t ScratchRuns::RunBytes(uint32_t count, uint32_t extraBytes) noexcept
{
    // The scratch stack pads every block to its next boundary; the next run starts there.
    return Util::ScratchAllocator::BytesTaken(4 * count + extraBytes);
}

} // namespace DSP
