#pragma once

// The vector layer: free functions over plain arrays that all signal processing goes through.
//
// Calling style for the whole layer:
//  - arguments are (count, sources..., destination); an in-place function reads and writes its last array;
//  - counts are element counts (not bytes), strides are 1, and a count of 0 does nothing (functions
//    with a result then return 0);
//  - interleaved complex arrays hold n values as 2n floats {re, im, re, im, ...};
//  - nothing checks its pointers, nothing allocates (the allocators aside), nothing keeps state.
// Every function may be called from any thread, the audio thread included.

#include <cstdint>
#include <type_traits>

namespace IPP {

// Element-wise arithmetic on floats.
void AddScalarInPlace(uint32_t n, float* x, float c) noexcept;
void AddInPlace(uint32_t n, const float* src, float* srcDst) noexcept;
void Add(uint32_t n, const float* a, const float* b, float* dst) noexcept;
void AddProduct(uint32_t n, const float* a, const float* b, float* srcDst) noexcept;
/// srcDst[i] += src[i] * c, the product rounded before the sum.
void AddScaled(uint32_t n, const float* src, float c, float* srcDst) noexcept;
void AddProductComplex(uint32_t n, const float* a, const float* b, float* srcDst) noexcept;
/// srcDst[i] += a[k][i] * b[k][i] (interleaved complex) for k = 0 to count - 1 in turn: the sums of
/// `AddProductComplex` of each pair in that order, to the bit, in one pass over srcDst.
void AddProductsComplex(
    uint32_t n, uint32_t count, const float* const* a, const float* const* b, float* srcDst) noexcept;
void SubtractInPlace(uint32_t n, const float* src, float* srcDst) noexcept;
void SubtractFromScalarInPlace(uint32_t n, float* x, float c) noexcept;
void ScaleInPlace(uint32_t n, float* x, float c) noexcept;
void Scale(uint32_t n, const float* src, float* dst, float c) noexcept;
void Scale(uint32_t n, const float* src, float c, float* dst) noexcept;
/// Both destinations get (0 + c0 + c1 + ...) * scale of the `count` channels, summed in channel order:
/// a zeroed buffer, an AddInPlace of each channel and a ScaleInPlace, to the bit, in one pass.
void SumChannelsScaled(
    uint32_t n, const float* const* channels, uint32_t count, float scale, float* dst, float* copy) noexcept;
/// dst[i] = b[i] + (a[i] + src[i]): an AddInPlace of a and then one of b, to the bit, in one pass. `dst` may be
/// `src`.
void AddBothTo(uint32_t n, const float* a, const float* b, const float* src, float* dst) noexcept;
void MultiplyInPlace(uint32_t n, const float* src, float* srcDst) noexcept;
void Multiply(uint32_t n, const float* a, const float* b, float* dst) noexcept;
/// dst[i] = a[i] * b[n - 1 - i]: b read from its end back, as the second half of a symmetric window is
/// its first half reversed. `dst` may be `a`.
void MultiplyReversed(uint32_t n, const float* a, const float* b, float* dst) noexcept;
/// srcDst[i] = a[i] * b[n - 1 - i] + srcDst[i], b read as for MultiplyReversed.
void AddProductReversed(uint32_t n, const float* a, const float* b, float* srcDst) noexcept;
void MultiplyComplexInPlace(uint32_t n, const float* src, float* srcDst) noexcept;
void MultiplyComplex(uint32_t n, const float* a, const float* b, float* dst) noexcept;
void Abs(uint32_t n, const float* src, float* dst) noexcept;
void AbsInPlace(uint32_t n, float* x) noexcept;
void Sqrt(uint32_t n, const float* src, float* dst) noexcept;
void SqrtInPlace(uint32_t n, float* x) noexcept;
void Ln(uint32_t n, const float* src, float* dst) noexcept;
void LnInPlace(uint32_t n, float* x) noexcept;
void LnDouble(uint32_t n, const double* src, double* dst) noexcept;
void ExpInPlace(uint32_t n, float* x) noexcept;
/// Raises every element below `level` to it; NaN elements stay NaN.
void ThresholdLTInPlace(uint32_t n, float* x, float level) noexcept;
void ThresholdLTInPlaceDouble(uint32_t n, double* x, double level) noexcept;

// Complex conversions.
/// re * re + im * im of each interleaved value; dst may be src (each result lands at or below its value).
void PowerSpectrum(uint32_t n, const float* src, float* dst) noexcept;
/// sqrt(re * re + im * im) of each value: PowerSpectrum and then Sqrt, to the bit, in one pass; dst may be src.
void Magnitude(uint32_t n, const float* src, float* dst) noexcept;
void MagnitudeDouble(uint32_t n, const double* re, const double* im, double* dst) noexcept;
void Imag(uint32_t n, const float* src, float* dst) noexcept;
/// Builds interleaved complex values; a null part is written as 0, and with both parts null
/// nothing is written.
void RealToComplex(uint32_t n, const float* re, const float* im, float* dst) noexcept;

// Statistics.
float Sum(uint32_t n, const float* x) noexcept;
float Max(uint32_t n, const float* x) noexcept;
float Min(uint32_t n, const float* x) noexcept;
/// Index of the first largest element; its value goes to `value` when that is not null.
uint32_t MaxIndex(uint32_t n, const float* x, float* value) noexcept;
uint32_t MinIndex(uint32_t n, const float* x, float* value) noexcept;
float DotProduct(uint32_t n, const float* a, const float* b) noexcept;
/// True when every element is +0 or -0 (true for n = 0).
bool AllZero(uint32_t n, const float* x) noexcept;
float NormL2(uint32_t n, const float* x) noexcept;
/// Mean and population standard deviation; both are NaN for n = 0.
float Mean(uint32_t n, const float* x) noexcept;
float StdDev(uint32_t n, const float* x) noexcept;

// Copies, moves and fills.
void Copy8(uint32_t n, const void* src, void* dst) noexcept;
void CopyChars(uint32_t n, const char* src, char* dst) noexcept;
void Copy32(uint32_t n, const float* src, float* dst) noexcept;
void CopyInt32(uint32_t n, const int32_t* src, int32_t* dst) noexcept;
void Copy64(uint32_t n, const double* src, double* dst) noexcept;
void Move8(uint32_t n, const void* src, void* dst) noexcept;
void Move32(uint32_t n, const float* src, float* dst) noexcept;
void Set8(uint32_t n, void* dst, int value) noexcept;
void FillInt(uint32_t n, int32_t* dst, int32_t value) noexcept;
/// A value equal to 0 clears the bytes, so -0 is stored as +0.
void FillFloat(uint32_t n, float* dst, float value) noexcept;
void FillDouble(uint32_t n, double* dst, double value) noexcept;
void Zero8(uint32_t n, void* dst) noexcept;
void Zero32(uint32_t n, float* dst) noexcept;
void ZeroInt32(uint32_t n, int32_t* dst) noexcept;
void Zero64(uint32_t n, double* dst) noexcept;

struct FloatBuffer {
    float* data = nullptr;
    uint64_t count = 0;
};
struct ByteBuffer {
    uint8_t* data = nullptr;
    uint64_t count = 0;
};
void ZeroBuffer(const FloatBuffer& buffer) noexcept;
void ZeroByteBuffer(const ByteBuffer& buffer) noexcept;

// Interleaving: channel pointer arrays hold one pointer per channel.
void Interleave(uint32_t channels, uint32_t frames, const float* const* src, float* dst) noexcept;
void Deinterleave(uint32_t channels, uint32_t frames, const float* src, float* const* dst) noexcept;
void Interleave64(uint32_t channels, uint32_t frames, const double* const* src, double* dst) noexcept;
void Deinterleave64(uint32_t channels, uint32_t frames, const double* src, double* const* dst) noexcept;

// Conversions; `bits` and `scale` are powers of two as described per function.
void ConvertUInt8ToFloat(uint32_t n, const uint8_t* src, float* dst) noexcept;
/// dst = src / 2^bits.
void ConvertInt16ToFloat(uint32_t n, const int16_t* src, float* dst, int bits) noexcept;
void ConvertInt16ToDouble(uint32_t n, const int16_t* src, double* dst, int bits) noexcept;
void ConvertInt32ToFloat(uint32_t n, const int32_t* src, float* dst, int bits) noexcept;
void ConvertInt32ToDouble(uint32_t n, const int32_t* src, double* dst, int bits) noexcept;
void ConvertFloatToDouble(uint32_t n, const float* src, double* dst) noexcept;
void ConvertDoubleToFloat(uint32_t n, const double* src, float* dst) noexcept;
/// dst = saturate(src * 2^-scale) with scale <= 0; `round` rounds halves away from zero, else truncates.
void ConvertFloatToInt16(uint32_t n, const float* src, int16_t* dst, int scale, int round) noexcept;
/// As above with saturation to 32 bits. With scale 0 and `round` set, halves round to even;
/// with any other scale they round away from zero.
void ConvertFloatToInt32(uint32_t n, const float* src, int32_t* dst, int scale, int round) noexcept;

// Allocators: uninitialised arrays of n elements, owned by the caller.
uint8_t* Alloc8(uint32_t n);
void Free8(uint8_t* p) noexcept;

template <typename T = float> T* Alloc32(uint32_t n)
{
    static_assert(sizeof(T) == 4 && std::is_trivial_v<T>);
    return new T[n];
}
template <typename T> void Free32(T* p) noexcept
{
    static_assert(sizeof(T) == 4);
    delete[] p;
}
template <typename T = double> T* Alloc64(uint32_t n)
{
    static_assert(sizeof(T) == 8 && std::is_trivial_v<T>);
    return new T[n];
}
template <typename T> void Free64(T* p) noexcept
{
    static_assert(sizeof(T) == 8);
    delete[] p;
}

// Pixel operations on 32-bit BGRA images (blue in the low byte); nothing for empty sizes.
/// Adds the value's colour channels with saturation; alpha becomes 255.
void AddColor32(uint32_t value, uint32_t* pixels, int strideInPixels, int width, int height) noexcept;
/// Scales the colour channels by (value & 0xFF) / 255, rounding down. Alpha is left undefined.
void ScaleColor32(uint32_t value, uint32_t* pixels, int strideInPixels, int width, int height) noexcept;

} // namespace IPP
