#pragma once

#include "dsp/blocks/FFT.h"

#include <cstdint>
#include <vector>

namespace DSP {

/// One real transform owned by one object, resized to the smallest power of two (at least 2) that holds
/// the size asked for. Resize allocates and plans: call it while setting up, not on the audio thread.
/// Forward and Inverse follow the conventions of the vector layer's transforms.
class FFTSetup {
public:
    FFTSetup() = default;
    ~FFTSetup();
    FFTSetup(const FFTSetup&) = delete;
    FFTSetup& operator=(const FFTSetup&) = delete;

    /// Nothing when n equals the size last asked for.
    void Resize(uint32_t n);
    void Forward(const float* src, float* dst) noexcept;
    void Inverse(const float* src, float* dst) noexcept;
    /// Inverse to the same bits, overwriting src; dst must not overlap it.
    void InverseOverwriting(float* src, float* dst) noexcept;

    /// The size last asked for, 0 when empty.
    uint32_t GetSize() const noexcept { return size_; }
    /// The transform's own size, 0 when empty.
    uint32_t GetTransformSize() const noexcept { return state_ ? state_->size : 0; }
    uint32_t GetOrder() const noexcept { return state_ ? state_->order : 0; }
    IPP::FFTState_Float* GetState() const noexcept { return state_; }

private:
    void release() noexcept;

    uint32_t size_ = 0;
    IPP::FFTState_Float* state_ = nullptr;
    std::vector<uint8_t> work_;
};

} // namespace DSP
