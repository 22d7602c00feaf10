#include "dsp/blocks/CosineTransform.h"

#include <cmath>
#include <limits>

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

void CosineTransform::Run(const float* in, float* fold, float* out, uint32_t m, const float* sine, const float* cosine, FFTSetup& fft,
                          float* fftOut, uint32_t lastOut, bool flushTiny) noexcept
{
    // Fold the ends into a sequence whose plain FFT gives the even outputs in its real parts and the
    // steps between the odd outputs in its imaginary parts; the running sum s collects those steps.
    const float first = in[0], last = in[m];
    double s = (double(first) - double(last)) / 2.0;
    const float middle = in[m / 2];
    fold[0] = (first + last) / 2.0f;
    fold[m / 2] = middle;
    for (uint32_t i = 1; i < m / 2; ++i) {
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
    for (uint32_t i = 0; i < m && i <= end; i += 2) {
        out[i] = fftOut[i];
        s -= fftOut[i + 1];
        if (i + 1 <= end)
            out[i + 1] = (flushTiny && std::fabs(s) < kSmallestNormal) ? 0.0f : float(s);
    }
    if (end == m)
        out[m] = fftOut[m];
}

} // namespace DSP
