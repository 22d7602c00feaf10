#include "dsp/blocks/FFTAutocorrelation.h"

#include "dsp/blocks/CosineTransform.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace {

constexpr double kSmallestWindowCorrelation = 1e-12;
constexpr float kLargestCorrection = 1e12f;

} // namespace

uint32_t FFTAutocorrelation::FFTSizeFor(uint32_t frameLength, uint32_t maxLag) noexcept
{
    const uint32_t needed = frameLength + maxLag;
    uint32_t m = 8;
    if (needed > 8) {
        m = 16;
        while (m < needed)
            m *= 2;
    }
    return m;
}

void FFTAutocorrelation::Configure(uint32_t frameLength, int maxLag, bool)
{
    const uint32_t n = frameLength;
    const uint32_t m = FFTSizeFor(n, maxLag < 0 ? n : uint32_t(maxLag));
    frameLength_ = n;
    fftSize_ = m;
    binCount_ = m / 2 + 1;
    fft_.Resize(m);
    halfFft_.Resize(m / 2);
    work_.assign(m, 0.0f);
    written_ = 0;
    spectrum_.assign(SpectrumFloatsFor(m), 0.0f);
    window_.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        window_[i] = float(1.0 - std::cos(2.0 * M_PI * (i + 0.5) / n));
    sine_.resize(m / 2);
    cosine_.resize(m / 2);
    for (uint32_t i = 0; i < m / 2; ++i) {
        sine_[i] = float(std::sin(2.0 * M_PI * i / m));
        cosine_[i] = float(std::cos(2.0 * M_PI * i / m));
    }
    // The cosine transform reads its cosines between 0 and a quarter turn. Where they are the sines there
    // read backwards, to the bit, it reads them so and the cosines' own table stays untouched.
    cosinesMirrored_ = true;
    for (uint32_t i = 1; i < m / 4 && cosinesMirrored_; ++i)
        cosinesMirrored_ = cosine_[i] == sine_[m / 4 - i];

    // The window's own autocorrelation, through the same path, gives the correction for each lag.
    correction_.assign(2 * size_t{n}, 1.0f);
    if (n == 0)
        return;
    std::vector<float> ones(n, 1.0f), own(n);
    AutocorrelatePower(ones.data(), own.data(), n - 1, -1, true);
    for (uint32_t i = 0; i < n; ++i) {
        const float v = own[i] > kSmallestWindowCorrelation ? 1.0f / own[i] : kLargestCorrection;
        correction_[n + i] = v;
        correction_[n - i] = v;
    }
    correction_[0] = correction_[n + n - 1];
}

void FFTAutocorrelation::AutocorrelateMagnitude(
    const float* frame, float* out, int lastLag, int length, bool applyWindow, bool correct) noexcept
{
    const uint32_t used = length < 0 ? frameLength_ : uint32_t(length);
    const int last = lastLag < 0 ? int(used) - 1 : lastLag;
    if (last < 0)
        return;
    autocorrelate(frame, out, uint32_t(last), used, applyWindow, false, correct);
}

void FFTAutocorrelation::AutocorrelatePower(
    const float* frame, float* out, uint32_t lastLag, int length, bool applyWindow) noexcept
{
    const uint32_t used = length < 0 ? frameLength_ : uint32_t(length);
    if (used == 0)
        return;
    autocorrelate(frame, out, std::min(lastLag, used - 1), used, applyWindow, true, true);
}

void FFTAutocorrelation::AutocorrelateInputMagnitude(float* out, uint32_t lastLag, float* spectrum) noexcept
{
    // The caller wrote N floats; anything a longer frame left beyond them goes.
    if (written_ > frameLength_)
        IPP::Zero32(written_ - frameLength_, work_.data() + frameLength_);
    written_ = frameLength_;
    autocorrelateWork(out, std::min(lastLag, fftSize_ - 1), false, false, spectrum ? spectrum : spectrum_.data());
}

void FFTAutocorrelation::autocorrelate(
    const float* frame, float* out, uint32_t last, uint32_t length, bool applyWindow, bool power, bool correct) noexcept
{
    const uint32_t m = fftSize_;
    length = std::min(length, m);
    last = std::min(last, m - 1);
    if (applyWindow && length == frameLength_)
        IPP::Multiply(length, frame, window_.data(), work_.data());
    else
        IPP::Copy32(length, frame, work_.data());
    // Only what an earlier frame wrote beyond this one needs clearing.
    if (written_ > length)
        IPP::Zero32(written_ - length, work_.data() + length);
    written_ = length;
    autocorrelateWork(out, last, power, correct, spectrum_.data());
}

void FFTAutocorrelation::autocorrelateWork(
    float* out, uint32_t last, bool power, bool correct, float* spectrum) noexcept
{
    const uint32_t m = fftSize_;
    const uint32_t half = m / 2;
    // A cosine transform of the half spectrum gives M/2 times the circular autocorrelation at lags
    // 0 .. M/2; the lags above mirror those below, since the circular autocorrelation is even.
    const float* cosine = cosinesMirrored_ ? nullptr : cosine_.data();
    if (power) {
        fft_.Forward(work_.data(), spectrum);
        // Each bin's value lands at or below where its bin was read, so the spectrum takes them in place.
        IPP::PowerSpectrum(binCount_, spectrum, spectrum);
        CosineTransform::Run(spectrum, spectrum, out, half, sine_.data(), cosine, halfFft_, spectrum + half + 4,
            std::min(last, half), power);
    } else {
        // The bins lie above the fold, which takes their magnitudes as it makes them; the fold's own
        // transform then writes over the bins.
        float* bins = spectrum + half;
        fft_.Forward(work_.data(), bins);
        CosineTransform::RunOnMagnitudes(
            bins, spectrum, out, half, sine_.data(), cosine, halfFft_, bins, std::min(last, half), power);
    }
    for (uint32_t lag = half + 1; lag <= last; ++lag)
        out[lag] = out[m - lag];

    if (correct) {
        const uint32_t corrected = std::min(last, frameLength_ - 1);
        for (uint32_t i = 0; i <= corrected; ++i)
            out[i] *= correction_[frameLength_ + i];
    }
}

} // namespace DSP
