#include "dsp/voice/modes/ScratchBlocks.h"

#include "dsp/blocks/ProcessingPools.h"

#include <cstddef>
#include <cstring>

namespace DSP {

ScratchChannels::ScratchChannels(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero)
    : pool_(&pool)
    , channels_(channels)
    , frames_(frames)
{
    memory_ = pool.AllocateScratch(Bytes(channels, frames));
    pointers_ = static_cast<float**>(memory_);
    float* samples = reinterpret_cast<float*>(pointers_ + channels);
    for (uint32_t c = 0; c < channels; ++c)
        pointers_[c] = samples + static_cast<std::size_t>(c) * frames;
    if (zero && channels > 0)
        std::memset(samples, 0, sizeof(float) * channels * frames);
}

ScratchChannels::~ScratchChannels() { pool_->FreeScratch(memory_, Bytes(channels_, frames_)); }

ScratchFloats::ScratchFloats(ProcessingMemoryPool& pool, uint32_t count, uint32_t extraBytes, bool zero)
    : pool_(&pool)
    , bytes_(4 * count + extraBytes)
{
    data_ = static_cast<float*>(pool.AllocateScratch(bytes_));
    if (zero)
        std::memset(data_, 0, sizeof(float) * count);
}

ScratchFloats::~ScratchFloats() { pool_->FreeScratch(data_, bytes_); }

namespace {
// The scratch memory hands out blocks at multiples of this.
constexpr uint32_t kRunAlignmentBytes = 16;
uint32_t RoundedRun(uint32_t bytes) noexcept { return (bytes + kRunAlignmentBytes - 1) / kRunAlignmentBytes * kRunAlignmentBytes; }
} // namespace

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
    memory_ = pool.AllocateScratch(bytes_);
    auto* base = static_cast<std::byte*>(memory_);
    uint32_t i = 0;
    for (const Run& run : runs) {
        if (i == taken)
            break;
        data_[i] = reinterpret_cast<float*>(base + offsets[i]);
        if (run.zero)
            std::memset(data_[i], 0, sizeof(float) * run.count);
        ++i;
    }
}

ScratchRuns::~ScratchRuns() { pool_->FreeScratch(memory_, bytes_); }

uint32_t ScratchRuns::RunBytes(uint32_t count, uint32_t extraBytes) noexcept
{
    return RoundedRun(4 * count + extraBytes);
}

} // namespace DSP
