/*
 * Wraps the platform's FFT backend in C-style functions that work on caller-owned states. An init
 * function builds the backend transform for one size, the transform functions run it, and the
 * matching free function destroys it. The real inverses scale the backend's raw output here,
 * whereas the complex ones hand the factor to the backend.
 */
#include "dsp/blocks/FFT.h"

#include "dsp/blocks/Vector.h"
#include "platform/FFTBackend.h"

#include <algorithm>

namespace IPP {

// Defined here, where the backend types are complete; the header only declares them, and
// unique_ptr needs the full type to delete it.
FFTState_Float::~FFTState_Float() = default;
FFTState_Complex_Double_Deinterleaved::~FFTState_Complex_Double_Deinterleaved() = default;

void FFTInitFloat(FFTState_Float** state, uint32_t order)
{
    // A rejected order leaves *state untouched, so a caller that tests the pointer afterwards must
    // set it to null beforehand.
    if (!state || order == 0 || order > kMaxFFTOrder)
        return;
    // Held by a unique_ptr until fully built, so an exception from the backend frees it and leaves
    // *state unchanged.
    auto made = std::make_unique<FFTState_Float>();
    made->order = order;
    made->size = 1u << order;
    // Order 10 gives size 1024 and scale 1/1024; the reciprocal of a power of two is exact in a
    // float.
    made->inverseScale = 1.0f / static_cast<float>(made->size);
    made->transform = std::make_unique<Platform::FFTBackend::RealTransform>(made->size);
    *state = made.release();
}

void FFTGetBufferSizeFloat(const FFTState_Float*, int* bytes) noexcept
{
    if (bytes)
        *bytes = 0;
}

void FFTForwardFloat(const float* src, float* dst, FFTState_Float* state, uint8_t*) noexcept
{
    state->transform->forward(src, dst);
}

void FFTInverseFloat(const float* src, float* dst, FFTState_Float* state, uint8_t*) noexcept
{
    Scale(state->size, state->transform->inverse(src), dst, state->inverseScale);
}

void FFTInverseAddFloat(float* src, float* srcDst, uint32_t count, FFTState_Float* state, uint8_t*) noexcept
{
    AddScaled(std::min(count, state->size), state->transform->inverseOverwriting(src), state->inverseScale, srcDst);
}

void FFTInverseAddFloatToRing(float* src, float* ring, uint32_t ringLength, uint32_t start, uint32_t count,
    FFTState_Float* state, uint8_t*) noexcept
{
    const uint32_t total = std::min(count, state->size);
    const float* signal = state->transform->inverseOverwriting(src);
    // With ringLength 8, start 6 and total 5, two samples go to ring[6] and ring[7] and the other
    // three to ring[0] to ring[2]. A start beyond ringLength would wrap the unsigned subtraction.
    // Without a wrap, the second call adds zero samples.
    const uint32_t beforeEnd = std::min(total, ringLength - start);
    AddScaled(beforeEnd, signal, state->inverseScale, ring + start);
    AddScaled(total - beforeEnd, signal + beforeEnd, state->inverseScale, ring);
}

void FFTInverseOverwritingFloat(float* src, float* dst, FFTState_Float* state, uint8_t*) noexcept
{
    state->transform->inverseOverwritingInto(src, dst);
    Scale(state->size, dst, dst, state->inverseScale);
}

void FFTFreeFloat(FFTState_Float* state) noexcept { delete state; }

void FFTInitComplexDouble(FFTState_Complex_Double_Deinterleaved** state, uint32_t order)
{
    if (!state || order == 0 || order > kMaxFFTOrder)
        return;
    auto made = std::make_unique<FFTState_Complex_Double_Deinterleaved>();
    made->order = order;
    made->size = 1u << order;
    made->transform = std::make_unique<Platform::FFTBackend::ComplexDoubleTransform>(made->size);
    *state = made.release();
}

void FFTGetBufferSizeComplexDouble(const FFTState_Complex_Double_Deinterleaved*, int* bytes) noexcept
{
    if (bytes)
        *bytes = 0;
}

void FFTForwardComplexDouble(const double* srcRe, const double* srcIm, double* dstRe, double* dstIm,
    FFTState_Complex_Double_Deinterleaved* state, uint8_t*) noexcept
{
    state->transform->forward(srcRe, srcIm, dstRe, dstIm, 1.0);
}

void FFTInverseComplexDouble(const double* srcRe, const double* srcIm, double* dstRe, double* dstIm,
    FFTState_Complex_Double_Deinterleaved* state, uint8_t*) noexcept
{
    // The forward transform passes 1.0, so the whole division by n happens here and a round trip
    // returns the input.
    state->transform->inverse(srcRe, srcIm, dstRe, dstIm, 1.0 / static_cast<double>(state->size));
}

void FFTFreeComplexDouble(FFTState_Complex_Double_Deinterleaved* state) noexcept { delete state; }

} // namespace IPP
