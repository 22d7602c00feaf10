#include "dsp/blocks/Vector.h"

#include "base/TargetClones.h"
#include "dsp/blocks/LogExpKernels.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <limits>

// The loops here are kept simple and branch-free so that the compiler vectorises them; none relies on
// reassociation, so results do not depend on the vector width except where a comment says so.

namespace IPP {
namespace {

constexpr float kTwoTo31 = 2147483648.0f;

inline void complexProduct(float ar, float ai, float br, float bi, float& re, float& im) noexcept
{
    re = ar * br - ai * bi;
    im = ai * br + ar * bi;
}

// Two interleaved complex products at once, rounded exactly as complexProduct rounds them: the
// convolution's spectral multiply-add spends most of its time here.
inline __m128 complexProduct2(__m128 a, __m128 b) noexcept
{
    const __m128 bRe = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 bIm = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 aSwapped = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 signs = _mm_set_ps(1.0f, -1.0f, 1.0f, -1.0f);
    return _mm_add_ps(_mm_mul_ps(a, bRe), _mm_mul_ps(_mm_mul_ps(aSwapped, bIm), signs));
}

// Four interleaved complex products at once, for processors with AVX: each lane does what
// complexProduct2 does, in the same order, so the width changes no result.
__attribute__((target("avx"))) inline __m256 complexProduct4(__m256 a, __m256 b) noexcept
{
    const __m256 bRe = _mm256_moveldup_ps(b);
    const __m256 bIm = _mm256_movehdup_ps(b);
    const __m256 aSwapped = _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 signs = _mm256_set_ps(1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
    return _mm256_add_ps(_mm256_mul_ps(a, bRe), _mm256_mul_ps(_mm256_mul_ps(aSwapped, bIm), signs));
}

/// The products that fit whole AVX registers; returns how many complex values it did.
__attribute__((target("avx"))) uint32_t addProductComplexAvx(
    uint32_t n, const float* a, const float* b, float* srcDst) noexcept
{
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256 product = complexProduct4(_mm256_loadu_ps(a + 2 * i), _mm256_loadu_ps(b + 2 * i));
        _mm256_storeu_ps(srcDst + 2 * i, _mm256_add_ps(_mm256_loadu_ps(srcDst + 2 * i), product));
    }
    _mm256_zeroupper();
    return i;
}

/// complexProduct4 with the sign folded into the last step: subtracting in the real lanes and adding in
/// the imaginary ones gives what adding the negated product gives, to the bit, one multiply sooner.
__attribute__((target("avx"))) inline __m256 complexProduct4Signed(__m256 a, __m256 b) noexcept
{
    const __m256 bRe = _mm256_moveldup_ps(b);
    const __m256 bIm = _mm256_movehdup_ps(b);
    const __m256 aSwapped = _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm256_addsub_ps(_mm256_mul_ps(a, bRe), _mm256_mul_ps(aSwapped, bIm));
}

/// The sums of AddProductsComplex that fit whole AVX registers, eight bins a turn where they can, each
/// sum held in a register while every pair's product is added to it; returns how many complex values it did.
__attribute__((target("avx"))) uint32_t addProductsComplexAvx(
    uint32_t n, uint32_t count, const float* const* a, const float* const* b, float* srcDst) noexcept
{
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 low = _mm256_loadu_ps(srcDst + 2 * i);
        __m256 high = _mm256_loadu_ps(srcDst + 2 * i + 8);
        for (uint32_t k = 0; k < count; ++k) {
            const float* x = a[k] + 2 * i;
            const float* y = b[k] + 2 * i;
            low = _mm256_add_ps(low, complexProduct4Signed(_mm256_loadu_ps(x), _mm256_loadu_ps(y)));
            high = _mm256_add_ps(high, complexProduct4Signed(_mm256_loadu_ps(x + 8), _mm256_loadu_ps(y + 8)));
        }
        _mm256_storeu_ps(srcDst + 2 * i, low);
        _mm256_storeu_ps(srcDst + 2 * i + 8, high);
    }
    if (i + 4 <= n) {
        __m256 sum = _mm256_loadu_ps(srcDst + 2 * i);
        for (uint32_t k = 0; k < count; ++k)
            sum = _mm256_add_ps(
                sum, complexProduct4Signed(_mm256_loadu_ps(a[k] + 2 * i), _mm256_loadu_ps(b[k] + 2 * i)));
        _mm256_storeu_ps(srcDst + 2 * i, sum);
        i += 4;
    }
    _mm256_zeroupper();
    return i;
}

/// All n products, for processors with AVX.
__attribute__((target("avx"))) void multiplyComplexAvx(uint32_t n, const float* a, const float* b, float* dst) noexcept
{
    // The convolution multiplies a spectrum for every block that comes in: eight bins a turn.
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 low = complexProduct4Signed(_mm256_loadu_ps(a + 2 * i), _mm256_loadu_ps(b + 2 * i));
        const __m256 high = complexProduct4Signed(_mm256_loadu_ps(a + 2 * i + 8), _mm256_loadu_ps(b + 2 * i + 8));
        _mm256_storeu_ps(dst + 2 * i, low);
        _mm256_storeu_ps(dst + 2 * i + 8, high);
    }
    if (i + 4 <= n) {
        _mm256_storeu_ps(dst + 2 * i, complexProduct4Signed(_mm256_loadu_ps(a + 2 * i), _mm256_loadu_ps(b + 2 * i)));
        i += 4;
    }
    // The spectrum of a real transform has an odd number of bins: the last one or three are done here
    // too, each lane as complexProduct2 rounds it.
    if (i + 2 <= n) {
        _mm_storeu_ps(dst + 2 * i, complexProduct2(_mm_loadu_ps(a + 2 * i), _mm_loadu_ps(b + 2 * i)));
        i += 2;
    }
    if (i < n) {
        const __m128 one = complexProduct2(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a + 2 * i)),
            _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(b + 2 * i)));
        _mm_storel_pi(reinterpret_cast<__m64*>(dst + 2 * i), one);
    }
    _mm256_zeroupper();
}

/// The magnitudes that fit whole AVX registers, each as the four-wide loop rounds it; returns how many it did.
__attribute__((target("avx"))) uint32_t magnitudeAvx(uint32_t n, const float* src, float* dst) noexcept
{
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Bins 0-1 and 4-5 in one register, 2-3 and 6-7 in the other, so that one shuffle within the halves
        // puts the eight real parts, and another the imaginary parts, in order.
        const float* c = src + 2 * i;
        const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(c)), _mm_loadu_ps(c + 8), 1);
        const __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(c + 4)), _mm_loadu_ps(c + 12), 1);
        const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm256_storeu_ps(dst + i, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im))));
    }
    _mm256_zeroupper();
    return i;
}

// Asked once, when the library loads; the spectral products take the wider path when it says yes.
const bool kHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

/// As magnitudeAvx, from two whole loads of four bins each: the shuffles then leave the magnitudes with
/// their middle pairs exchanged, and one step across the halves puts them back in order.
__attribute__((target("avx2"))) uint32_t magnitudeAvx2(uint32_t n, const float* src, float* dst) noexcept
{
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(src + 2 * i);
        const __m256 b = _mm256_loadu_ps(src + 2 * i + 8);
        const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 m = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im)));
        _mm256_storeu_ps(
            dst + i, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(m), _MM_SHUFFLE(3, 1, 2, 0))));
    }
    _mm256_zeroupper();
    return i;
}

// Truncation toward zero with saturation; NaN gives 0 rather than the hardware's arbitrary answer.
inline int32_t saturateToInt32(float v) noexcept
{
    if (std::isnan(v))
        return 0;
    if (v <= -kTwoTo31)
        return std::numeric_limits<int32_t>::min();
    if (v >= kTwoTo31)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

inline float roundHalfAway(float v) noexcept { return v + (v >= 0.0f ? 0.5f : -0.5f); }

// Fills whose value compares equal to zero clear the bytes instead, so -0 is stored as +0.
template <typename T> void fillOrClear(uint32_t n, T* dst, T value) noexcept
{
    if (value == T(0)) {
        if (n)
            std::memset(dst, 0, size_t{n} * sizeof(T));
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = value;
}

} // namespace

void AddScalarInPlace(uint32_t n, float* x, float c) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        x[i] += c;
}

// The transform adds every element's output to its bus through this, a few times a block.
TESSALY_AVX2_CLONES void AddInPlace(uint32_t n, const float* src, float* srcDst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        srcDst[i] = src[i] + srcDst[i];
}

void Add(uint32_t n, const float* a, const float* b, float* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = a[i] + b[i];
}

TESSALY_AVX2_CLONES void AddProduct(uint32_t n, const float* a, const float* b, float* srcDst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        srcDst[i] = a[i] * b[i] + srcDst[i];
}

void AddProductComplex(uint32_t n, const float* a, const float* b, float* srcDst) noexcept
{
    uint32_t i = kHasAvx ? addProductComplexAvx(n, a, b, srcDst) : 0;
    for (; i + 2 <= n; i += 2) {
        const __m128 product = complexProduct2(_mm_loadu_ps(a + 2 * i), _mm_loadu_ps(b + 2 * i));
        _mm_storeu_ps(srcDst + 2 * i, _mm_add_ps(_mm_loadu_ps(srcDst + 2 * i), product));
    }
    for (; i < n; ++i) {
        float re, im;
        complexProduct(a[2 * i], a[2 * i + 1], b[2 * i], b[2 * i + 1], re, im);
        srcDst[2 * i] += re;
        srcDst[2 * i + 1] += im;
    }
}

void AddProductsComplex(
    uint32_t n, uint32_t count, const float* const* a, const float* const* b, float* srcDst) noexcept
{
    uint32_t i = kHasAvx ? addProductsComplexAvx(n, count, a, b, srcDst) : 0;
    for (; i < n; ++i) {
        float sumRe = srcDst[2 * i];
        float sumIm = srcDst[2 * i + 1];
        for (uint32_t k = 0; k < count; ++k) {
            float re, im;
            complexProduct(a[k][2 * i], a[k][2 * i + 1], b[k][2 * i], b[k][2 * i + 1], re, im);
            sumRe += re;
            sumIm += im;
        }
        srcDst[2 * i] = sumRe;
        srcDst[2 * i + 1] = sumIm;
    }
}

void SubtractInPlace(uint32_t n, const float* src, float* srcDst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        srcDst[i] = srcDst[i] - src[i];
}

void SubtractFromScalarInPlace(uint32_t n, float* x, float c) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        x[i] = x[i] * -1.0f + c;
}

TESSALY_AVX2_CLONES void ScaleInPlace(uint32_t n, float* x, float c) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        x[i] *= c;
}

// Every inverse transform is scaled through this.
TESSALY_AVX2_CLONES void Scale(uint32_t n, const float* src, float* dst, float c) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = src[i] * c;
}

TESSALY_AVX2_CLONES void AddScaled(uint32_t n, const float* src, float c, float* srcDst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        srcDst[i] = src[i] * c + srcDst[i];
}

void Scale(uint32_t n, const float* src, float c, float* dst) noexcept { Scale(n, src, dst, c); }

void SumChannelsScaled(
    uint32_t n, const float* const* channels, uint32_t count, float scale, float* dst, float* copy) noexcept
{
    // The sum starts at +0, so a channel of -0 alone still gives +0, as the zeroed buffer does.
    const __m128 factor = _mm_set1_ps(scale);
    uint32_t i = 0;
    // A stereo or mono input, the usual ones, without the loop over channels.
    if (count == 2) {
        const float* a = channels[0];
        const float* b = channels[1];
        for (; i + 4 <= n; i += 4) {
            const __m128 y = _mm_mul_ps(
                _mm_add_ps(_mm_loadu_ps(b + i), _mm_add_ps(_mm_loadu_ps(a + i), _mm_setzero_ps())), factor);
            _mm_storeu_ps(dst + i, y);
            _mm_storeu_ps(copy + i, y);
        }
    } else if (count == 1) {
        const float* a = channels[0];
        for (; i + 4 <= n; i += 4) {
            const __m128 y = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + i), _mm_setzero_ps()), factor);
            _mm_storeu_ps(dst + i, y);
            _mm_storeu_ps(copy + i, y);
        }
    }
    for (; i + 4 <= n; i += 4) {
        __m128 sum = _mm_setzero_ps();
        for (uint32_t c = 0; c < count; ++c)
            sum = _mm_add_ps(_mm_loadu_ps(channels[c] + i), sum);
        const __m128 y = _mm_mul_ps(sum, factor);
        _mm_storeu_ps(dst + i, y);
        _mm_storeu_ps(copy + i, y);
    }
    for (; i < n; ++i) {
        float sum = 0.0f;
        for (uint32_t c = 0; c < count; ++c)
            sum = channels[c][i] + sum;
        dst[i] = sum * scale;
        copy[i] = dst[i];
    }
}

TESSALY_AVX2_CLONES void AddBothTo(uint32_t n, const float* a, const float* b, const float* src, float* dst) noexcept
{
    // Eight at a time, each sum in the order of the loop below.
    using Lanes = float __attribute__((vector_size(32)));
    using LooseLanes = float __attribute__((vector_size(32), aligned(4)));
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const Lanes x = *reinterpret_cast<const LooseLanes*>(a + i), y = *reinterpret_cast<const LooseLanes*>(b + i);
        const Lanes z = *reinterpret_cast<const LooseLanes*>(src + i);
        *reinterpret_cast<LooseLanes*>(dst + i) = y + (x + z);
    }
    for (; i < n; ++i)
        dst[i] = b[i] + (a[i] + src[i]);
}

void MultiplyInPlace(uint32_t n, const float* src, float* srcDst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        srcDst[i] = src[i] * srcDst[i];
}

// The pitch tracker windows every frame through this.
TESSALY_AVX2_CLONES void Multiply(uint32_t n, const float* a, const float* b, float* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = a[i] * b[i];
}

namespace {

using Reversible = float __attribute__((vector_size(32)));

/// The eight floats that end at `last`, last first. Taken by reference: wide vectors are not passed by
/// value here.
__attribute__((always_inline)) inline void loadReversed(Reversible& v, const float* last) noexcept
{
    std::memcpy(&v, last - 7, sizeof(v));
    v = __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

} // namespace

TESSALY_AVX2_CLONES void MultiplyReversed(uint32_t n, const float* a, const float* b, float* dst) noexcept
{
    // b walks down as a and dst walk up, sixteen floats a turn, so that the three pointers' steps are
    // paid once for two vectors.
    const float* back = b + n;
    uint32_t left = n;
    for (; left >= 16; left -= 16, a += 16, dst += 16, back -= 16) {
        Reversible x0, x1, w0, w1;
        std::memcpy(&x0, a, sizeof(x0));
        std::memcpy(&x1, a + 8, sizeof(x1));
        loadReversed(w0, back - 1);
        loadReversed(w1, back - 9);
        x0 = x0 * w0;
        x1 = x1 * w1;
        std::memcpy(dst, &x0, sizeof(x0));
        std::memcpy(dst + 8, &x1, sizeof(x1));
    }
    for (uint32_t i = 0; i < left; ++i)
        dst[i] = a[i] * back[-1 - ptrdiff_t(i)];
}

TESSALY_AVX2_CLONES void AddProductReversed(uint32_t n, const float* a, const float* b, float* srcDst) noexcept
{
    const float* back = b + n;
    uint32_t left = n;
    for (; left >= 16; left -= 16, a += 16, srcDst += 16, back -= 16) {
        Reversible x0, x1, w0, w1, s0, s1;
        std::memcpy(&x0, a, sizeof(x0));
        std::memcpy(&x1, a + 8, sizeof(x1));
        std::memcpy(&s0, srcDst, sizeof(s0));
        std::memcpy(&s1, srcDst + 8, sizeof(s1));
        loadReversed(w0, back - 1);
        loadReversed(w1, back - 9);
        s0 = x0 * w0 + s0;
        s1 = x1 * w1 + s1;
        std::memcpy(srcDst, &s0, sizeof(s0));
        std::memcpy(srcDst + 8, &s1, sizeof(s1));
    }
    for (uint32_t i = 0; i < left; ++i)
        srcDst[i] = a[i] * back[-1 - ptrdiff_t(i)] + srcDst[i];
}

void MultiplyComplexInPlace(uint32_t n, const float* src, float* srcDst) noexcept
{
    MultiplyComplex(n, src, srcDst, srcDst);
}

void MultiplyComplex(uint32_t n, const float* a, const float* b, float* dst) noexcept
{
    if (kHasAvx) {
        multiplyComplexAvx(n, a, b, dst);
        return;
    }
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_ps(dst + 2 * i, complexProduct2(_mm_loadu_ps(a + 2 * i), _mm_loadu_ps(b + 2 * i)));
    for (; i < n; ++i) {
        float re, im;
        complexProduct(a[2 * i], a[2 * i + 1], b[2 * i], b[2 * i + 1], re, im);
        dst[2 * i] = re;
        dst[2 * i + 1] = im;
    }
}

void Abs(uint32_t n, const float* src, float* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = std::fabs(src[i]);
}

void AbsInPlace(uint32_t n, float* x) noexcept { Abs(n, x, x); }

void Sqrt(uint32_t n, const float* src, float* dst) noexcept
{
    // The vector square root rounds as the scalar one does; it only skips the library's errno path,
    // which keeps the compiler from vectorising the plain loop.
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, _mm_sqrt_ps(_mm_loadu_ps(src + i)));
    for (; i < n; ++i)
        dst[i] = std::sqrt(src[i]);
}

void SqrtInPlace(uint32_t n, float* x) noexcept { Sqrt(n, x, x); }

void Ln(uint32_t n, const float* src, float* dst) noexcept
{
    for (uint32_t i = detail::LnFused(n, src, dst); i < n; ++i)
        dst[i] = std::log(src[i]);
}

void LnInPlace(uint32_t n, float* x) noexcept { Ln(n, x, x); }

void LnDouble(uint32_t n, const double* src, double* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = std::log(src[i]);
}

void ExpInPlace(uint32_t n, float* x) noexcept
{
    for (uint32_t i = detail::ExpFused(n, x, x); i < n; ++i)
        x[i] = std::exp(x[i]);
}

void ThresholdLTInPlace(uint32_t n, float* x, float level) noexcept
{
    // Written as "level > x" so that NaN, which compares false, is left alone.
    for (uint32_t i = 0; i < n; ++i)
        x[i] = level > x[i] ? level : x[i];
}

void ThresholdLTInPlaceDouble(uint32_t n, double* x, double level) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        x[i] = level > x[i] ? level : x[i];
}

void PowerSpectrum(uint32_t n, const float* src, float* dst) noexcept
{
    // Four bins at a time: the real and imaginary parts are gathered into their own lanes first, and each
    // bin is re * re + im * im as below.
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(src + 2 * i);
        const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
    }
    for (; i < n; ++i)
        dst[i] = src[2 * i] * src[2 * i] + src[2 * i + 1] * src[2 * i + 1];
}

void Magnitude(uint32_t n, const float* src, float* dst) noexcept
{
    uint32_t i = kHasAvx2 ? magnitudeAvx2(n, src, dst) : kHasAvx ? magnitudeAvx(n, src, dst) : 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(src + 2 * i);
        const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(dst + i, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    }
    for (; i < n; ++i)
        dst[i] = std::sqrt(src[2 * i] * src[2 * i] + src[2 * i + 1] * src[2 * i + 1]);
}

void MagnitudeDouble(uint32_t n, const double* re, const double* im, double* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

void Imag(uint32_t n, const float* src, float* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = src[2 * i + 1];
}

void RealToComplex(uint32_t n, const float* re, const float* im, float* dst) noexcept
{
    if (!re && !im)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        dst[2 * i] = re ? re[i] : 0.0f;
        dst[2 * i + 1] = im ? im[i] : 0.0f;
    }
}

float Sum(uint32_t n, const float* x) noexcept
{
    // Eight partial sums let the loop run in vector registers; the order only affects rounding.
    constexpr uint32_t kLanes = 8;
    float partial[kLanes] = {};
    uint32_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (uint32_t k = 0; k < kLanes; ++k)
            partial[k] += x[i + k];
    float sum = 0.0f;
    for (float p : partial)
        sum += p;
    for (; i < n; ++i)
        sum += x[i];
    return sum;
}

bool AllZero(uint32_t n, const float* x) noexcept
{
    // The bits of each element but its sign, gathered in runs of 64 so that a block with sound in it
    // stops early.
    constexpr uint32_t kRun = 64;
    constexpr uint32_t kMagnitude = 0x7fffffffu;
    for (uint32_t i = 0; i < n;) {
        const uint32_t end = std::min(n, i + kRun);
        uint32_t bits = 0;
        for (; i < end; ++i) {
            uint32_t b;
            std::memcpy(&b, x + i, sizeof(b));
            bits |= b & kMagnitude;
        }
        if (bits != 0)
            return false;
    }
    return true;
}

float Max(uint32_t n, const float* x) noexcept
{
    if (n == 0)
        return 0.0f;
    float m = x[0];
    for (uint32_t i = 1; i < n; ++i)
        m = x[i] > m ? x[i] : m;
    return m;
}

float Min(uint32_t n, const float* x) noexcept
{
    if (n == 0)
        return 0.0f;
    float m = x[0];
    for (uint32_t i = 1; i < n; ++i)
        m = x[i] < m ? x[i] : m;
    return m;
}

uint32_t MaxIndex(uint32_t n, const float* x, float* value) noexcept
{
    if (n == 0)
        return 0;
    uint32_t best = 0;
    for (uint32_t i = 1; i < n; ++i)
        if (x[i] > x[best])
            best = i;
    if (value)
        *value = x[best];
    return best;
}

uint32_t MinIndex(uint32_t n, const float* x, float* value) noexcept
{
    if (n == 0)
        return 0;
    uint32_t best = 0;
    for (uint32_t i = 1; i < n; ++i)
        if (x[i] < x[best])
            best = i;
    if (value)
        *value = x[best];
    return best;
}

TESSALY_AVX2_CLONES float DotProduct(uint32_t n, const float* a, const float* b) noexcept
{
    constexpr uint32_t kLanes = 8;
    float partial[kLanes] = {};
    uint32_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (uint32_t k = 0; k < kLanes; ++k)
            partial[k] += a[i + k] * b[i + k];
    float sum = 0.0f;
    for (float p : partial)
        sum += p;
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

float NormL2(uint32_t n, const float* x) noexcept
{
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i] * x[i]);
    return static_cast<float>(std::sqrt(sum));
}

float Mean(uint32_t n, const float* x) noexcept
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += x[i];
    return sum / static_cast<float>(n);
}

float StdDev(uint32_t n, const float* x) noexcept
{
    const float mean = Mean(n, x);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const float d = x[i] - mean;
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<float>(n));
}

void Copy8(uint32_t n, const void* src, void* dst) noexcept
{
    if (n)
        std::memcpy(dst, src, n);
}

void CopyChars(uint32_t n, const char* src, char* dst) noexcept { Copy8(n, src, dst); }

void Copy32(uint32_t n, const float* src, float* dst) noexcept
{
    if (n)
        std::memcpy(dst, src, size_t{n} * 4);
}

void CopyInt32(uint32_t n, const int32_t* src, int32_t* dst) noexcept
{
    if (n)
        std::memcpy(dst, src, size_t{n} * 4);
}

void Copy64(uint32_t n, const double* src, double* dst) noexcept
{
    if (n)
        std::memcpy(dst, src, size_t{n} * 8);
}

void Move8(uint32_t n, const void* src, void* dst) noexcept
{
    if (n)
        std::memmove(dst, src, n);
}

void Move32(uint32_t n, const float* src, float* dst) noexcept
{
    if (n)
        std::memmove(dst, src, size_t{n} * 4);
}

void Set8(uint32_t n, void* dst, int value) noexcept
{
    if (n)
        std::memset(dst, value & 0xFF, n);
}

void FillInt(uint32_t n, int32_t* dst, int32_t value) noexcept { fillOrClear(n, dst, value); }

TESSALY_AVX2_CLONES void FillFloat(uint32_t n, float* dst, float value) noexcept
{
    if (value == 0.0f) {
        fillOrClear(n, dst, value);
        return;
    }
    // Eight at a time: a block's worth of one value is a common fill.
    using LooseLanes = float __attribute__((vector_size(32), aligned(4)));
    const LooseLanes lanes = LooseLanes{} + value;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
        *reinterpret_cast<LooseLanes*>(dst + i) = lanes;
    for (; i < n; ++i)
        dst[i] = value;
}

void FillDouble(uint32_t n, double* dst, double value) noexcept { fillOrClear(n, dst, value); }

void Zero8(uint32_t n, void* dst) noexcept
{
    if (n)
        std::memset(dst, 0, n);
}

void Zero32(uint32_t n, float* dst) noexcept
{
    if (n)
        std::memset(dst, 0, size_t{n} * 4);
}

void ZeroInt32(uint32_t n, int32_t* dst) noexcept
{
    if (n)
        std::memset(dst, 0, size_t{n} * 4);
}

void Zero64(uint32_t n, double* dst) noexcept
{
    if (n)
        std::memset(dst, 0, size_t{n} * 8);
}

void ZeroBuffer(const FloatBuffer& buffer) noexcept
{
    if (buffer.count)
        std::memset(buffer.data, 0, buffer.count * sizeof(float));
}

void ZeroByteBuffer(const ByteBuffer& buffer) noexcept
{
    if (buffer.count)
        std::memset(buffer.data, 0, buffer.count);
}

void Interleave(uint32_t channels, uint32_t frames, const float* const* src, float* dst) noexcept
{
    if (channels == 1) {
        Copy32(frames, src[0], dst);
        return;
    }
    if (channels == 2) {
        const float* left = src[0];
        const float* right = src[1];
        for (uint32_t f = 0; f < frames; ++f) {
            dst[2 * f] = left[f];
            dst[2 * f + 1] = right[f];
        }
        return;
    }
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            dst[size_t{f} * channels + c] = src[c][f];
}

void Deinterleave(uint32_t channels, uint32_t frames, const float* src, float* const* dst) noexcept
{
    if (channels == 1) {
        Copy32(frames, src, dst[0]);
        return;
    }
    if (channels == 2) {
        float* left = dst[0];
        float* right = dst[1];
        for (uint32_t f = 0; f < frames; ++f) {
            left[f] = src[2 * f];
            right[f] = src[2 * f + 1];
        }
        return;
    }
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            dst[c][f] = src[size_t{f} * channels + c];
}

void Interleave64(uint32_t channels, uint32_t frames, const double* const* src, double* dst) noexcept
{
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            dst[size_t{f} * channels + c] = src[c][f];
}

void Deinterleave64(uint32_t channels, uint32_t frames, const double* src, double* const* dst) noexcept
{
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            dst[c][f] = src[size_t{f} * channels + c];
}

void ConvertUInt8ToFloat(uint32_t n, const uint8_t* src, float* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = static_cast<float>(src[i]);
}

void ConvertInt16ToFloat(uint32_t n, const int16_t* src, float* dst, int bits) noexcept
{
    const float s = 1.0f / std::ldexp(1.0f, bits);
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = static_cast<float>(src[i]) * s;
}

void ConvertInt16ToDouble(uint32_t n, const int16_t* src, double* dst, int bits) noexcept
{
    const double s = 1.0 / std::ldexp(1.0, bits);
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = static_cast<double>(src[i]) * s;
}

void ConvertInt32ToFloat(uint32_t n, const int32_t* src, float* dst, int bits) noexcept
{
    if (bits == 0) {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = static_cast<float>(src[i]);
        return;
    }
    const float s = static_cast<float>(std::ldexp(1.0, -bits));
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = static_cast<float>(src[i]) * s;
}

void ConvertInt32ToDouble(uint32_t n, const int32_t* src, double* dst, int bits) noexcept
{
    const double s = bits == 0 ? 1.0 : std::ldexp(1.0, -bits);
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = static_cast<double>(src[i]) * s;
}

void ConvertFloatToDouble(uint32_t n, const float* src, double* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

void ConvertDoubleToFloat(uint32_t n, const double* src, float* dst) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = static_cast<float>(src[i]);
}

void ConvertFloatToInt16(uint32_t n, const float* src, int16_t* dst, int scale, int round) noexcept
{
    const float factor = std::ldexp(1.0f, -scale);
    for (uint32_t i = 0; i < n; ++i) {
        float v = src[i] * factor;
        if (round)
            v = src[i] >= 0.0f ? v + 0.5f : v - 0.5f;
        const int32_t wide = saturateToInt32(v);
        dst[i] = static_cast<int16_t>(std::clamp<int32_t>(wide, -32768, 32767));
    }
}

void ConvertFloatToInt32(uint32_t n, const float* src, int32_t* dst, int scale, int round) noexcept
{
    if (scale != 0) {
        const float f = std::ldexp(1.0f, -scale);
        const float low = -kTwoTo31 / f;
        const float high = kTwoTo31 / f;
        for (uint32_t i = 0; i < n; ++i) {
            const float v = src[i];
            if (v <= low)
                dst[i] = std::numeric_limits<int32_t>::min();
            else if (v >= high)
                dst[i] = std::numeric_limits<int32_t>::max();
            else
                dst[i] = saturateToInt32(round ? roundHalfAway(v * f) : v * f);
        }
        return;
    }
    if (!round) {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = saturateToInt32(src[i]);
        return;
    }
    // Unscaled rounding follows the hardware: nearest, halves to even.
    const int savedMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = saturateToInt32(std::nearbyint(src[i]));
    std::fesetround(savedMode);
}

uint8_t* Alloc8(uint32_t n) { return new uint8_t[n]; }

void Free8(uint8_t* p) noexcept { delete[] p; }

void AddColor32(uint32_t value, uint32_t* pixels, int strideInPixels, int width, int height) noexcept
{
    if (width <= 0 || height <= 0)
        return;
    constexpr uint32_t kOpaque = 0xFF000000u;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * strideInPixels;
        for (int x = 0; x < width; ++x) {
            uint32_t out = kOpaque;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sum = ((row[x] >> shift) & 0xFF) + ((value >> shift) & 0xFF);
                out |= std::min<uint32_t>(sum, 255) << shift;
            }
            row[x] = out;
        }
    }
}

void ScaleColor32(uint32_t value, uint32_t* pixels, int strideInPixels, int width, int height) noexcept
{
    if (width <= 0 || height <= 0)
        return;
    const uint32_t k = value & 0xFF;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * strideInPixels;
        for (int x = 0; x < width; ++x) {
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= (((row[x] >> shift) & 0xFF) * k / 255) << shift;
            row[x] = out;
        }
    }
}

} // namespace IPP
