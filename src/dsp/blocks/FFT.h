#pragma once

// Transforms of the vector layer, on power-of-two sizes n = 2^order (order 0 is not a size).
//  - Forward transforms give the plain DFT, X[k] = sum_j x[j] e^(-2 pi i jk/n).
//  - Inverse transforms divide by n, so forward then inverse returns the input.
//  - A real spectrum is n + 2 floats: n/2 + 1 interleaved bins {re, im}, DC first, Nyquist at floats
//    n and n + 1; both have imaginary part 0 and the inverse ignores what is stored there.
// States are made by an init function that writes through an out pointer and freed by the matching
// free function (null is accepted). Init allocates; transforms do not. A state runs one transform at a
// time. The work buffers are kept for callers that pass one: every transform asks for 0 bytes.

#include <cstdint>
#include <memory>

namespace Platform::FFTBackend {
class RealTransform;
class ComplexDoubleTransform;
} // namespace Platform::FFTBackend

namespace IPP {

/// Largest order a state can be made for.
constexpr uint32_t kMaxFFTOrder = 30;

struct FFTState_Float {
    uint32_t order = 0;
    uint32_t size = 0;
    /// 1 / size, which scales an inverse back.
    float inverseScale = 1.0f;
    std::unique_ptr<Platform::FFTBackend::RealTransform> transform;
    ~FFTState_Float();
};

struct FFTState_Complex_Double_Deinterleaved {
    uint32_t order = 0;
    uint32_t size = 0;
    std::unique_ptr<Platform::FFTBackend::ComplexDoubleTransform> transform;
    ~FFTState_Complex_Double_Deinterleaved();
};

/// Nothing for a null pointer or an order of 0 (or above kMaxFFTOrder).
void FFTInitFloat(FFTState_Float** state, uint32_t order);
void FFTGetBufferSizeFloat(const FFTState_Float* state, int* bytes) noexcept;
/// src: n floats; dst: n + 2 floats. The arrays may coincide.
void FFTForwardFloat(const float* src, float* dst, FFTState_Float* state, uint8_t* work) noexcept;
/// src: n + 2 floats; dst: n floats. The arrays may coincide.
void FFTInverseFloat(const float* src, float* dst, FFTState_Float* state, uint8_t* work) noexcept;
/// srcDst[i] += the inverse's sample i for i < count (at most n): the same sums, to the bit, as the
/// inverse into a buffer and then `AddInPlace` of its first count samples, without that buffer's pass.
/// src (n + 2 floats) is overwritten: the transform runs on it rather than on a copy.
void FFTInverseAddFloat(float* src, float* srcDst, uint32_t count, FFTState_Float* state, uint8_t* work) noexcept;
/// As `FFTInverseAddFloat`, onto a ring of ringLength floats: sample i is added to ring[(start + i) % ringLength],
/// so that the sums run on past the ring's end at its beginning (start < ringLength, count at most ringLength).
void FFTInverseAddFloatToRing(float* src, float* ring, uint32_t ringLength, uint32_t start, uint32_t count,
    FFTState_Float* state, uint8_t* work) noexcept;
/// dst (n floats) = the inverse of src, as `FFTInverseFloat` gives it to the bit; src (n + 2 floats) is
/// overwritten, which spares the copy the transform otherwise runs on. The arrays must not overlap.
void FFTInverseOverwritingFloat(float* src, float* dst, FFTState_Float* state, uint8_t* work) noexcept;
void FFTFreeFloat(FFTState_Float* state) noexcept;

/// All four arrays hold n doubles; the sources are not changed.
void FFTInitComplexDouble(FFTState_Complex_Double_Deinterleaved** state, uint32_t order);
void FFTGetBufferSizeComplexDouble(const FFTState_Complex_Double_Deinterleaved* state, int* bytes) noexcept;
void FFTForwardComplexDouble(const double* srcRe, const double* srcIm, double* dstRe, double* dstIm,
    FFTState_Complex_Double_Deinterleaved* state, uint8_t* work) noexcept;
void FFTInverseComplexDouble(const double* srcRe, const double* srcIm, double* dstRe, double* dstIm,
    FFTState_Complex_Double_Deinterleaved* state, uint8_t* work) noexcept;
void FFTFreeComplexDouble(FFTState_Complex_Double_Deinterleaved* state) noexcept;

} // namespace IPP
