#pragma once

#include "base/ScratchAllocator.h"

#include <cstdint>

namespace IPP {
struct FFTState_Float;
}

namespace DSP {

/// Scratch memory for block processing: reserved on the UI thread while elements are built,
/// taken and given back in reverse order on the audio thread inside a block.
class ProcessingMemoryPool {
public:
    virtual ~ProcessingMemoryPool() = default;
    /// Makes at least this many bytes available; the largest request counts, requests do not add.
    virtual void ReserveScratch(unsigned bytes) = 0;
    // Blocks take scratch dozens of times each: a host that serves it from one allocator names it, and the
    // calls then go there inline instead of through the host's virtual pair.
    void* AllocateScratch(unsigned bytes) { return direct_ ? direct_->Allocate(bytes) : TakeScratch(bytes); }
    void FreeScratch(void* memory, unsigned bytes)
    {
        if (direct_)
            direct_->Release(memory, bytes);
        else
            GiveBackScratch(memory, bytes);
    }
    virtual unsigned GetScratchBytesInUse() const = 0;

protected:
    /// The allocator that serves every scratch call from now on; null goes back to the two calls below.
    /// Set while no block runs, and cleared before the allocator goes.
    void ServeScratchFrom(Util::ScratchAllocator* allocator) noexcept { direct_ = allocator; }
    virtual void* TakeScratch(unsigned bytes) = 0;
    virtual void GiveBackScratch(void* memory, unsigned bytes) = 0;

private:
    Util::ScratchAllocator* direct_ = nullptr;
};

/// Real-FFT set-ups shared by all elements of an instance.
class ProcessingFFTPool {
public:
    virtual ~ProcessingFFTPool() = default;
    virtual void PrepareFFT(unsigned order) = 0;
    /// Null for an order beyond the pool.
    virtual IPP::FFTState_Float* GetFFT(unsigned order) = 0;
    virtual std::uint8_t* GetFFTWorkBuffer() = 0;
};

} // namespace DSP
