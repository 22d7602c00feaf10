#pragma once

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
    virtual void* AllocateScratch(unsigned bytes) = 0;
    virtual void FreeScratch(void* memory, unsigned bytes) = 0;
    virtual unsigned GetScratchBytesInUse() const = 0;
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
