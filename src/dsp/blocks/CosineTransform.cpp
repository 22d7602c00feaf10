#include "dsp/blocks/CosineTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace DSP {
namespace {

constexpr double kSmallestNormal = std::numeric_limits<float>::min();

#if defined(__SSE2__)
inline __m128 reversed4(__m128 v) noexcept { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
#endif

/// Value k of the transform's input: in[k], or with kSpectrum the magnitude of bin k of the interleaved
/// spectrum `in`, as IPP::Magnitude gives it.
template <bool kSpectrum> inline float inputAt(const float* in, uint32_t k) noexcept
{
    if constexpr (kSpectrum)
        return std::sqrt(in[2 * k] * in[2 * k] + in[2 * k + 1] * in[2 * k + 1]);
    else
        return in[k];
}

#if defined(__SSE2__)
/// Values k .. k + 3 of the input, as inputAt gives them.
template <bool kSpectrum> inline __m128 inputsAt4(const float* in, uint32_t k) noexcept
{
    if constexpr (kSpectrum) {
        const __m128 a = _mm_loadu_ps(in + 2 * k), b = _mm_loadu_ps(in + 2 * k + 4);
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
    } else {
        return _mm_loadu_ps(in + k);
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
/// Values k .. k + 7 of the input, as inputAt gives them.
template <bool kSpectrum> __attribute__((target("avx2"))) inline __m256 inputsAt8(const float* in, uint32_t k) noexcept
{
    if constexpr (kSpectrum) {
        const __m256 a = _mm256_loadu_ps(in + 2 * k), b = _mm256_loadu_ps(in + 2 * k + 8);
        const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 magnitudes = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im)));
        // The shuffles leave the bins in the order 0, 1, 4, 5, 2, 3, 6, 7.
        return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(magnitudes), _MM_SHUFFLE(3, 1, 2, 0)));
    } else {
        return _mm256_loadu_ps(in + k);
    }
}

/// The fold eight pairs at a time from both ends, from i = 1 while eight pairs remain below m / 2; returns
/// the first i it left. Each lane rounds as the plain loop does (halving by a multiply is exact as the
/// division is), and the running sum s still takes its products one by one in order. The eight upper
/// indices stay above the eight lower ones, so folding in place reads nothing already written.
template <bool kMirrored, bool kSpectrum>
__attribute__((target("avx2"))) uint32_t foldAvx2(
    const float* in, float* fold, uint32_t m, const float* sine, const float* cosine, double& sum) noexcept
{
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256 half = _mm256_set1_ps(0.5f);
    double s = sum;
    uint32_t i = 1;
    for (; i + 8 <= m / 2; i += 8) {
        const uint32_t j = m - i;
        const __m256 a = inputsAt8<kSpectrum>(in, i);
        const __m256 b = _mm256_permutevar8x32_ps(inputsAt8<kSpectrum>(in, j - 7), reversed);
        const __m256 t = _mm256_mul_ps(_mm256_add_ps(a, b), half);
        const __m256 d = _mm256_sub_ps(a, b);
        const __m256 ds = _mm256_mul_ps(d, _mm256_loadu_ps(sine + i));
        _mm256_storeu_ps(fold + i, _mm256_sub_ps(t, ds));
        _mm256_storeu_ps(fold + j - 7, _mm256_permutevar8x32_ps(_mm256_add_ps(t, ds), reversed));
        // The products in double, which are exact, go through memory so that the sum takes each with one
        // add rather than a shuffle and an add (the empty statement keeps the compiler from shuffling
        // them out of the registers instead). Mirrored, the cosines of i .. i + 7 lie backwards in the sines below the
        // quarter turn, and d is turned round to meet them: the products then sit backwards in each half.
        alignas(32) double products[8];
        if constexpr (kMirrored) {
            const __m256 turned = _mm256_permutevar8x32_ps(d, reversed);
            const float* c = sine + m / 2 - i;
            _mm256_store_pd(products,
                _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(turned, 1)), _mm256_cvtps_pd(_mm_loadu_ps(c - 3))));
            _mm256_store_pd(products + 4,
                _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(turned)), _mm256_cvtps_pd(_mm_loadu_ps(c - 7))));
            asm("" : "+m"(products));
            s += products[3];
            s += products[2];
            s += products[1];
            s += products[0];
            s += products[7];
            s += products[6];
            s += products[5];
            s += products[4];
        } else {
            _mm256_store_pd(products,
                _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(d)), _mm256_cvtps_pd(_mm_loadu_ps(cosine + i))));
            _mm256_store_pd(products + 4,
                _mm256_mul_pd(
                    _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1)), _mm256_cvtps_pd(_mm_loadu_ps(cosine + i + 4))));
            asm("" : "+m"(products));
            s += products[0];
            s += products[1];
            s += products[2];
            s += products[3];
            s += products[4];
            s += products[5];
            s += products[6];
            s += products[7];
        }
    }
    _mm256_zeroupper();
    sum = s;
    return i;
}

/// The outputs four pairs at a time from 0 while they reach no further than `end`; returns the first it
/// left. The even ones are the real parts as they stand, and the odd ones the running sum after each step
/// in turn, the four rounded to float together.
__attribute__((target("avx2"))) uint32_t outputsAvx2(
    const float* fftOut, float* out, uint32_t end, bool flushTiny, double& sum) noexcept
{
    const __m256i spread = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256d sign = _mm256_set1_pd(-0.0), smallest = _mm256_set1_pd(kSmallestNormal);
    double s = sum;
    uint32_t i = 0;
    for (; i + 7 <= end; i += 8) {
        const __m256 v = _mm256_loadu_ps(fftOut + i);
        const double s0 = s - double(fftOut[i + 1]);
        const double s1 = s0 - double(fftOut[i + 3]);
        const double s2 = s1 - double(fftOut[i + 5]);
        s = s2 - double(fftOut[i + 7]);
        __m256d sums = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(_mm_set_sd(s0), _mm_set_sd(s1))),
            _mm_unpacklo_pd(_mm_set_sd(s2), _mm_set_sd(s)), 1);
        if (flushTiny)
            sums = _mm256_andnot_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, sums), smallest, _CMP_LT_OQ), sums);
        const __m256 odd = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(sums)), spread);
        _mm256_storeu_ps(out + i, _mm256_blend_ps(v, odd, 0xAA));
    }
    _mm256_zeroupper();
    sum = s;
    return i;
}

// Asked once, when the library loads.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

} // namespace

void CosineTransform::Setup(uint32_t points)
{
    points_ = points;
    m_ = points > 0 ? points - 1 : 0;
    fft_.Resize(m_);
    fftOut_.assign(size_t{m_} + 2, 0.0f);
    sine_.resize(m_);
    cosine_.resize(m_);
    for (uint32_t i = 0; i < m_; ++i) {
        sine_[i] = float(std::sin(i * M_PI / m_));
        cosine_[i] = float(std::cos(i * M_PI / m_));
    }
}

void CosineTransform::Transform(const float* in, float* out, float* work) noexcept
{
    if (m_ >= 2)
        Run(in, out, out, m_, sine_.data(), cosine_.data(), fft_, work ? work : fftOut_.data(), m_, false);
}

void CosineTransform::TransformUpTo(const float* in, float* out, uint32_t lastOut, float* work) noexcept
{
    if (m_ >= 2)
        Run(in, out, out, m_, sine_.data(), cosine_.data(), fft_, work ? work : fftOut_.data(), std::min(lastOut, m_),
            false);
}

void CosineTransform::Run(const float* in, float* fold, float* out, uint32_t m, const float* sine, const float* cosine,
    FFTSetup& fft, float* fftOut, uint32_t lastOut, bool flushTiny) noexcept
{
    run<false>(in, fold, out, m, sine, cosine, fft, fftOut, lastOut, flushTiny);
}

void CosineTransform::RunOnMagnitudes(const float* spectrum, float* fold, float* out, uint32_t m, const float* sine,
    const float* cosine, FFTSetup& fft, float* fftOut, uint32_t lastOut, bool flushTiny) noexcept
{
    run<true>(spectrum, fold, out, m, sine, cosine, fft, fftOut, lastOut, flushTiny);
}

template <bool kSpectrum>
void CosineTransform::run(const float* in, float* fold, float* out, uint32_t m, const float* sine, const float* cosine,
    FFTSetup& fft, float* fftOut, uint32_t lastOut, bool flushTiny) noexcept
{
    // Fold the ends into a sequence whose plain FFT gives the even outputs in its real parts and the
    // steps between the odd outputs in its imaginary parts; the running sum s collects those steps.
    const float first = inputAt<kSpectrum>(in, 0), last = inputAt<kSpectrum>(in, m);
    // Without a cosine table the cosines are the sines read backwards from a quarter turn.
    const bool mirrored = cosine == nullptr;
    double s = (double(first) - double(last)) / 2.0;
    const float middle = inputAt<kSpectrum>(in, m / 2);
    fold[0] = (first + last) / 2.0f;
    fold[m / 2] = middle;
    uint32_t i = 1;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHasAvx2)
        i = mirrored ? foldAvx2<true, kSpectrum>(in, fold, m, sine, cosine, s)
                     : foldAvx2<false, kSpectrum>(in, fold, m, sine, cosine, s);
#endif
#if defined(__SSE2__)
    // Four pairs at a time, as the eight above.
    for (; i + 4 <= m / 2; i += 4) {
        const uint32_t j = m - i;
        const __m128 a = inputsAt4<kSpectrum>(in, i);
        const __m128 upper = inputsAt4<kSpectrum>(in, j - 3);
        const __m128 b = _mm_shuffle_ps(upper, upper, _MM_SHUFFLE(0, 1, 2, 3));
        const __m128 t = _mm_mul_ps(_mm_add_ps(a, b), _mm_set1_ps(0.5f));
        const __m128 d = _mm_sub_ps(a, b);
        const __m128 ds = _mm_mul_ps(d, _mm_loadu_ps(sine + i));
        _mm_storeu_ps(fold + i, _mm_sub_ps(t, ds));
        const __m128 high = _mm_add_ps(t, ds);
        _mm_storeu_ps(fold + j - 3, _mm_shuffle_ps(high, high, _MM_SHUFFLE(0, 1, 2, 3)));
        const __m128 c = mirrored ? reversed4(_mm_loadu_ps(sine + m / 2 - i - 3)) : _mm_loadu_ps(cosine + i);
        const __m128d low = _mm_mul_pd(_mm_cvtps_pd(d), _mm_cvtps_pd(c));
        const __m128d top = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(d, d)), _mm_cvtps_pd(_mm_movehl_ps(c, c)));
        s += _mm_cvtsd_f64(low);
        s += _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
        s += _mm_cvtsd_f64(top);
        s += _mm_cvtsd_f64(_mm_unpackhi_pd(top, top));
    }
#endif
    for (; i < m / 2; ++i) {
        const uint32_t j = m - i;
        const float low = inputAt<kSpectrum>(in, i), high = inputAt<kSpectrum>(in, j);
        const float t = (low + high) / 2.0f;
        const float d = low - high;
        fold[i] = t - d * sine[i];
        fold[j] = t + d * sine[i];
        s += double(d) * double(mirrored ? sine[m / 2 - i] : cosine[i]);
    }
    fft.Forward(fold, fftOut);

    const uint32_t end = std::min(lastOut, m);
    // Whole pairs of outputs, the flushing chosen once for the loop; then an even output left alone
    // below the end.
    i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHasAvx2)
        i = outputsAvx2(fftOut, out, end, flushTiny, s);
#endif
    if (flushTiny) {
        for (; i + 1 <= end; i += 2) {
            out[i] = fftOut[i];
            s -= fftOut[i + 1];
            out[i + 1] = std::fabs(s) < kSmallestNormal ? 0.0f : float(s);
        }
    } else {
        for (; i + 1 <= end; i += 2) {
            out[i] = fftOut[i];
            s -= fftOut[i + 1];
            out[i + 1] = float(s);
        }
    }
    if (i < m && i <= end)
        out[i] = fftOut[i];
    if (end == m)
        out[m] = fftOut[m];
}

} // namespace DSP
