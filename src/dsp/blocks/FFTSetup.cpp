/*
 * Owns one real transform and its work buffer, both rebuilt by Resize and passed to every forward
 * or inverse call.
 */
#include "dsp/blocks/FFTSetup.h"

namespace DSP {

FFTSetup::~FFTSetup() { release(); }

void FFTSetup::release() noexcept
{
    IPP::FFTFreeFloat(state_);
    state_ = nullptr;
    work_.clear();
}

void FFTSetup::Resize(uint32_t n)
{
    if (n == size_)
        return;
    release();
    size_ = n;
    // Finds the smallest sufficient order from 1 up: n = 1000 gives order 10, a transform of 1024,
    // unless kMaxFFTOrder stops the search sooner.
    uint32_t order = 1;
    while (order < IPP::kMaxFFTOrder && (1u << order) < n)
        ++order;
    IPP::FFTInitFloat(&state_, order);
    int bytes = 0;
    IPP::FFTGetBufferSizeFloat(state_, &bytes);
    work_.resize(static_cast<size_t>(bytes));
}

void FFTSetup::Forward(const float* src, float* dst) noexcept { IPP::FFTForwardFloat(src, dst, state_, work_.data()); }

void FFTSetup::Inverse(const float* src, float* dst) noexcept { IPP::FFTInverseFloat(src, dst, state_, work_.data()); }

void FFTSetup::InverseOverwriting(float* src, float* dst) noexcept
{
    IPP::FFTInverseOverwritingFloat(src, dst, state_, work_.data());
}

} // namespace DSP
