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
    void AutocorrelateMagnitude(
        const float* frame, float* out, int lastLag, int length, bool applyWindow, bool correct) noexcept;
    /// The same from the power spectrum, always corrected; last = min(lastLag, length - 1).
    void AutocorrelatePower(const float* frame, float* out, uint32_t lastLag, int length, bool applyWindow) noexcept;

    /// The N floats that `AutocorrelateInputMagnitude` reads, for a caller that builds its frame in place
    /// rather than have it copied; the transform reads zeros beyond them.
    float* Input() noexcept { return work_.data(); }
    /// AutocorrelateMagnitude of the N floats in `Input()` (no window, no correction), to the bit; they
    /// are left as they were.
    void AutocorrelateInputMagnitude(float* out, uint32_t lastLag) noexcept
    {
        AutocorrelateInputMagnitude(out, lastLag, nullptr);
    }
    /// The same with the transform's output in `spectrum` (null: the object's own), `GetSpectrumFloats()`
    /// floats on a boundary of kSpectrumAlignmentBytes. Nothing is left there for a later call, so a
    /// caller may lend memory that its other work goes through as well.
    void AutocorrelateInputMagnitude(float* out, uint32_t lastLag, float* spectrum) noexcept;
    static constexpr uint32_t kSpectrumAlignmentBytes = 64;
    uint32_t GetSpectrumFloats() const noexcept { return SpectrumFloatsFor(fftSize_); }
    /// The transform size for a frame of `frameLength` and lags up to maxLag, as Configure chooses it.
    static uint32_t FFTSizeFor(uint32_t frameLength, uint32_t maxLag) noexcept;
    static constexpr uint32_t SpectrumFloatsFor(uint32_t fftSize) noexcept { return fftSize / 2 + fftSize + 2; }

    uint32_t GetFrameLength() const noexcept { return frameLength_; }
    uint32_t GetFFTSize() const noexcept { return fftSize_; }
    const std::vector<float>& GetWindow() const noexcept { return window_; }

private:
    void autocorrelate(const float* frame, float* out, uint32_t last, uint32_t length, bool applyWindow, bool power,
        bool correct) noexcept;
    /// From work_ as it stands, through `spectrum` (SpectrumFloatsFor the transform's size).
    void autocorrelateWork(float* out, uint32_t last, bool power, bool correct, float* spectrum) noexcept;

    uint32_t frameLength_ = 0;
    uint32_t fftSize_ = 0;
    uint32_t binCount_ = 0;
    FFTSetup fft_;
    FFTSetup halfFft_;
    /// The transform's input; beyond `written_` it holds zeros.
    std::vector<float> work_;
    uint32_t written_ = 0;
    /// Magnitudes: the cosine transform's fold in the first M/2 floats and the transform's M + 2 floats above
    /// it, which the fold reads as it goes and its own FFT's output then replaces. Powers: the transform's
    /// output from the start, whose first M/2 + 1 floats take the powers, folded in place, and the fold's FFT
    /// output from M/2 + 4 floats in (on a boundary of four floats, as the transform's arrays sit). Either
    /// way the analysis touches no other buffer of its size.
    std::vector<float> spectrum_;
    std::vector<float> window_;
    std::vector<float> correction_;
    std::vector<float> sine_;
    std::vector<float> cosine_;
    /// The cosines up to a quarter turn equal the sines read backwards from there.
    bool cosinesMirrored_ = false;
};

} // namespace DSP
