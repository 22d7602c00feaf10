#include "dsp/blocks/CosineTransform.h"

#include "base/TargetClones.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DSP {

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

void CosineTransform::Transform(const float* in, float* out) noexcept
{
    if (m_ >= 2)
        Run(in, out, out, m_, sine_.data(), cosine_.data(), fft_, fftOut_.data(), m_, false);
}

TESSALY_AVX2_CLONES void CosineTransform::Run(const float* in, float* fold, float* out, uint32_t m, const float* sine, const float* cosine, FFTSetup& fft,
                          float* fftOut, uint32_t lastOut, bool flushTiny) noexcept
{
    // Fold the ends into a sequence whose plain FFT gives the even outputs in its real parts and the
    // steps between the odd outputs in its imaginary parts; the running sum s collects those steps.
    const float first = in[0], last = in[m];
    double s = (double(first) - double(last)) / 2.0;
    const float middle = in[m / 2];
    fold[0] = (first + last) / 2.0f;
    fold[m / 2] = middle;
    uint32_t i = 1;
#if defined(__SSE2__)
    // Four pairs at a time from both ends. Each lane rounds as the loop below does (halving by a
    // multiply is exact as the division is), and the running sum still takes its products one by one
    // in order. The four upper indices stay above the four lower ones, so folding in place reads
    // nothing already written.
    for (; i + 4 <= m / 2; i += 4) {
        const uint32_t j = m - i;
        const __m128 a = _mm_loadu_ps(in + i);
        const __m128 upper = _mm_loadu_ps(in + j - 3);
        const __m128 b = _mm_shuffle_ps(upper, upper, _MM_SHUFFLE(0, 1, 2, 3));
        const __m128 t = _mm_mul_ps(_mm_add_ps(a, b), _mm_set1_ps(0.5f));
        const __m128 d = _mm_sub_ps(a, b);
        const __m128 ds = _mm_mul_ps(d, _mm_loadu_ps(sine + i));
        _mm_storeu_ps(fold + i, _mm_sub_ps(t, ds));
        const __m128 high = _mm_add_ps(t, ds);
        _mm_storeu_ps(fold + j - 3, _mm_shuffle_ps(high, high, _MM_SHUFFLE(0, 1, 2, 3)));
        const __m128 c = _mm_loadu_ps(cosine + i);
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
        const float t = (in[i] + in[j]) / 2.0f;
        const float d = in[i] - in[j];
        fold[i] = t - d * sine[i];
        fold[j] = t + d * sine[i];
        s += double(d) * double(cosine[i]);
    }
    fft.Forward(fold, fftOut);

    constexpr double kSmallestNormal = std::numeric_limits<float>::min();
    const uint32_t end = std::min(lastOut, m);
    // Whole pairs of outputs, the flushing chosen once for the loop; then an even output left alone
    // below the end.
    i = 0;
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
