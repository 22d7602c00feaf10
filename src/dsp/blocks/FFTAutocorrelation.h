#pragma once

#include "dsp/blocks/FFTSetup.h"

#include <cstdint>
#include <vector>

namespace DSP {

/// Short-time autocorrelation of a frame through an FFT, with a raised-cosine analysis window and an
/// optional correction by the window's own autocorrelation, so that a windowed periodic frame keeps
/// its peaks' heights at every lag. Configure allocates; the analyses do not. One thread at a time.
class FFTAutocorrelation {
public:
    FFTAutocorrelation() = default;
    FFTAutocorrelation(const FFTAutocorrelation&) = delete;
    FFTAutocorrelation& operator=(const FFTAutocorrelation&) = delete;

    /// frameLength N; maxLag -1 means N. The FFT is long enough that lags up to maxLag do not wrap.
    void Configure(uint32_t frameLength, int maxLag, bool reserveExtra = false);

    /// out[0 .. last] from the magnitude spectrum; last = lastLag, or length - 1 for -1. length -1 means N.
    void AutocorrelateMagnitude(const float* frame, float* out, int lastLag, int length, bool applyWindow, bool correct) noexcept;
    /// The same from the power spectrum, always corrected; last = min(lastLag, length - 1).
    void AutocorrelatePower(const float* frame, float* out, uint32_t lastLag, int length, bool applyWindow) noexcept;

    /// The N floats that `AutocorrelateInputMagnitude` reads, for a caller that builds its frame in place
    /// rather than have it copied; the transform reads zeros beyond them.
    float* Input() noexcept { return work_.data(); }
    /// AutocorrelateMagnitude of the N floats in `Input()` (no window, no correction), to the bit; they
    /// are left as they were.
    void AutocorrelateInputMagnitude(float* out, uint32_t lastLag) noexcept;

    uint32_t GetFrameLength() const noexcept { return frameLength_; }
    uint32_t GetFFTSize() const noexcept { return fftSize_; }
    const std::vector<float>& GetWindow() const noexcept { return window_; }

private:
    void autocorrelate(const float* frame, float* out, uint32_t last, uint32_t length, bool applyWindow, bool power,
                       bool correct) noexcept;
    /// From work_ as it stands.
    void autocorrelateWork(float* out, uint32_t last, bool power, bool correct) noexcept;

    uint32_t frameLength_ = 0;
    uint32_t fftSize_ = 0;
    uint32_t binCount_ = 0;
    FFTSetup fft_;
    FFTSetup halfFft_;
    /// The transform's input; beyond `written_` it holds zeros.
    std::vector<float> work_;
    uint32_t written_ = 0;
    /// The transform's output, whose first M/2 + 1 floats then take the magnitudes or powers of its bins,
    /// folded in place by the cosine transform, and whose upper part, just written, the output of the
    /// cosine transform's own FFT: the analysis touches no other buffer of its size.
    std::vector<float> spectrum_;
    /// Where in `spectrum_` the half transform's output starts: past the M/2 + 1 values it reads, on a
    /// boundary of four floats, as the transform's arrays sit.
    float* halfOutput_ = nullptr;
    std::vector<float> window_;
    std::vector<float> correction_;
    std::vector<float> sine_;
    std::vector<float> cosine_;
    /// The cosines up to a quarter turn equal the sines read backwards from there.
    bool cosinesMirrored_ = false;
};

} // namespace DSP
